#!/usr/bin/env bash
# What ten exclusion patterns cost a no-op run: `tavelin-cli copy` of 50,000 files that are
# all up to date, with and without --exclude, alternating round by round. The patterns match
# nothing in the tree, so both runs look at the same files; they are of every kind (names,
# folders, paths below the source, "**"), and one of them shares the prefix of every file
# name. Target: with / without <= 1.05. Wall time swings on a shared machine, so the CPU time
# (user + system, all threads) of each run is reported beside it.
#   bench/exclude-bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-9}
cli=$(realpath "$build/src/cli/tavelin-cli")
gen=$(realpath "$build/bench/tavelin-bench-tree")
patterns='*.tmp;~$*;node_modules/;.~lock.*#;*.part;**/cache/;dir9/raw/;*/build/;file*.bak;archive/**/*.pdf'

. "$(dirname "$0")/common.sh"
bench_workspace tavelin-exclude-bench 2g
cd "$ws"

declare -A times cpu
# Adds wall seconds to times[NAME] and user + system seconds to cpu[NAME].
run_measured() { # NAME COMMAND...
    local name=$1 out
    shift
    out=$(mktemp)
    /usr/bin/time -f '%e %U %S' -o "$out" "$@" >/dev/null
    read -r wall user sys <"$out"
    rm -f "$out"
    times[$name]+="$wall "
    cpu[$name]+="$(echo "$user + $sys" | bc -l) "
}
"$gen" src --files 50000 --max-size 4096
"$cli" copy src dst --subfolders >/dev/null
# Both runs must look at the same files: nothing may be left out.
"$cli" count src --subfolders --exclude "$patterns" --json | grep -q '"excluded_files":0,"excluded_folders":0}'
for ((r = 1; r <= rounds; r++)); do
    run_measured noop-plain "$cli" copy src dst --subfolders
    run_measured noop-exclude "$cli" copy src dst --subfolders --exclude "$patterns"
done
printf '\n%-14s %-10s %-10s %s\n' "measure" "wall" "cpu" "(wall of each run; cpu of each run)"
for k in noop-plain noop-exclude; do
    printf '%-14s %-10.3f %-10.3f (%s; %s)\n' "$k" "$(echo "${times[$k]}" | median)" \
        "$(echo "${cpu[$k]}" | median)" "${times[$k]}" "${cpu[$k]}"
done
ratio() { echo "scale=3; $(echo "$1" | median) / $(echo "$2" | median)" | bc -l; }
echo
echo "no-op run with 10 exclusion patterns / without: wall $(ratio "${times[noop-exclude]}" "${times[noop-plain]}"), cpu $(ratio "${cpu[noop-exclude]}" "${cpu[noop-plain]}")  (target <= 1.05)"
