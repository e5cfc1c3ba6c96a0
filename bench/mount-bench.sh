#!/usr/bin/env bash
# Reading the mount table and polling the mount watch: this machine's table, a mountinfo file of
# 1,000 mounts and (as root) a private mount namespace with 1,000 more mounts. With a peer's
# tavelin-bench-mounts (a build before a change) the two alternate round by round.
#   bench/mount-bench.sh BUILD_DIR [PEER_BENCH_MOUNTS] [ROUNDS]
# Figures are microseconds per call, medians of the rounds.
set -euo pipefail
build=${1:-build}
peer=${2:-}
rounds=${3:-9}
ours=$(realpath "$build/bench/tavelin-bench-mounts")
. "$(dirname "$0")/common.sh"
bench_workspace tavelin-mount-bench 64m

declare -A us
sides=(new)
[ -n "$peer" ] && sides=(old new)
many=()
[ "$(id -u)" -eq 0 ] && many=(1000)
round() { # SIDE BINARY [EXTRA_MOUNTS]
    local side=$1 bin=$2 extra=${3:-0} tag="" key value folder
    folder=$(mktemp -d "$ws/r-XXXXXX")
    local args=("$folder")
    if [ "$extra" -gt 0 ]; then
        args+=(--mounts "$extra")
        tag="+$extra"
    fi
    while read -r key value; do
        us[$side/$key$tag]+="$value "
    done < <("$bin" "${args[@]}" 2>/dev/null)
    rm -rf "$folder"
}
for ((r = 1; r <= rounds; r++)); do
    for side in "${sides[@]}"; do
        bin=$ours
        [ "$side" = old ] && bin=$(realpath "$peer")
        round "$side" "$bin"
        for n in "${many[@]}"; do round "$side" "$bin" "$n"; done
    done
done

echo "this machine: $(wc -l </proc/self/mountinfo) mounts; $rounds alternating rounds"
printf '%-22s %12s %12s %8s\n' "measure (us per call)" old new new/old
for key in table-read fixture-read watch-poll table-read+1000 watch-poll+1000; do
    [ -n "${us[new/$key]:-}" ] || continue
    n=$(echo "${us[new/$key]}" | median)
    if [ -n "$peer" ]; then
        o=$(echo "${us[old/$key]}" | median)
        printf '%-22s %12.3f %12.3f %8.2f\n' "$key" "$o" "$n" "$(echo "$n / $o" | bc -l)"
    else
        printf '%-22s %12s %12.3f\n' "$key" - "$n"
    fi
done
