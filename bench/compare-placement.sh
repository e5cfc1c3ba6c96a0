#!/usr/bin/env bash
# The placement by exchange-and-check against the build before it: a fresh copy, a no-op run
# and a run that replaces every file, of 50,000 files, with and without --keep-versions, the
# two builds alternating round by round. Reports medians and new / old.
#   bench/compare-placement.sh OLD_CLI NEW_CLI BUILD_DIR [ROUNDS]
# OLD_CLI: tavelin-cli built from main before the change (git worktree add, cmake, build).
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
build=${3:-build}
rounds=${4:-5}
gen=$(realpath "$build/bench/tavelin-bench-tree")

. "$(dirname "$0")/common.sh"
bench_workspace tavelin-placement 8g
cd "$ws"
"$gen" src --files 50000 >/dev/null

declare -A times
for ((r = 1; r <= rounds; r++)); do
    for mode in off on; do
        opt=()
        [ "$mode" = on ] && opt=(--keep-versions)
        for b in old new; do
            cli=$old
            [ "$b" = new ] && cli=$new
            rm -rf "d-$b"
            run_timed "$b-fresh-$mode" "$cli" copy src "d-$b" --subfolders "${opt[@]}"
            run_timed "$b-noop-$mode" "$cli" copy src "d-$b" --subfolders "${opt[@]}"
            # Every copy older than its source: the next run replaces all 50,000.
            find "d-$b" -path "*/.tavelin-versions" -prune -o -type f -exec touch -d '2001-01-01' {} +
            run_timed "$b-replace-$mode" "$cli" copy src "d-$b" --subfolders "${opt[@]}"
        done
    done
    echo "round $r done"
done
printf '\n%-20s %s\n' "measure" "median seconds (all runs)"
for k in fresh-off fresh-on noop-off noop-on replace-off replace-on; do
    for b in old new; do
        printf '%-20s %.3f  (%s)\n' "$b-$k" "$(echo "${times[$b-$k]}" | median)" "${times[$b-$k]}"
    done
done
ratio() { echo "scale=3; $(echo "${times[$1]}" | median) / $(echo "${times[$2]}" | median)" | bc -l; }
echo
for k in fresh-off fresh-on noop-off noop-on replace-off replace-on; do
    echo "new / old  $k: $(ratio "new-$k" "old-$k")  (target <= 1.05)"
done
