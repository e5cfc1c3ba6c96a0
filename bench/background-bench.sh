#!/usr/bin/env bash
# How much a copy run slows another program's reads from the same disk: the latency of random
# 4 KiB direct reads (fio) of a file while nothing runs, while a background run (a scheduled
# task in `tavelin-cli serve`) copies a large tree, the same with the task's --limit-rate
# (LIMIT, default 20M), and while a person's run (`tasks run`) copies it. With OTHER_BUILD, the
# background run of that build too (an older build, say), in the same rounds. Alternating
# rounds, page cache dropped before each; median of the rounds' p50 and p95. Works on the
# machine's own disk (not a tmpfs or loop device): the idle I/O class acts only where the disk's
# scheduler honours priorities. The load average is printed with each round: other work on the
# machine moves these figures more than anything else.
#   bench/background-bench.sh BUILD_DIR [ROUNDS] [SECONDS] [DIR_ON_DISK] [LIMIT] [OTHER_BUILD]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
seconds=${3:-8}
base=${4:-/var/tmp}
limit=${5:-20M}
other=${6:-}
cli=$(realpath "$build/src/cli/tavelin-cli")
modes="none background limited person"
if [ -n "$other" ]; then
    other_cli=$(realpath "$other/src/cli/tavelin-cli")
    modes="none background other limited person"
fi
. "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v fio >/dev/null; then
    echo "needs root (to drop the page cache) and fio; skipped"
    exit 0
fi
ws=$(mktemp -d "$base/tavelin-background-bench-XXXXXX")
copier=""
stop_children() { [ -n "$copier" ] && kill "$copier" 2>/dev/null && wait "$copier" 2>/dev/null || true; }
trap 'stop_children; rm -rf "$ws"' EXIT

disk=$(lsblk -no PKNAME "$(findmnt -no SOURCE --target "$ws")" 2>/dev/null || true)
[ -n "$disk" ] || disk=$(basename "$(findmnt -no SOURCE --target "$ws")")
scheduler=$(cat "/sys/block/$disk/queue/scheduler" 2>/dev/null || echo unknown)
echo "working on $ws, disk $disk, scheduler: $scheduler"
case "$scheduler" in *"[none]"*) echo "  (none ignores I/O classes: the idle class cannot act here)" ;; esac

# A tree of 10 x 64 files of 12 MiB (7.5 GiB): more than a round can copy.
for d in $(seq 1 10); do
    mkdir -p "$ws/src/d$d"
    for f in $(seq 1 64); do
        dd if=/dev/zero of="$ws/src/d$d/f$f.bin" bs=1M count=12 status=none
    done
done
dd if=/dev/urandom of="$ws/reads.bin" bs=1M count=1024 status=none
sync
export TAVELIN_DB=$ws/tasks.db
"$cli" tasks add big --source "$ws/src" --destination "$ws/dst" --every "2  hrs" --subfolders \
    --pattern "*.*" >/dev/null

# p50 and p95 of the completion latency, in microseconds.
read_latency() {
    fio --name=reader --filename="$ws/reads.bin" --rw=randread --bs=4k --direct=1 \
        --ioengine=psync --runtime="$seconds" --time_based --output-format=json 2>/dev/null |
        python3 -c 'import json,sys
p=json.load(sys.stdin)["jobs"][0]["read"]["clat_ns"]["percentile"]
print("%.1f %.1f" % (p["50.000000"]/1000, p["95.000000"]/1000))'
}

start_copy() { # none | background | other | limited | person
    case $1 in
    none) copier="" ;;
    background | other | limited)
        "$cli" tasks edit big --limit-rate "$([ "$1" = limited ] && echo "$limit" || echo 0)" >/dev/null
        sqlite3 "$TAVELIN_DB" "UPDATE tasks SET task_nextdate = CAST(strftime('%s', 'now') AS INTEGER) - 60"
        "$([ "$1" = other ] && echo "$other_cli" || echo "$cli")" serve >/dev/null 2>&1 &
        copier=$!
        ;;
    person)
        "$cli" tasks edit big --limit-rate 0 >/dev/null
        "$cli" tasks run big >/dev/null 2>&1 &
        copier=$!
        ;;
    esac
}

declare -A p50 p95 copied
for ((r = 1; r <= rounds; r++)); do
    for mode in $modes; do
        rm -rf "$ws/dst"
        sync
        echo 3 >/proc/sys/vm/drop_caches
        start_copy "$mode"
        sleep 1
        read -r a b < <(read_latency)
        running=no
        [ -n "$copier" ] && kill -0 "$copier" 2>/dev/null && running=yes
        stop_children
        copier=""
        p50[$mode]+="$a "
        p95[$mode]+="$b "
        c=$(du -sm "$ws/dst" 2>/dev/null | cut -f1 || true)
        copied[$mode]+="${c:-0} "
        echo "round $r $mode: p50 ${a} us, p95 ${b} us, copied ${c:-0} MiB, still copying at the end: $running, load $(cut -d' ' -f1 /proc/loadavg)"
    done
done
echo
echo "fio 4 KiB random direct reads, ${seconds}s per round, $rounds rounds (median of rounds;"
echo "limited: the background run with --limit-rate $limit${other:+; other: the background run of $other}):"
for mode in $modes; do
    printf '  %-10s p50 %8.1f us   p95 %8.1f us   copied per round (MiB): %s\n' "$mode" \
        "$(echo "${p50[$mode]}" | median)" "$(echo "${p95[$mode]}" | median)" "${copied[$mode]}"
done
# Against no run: the target for a background run is at most 1.5 times.
for mode in ${modes#none }; do
    printf '  %-10s / none: p50 %.2fx   p95 %.2fx\n' "$mode" \
        "$(echo "$(echo "${p50[$mode]}" | median) $(echo "${p50[none]}" | median)" | awk '{print $1 / $2}')" \
        "$(echo "$(echo "${p95[$mode]}" | median) $(echo "${p95[none]}" | median)" | awk '{print $1 / $2}')"
done
