#!/usr/bin/env bash
# Getting files back, three figures (medians of alternating runs):
#  1. restoring 10,000 files as of a time between their two versions, against a fresh
#     `tavelin-cli copy` of the same tree;
#  2. `verify` of SIZE_MB (default 5120) of files, against `cat SRC DST > /dev/null`;
#  3. `versions` over a folder holding 100,000 kept versions (one record line each).
# With OLD_CLI (another build's tavelin-cli), each figure is measured for it too, in the same
# rounds, so that the two builds meet the same load.
#   bench/restore-bench.sh BUILD_DIR [ROUNDS] [SIZE_MB] [OLD_CLI]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
size_mb=${3:-5120}
cli=$(realpath "$build/src/cli/tavelin-cli")
gen=$(realpath "$build/bench/tavelin-bench-tree")
clis=(new)
declare -A path=([new]=$cli)
if [ -n "${4:-}" ]; then
    clis+=(old)
    path[old]=$(realpath "$4")
fi
. "$(dirname "$0")/common.sh"
bench_workspace tavelin-restore-bench "$((size_mb * 2 + 2048))m"
cd "$ws"
declare -A times
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Every file in two versions: the first kept (2001), the second current (2002).
"$gen" src --files 10000 --max-size 4096 >/dev/null
find src -type f -exec touch -d '2001-01-01 12:00' {} +
"$cli" copy src dst --subfolders --keep-versions >/dev/null
find src -type f -exec sh -c 'for f; do echo changed >> "$f"; done' sh {} +
find src -type f -exec touch -d '2002-01-01 12:00' {} +
"$cli" copy src dst --subfolders --keep-versions >/dev/null
for ((r = 1; r <= rounds; r++)); do
    for b in "${clis[@]}"; do
        rm -rf back fresh
        run_timed "restore-$b" "${path[$b]}" restore dst --to back --as-of "2001-06-01 00:00"
        run_timed "copy-$b" "${path[$b]}" copy src fresh --subfolders
    done
done
restored=$(find back -type f | wc -l)
for b in "${clis[@]}"; do
    r=$(echo "${times[restore-$b]}" | median)
    c=$(echo "${times[copy-$b]}" | median)
    echo "$b: restore of $restored files as of a middle time: $r s; fresh copy: $c s;" \
        "ratio $(echo "scale=2; $r / $c" | bc -l)"
done

# 2. Large files, one copy each, compared byte for byte.
mkdir -p big
for ((i = 0; i < size_mb / 512; i++)); do
    head -c 512M /dev/urandom >"big/f$i"
done
"$cli" copy big bigdst >/dev/null
for ((r = 1; r <= rounds; r++)); do
    for b in "${clis[@]}"; do
        run_timed "verify-$b" "${path[$b]}" verify big bigdst
    done
    run_timed cat sh -c 'for f in big/*; do cat "$f" "bigdst/${f#big/}"; done >/dev/null'
done
c=$(echo "${times[cat]}" | median)
for b in "${clis[@]}"; do
    v=$(echo "${times[verify-$b]}" | median)
    echo "$b: verify of $size_mb MiB: $v s; cat: $c s;" \
        "verify reads at $(echo "scale=1; 100 * $c / $v" | bc -l)% of cat"
done

# 3. 100,000 kept versions of 1,000 files, with their record.
mkdir -p many/.tavelin-versions/d
: >many/.tavelin-versions/.tavelin-record
awk 'BEGIN {
    for (f = 0; f < 1000; f++) for (v = 1; v <= 100; v++) {
        name = sprintf("file%04d 2001-01-01 120000 (%d).txt", f, v)
        printf "2001-01-02T00:00:00Z\t2001-01-01T12:00:00.000000000Z\t5\td/%s\td/file%04d.txt\n", name, f >> "many/.tavelin-versions/.tavelin-record"
        print name
    } }' | (cd many/.tavelin-versions/d && xargs -d '\n' touch)
for ((r = 1; r <= rounds; r++)); do
    for b in "${clis[@]}"; do
        run_timed "versions-$b" "${path[$b]}" versions many --json
    done
done
for b in "${clis[@]}"; do
    echo "$b: versions over 100,000 kept versions: $(echo "${times[versions-$b]}" | median) s"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
