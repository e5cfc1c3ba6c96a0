#!/usr/bin/env bash
# Opening a task file of 100,000 runs: the cheap check (frequent opens) and the full check
# (tasks add/remove, serve's first open).
#   bench/open-check-bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-11}
. "$(dirname "$0")/common.sh"
bench_workspace tavelin-open-check-bench 256m
"$build/bench/tavelin-bench-open-check" "$ws/tasks.db" "$rounds"
