#!/usr/bin/env bash
# Copies to a Samba share on the loopback interface through GVfs, against cp and rsync.
set -euo pipefail
build=${1:-build}
exec python3 "$(dirname "$0")/net_share_bench.py" "$build" "${@:2}"
