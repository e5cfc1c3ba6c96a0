#!/usr/bin/env bash
# The copy engine against the usual tools and the disk's own limit, in alternating rounds with
# medians and ratios. Each tool copies into its own fresh destination; "durable" peers end with
# `sync -f`, as every Tavelin copy is flushed before it is reported.
#   bench/engine-bench.sh BUILD_DIR [OLD_CLI]
# OLD_CLI: a tavelin-cli of another build, timed in the same rounds (before/after figures).
# Sizes (environment): ROUNDS (3), TMPFS_FILES ("10000 100000"; add 1000000 for the full run,
# which needs about 6 GiB of memory), DURABLE_FILES (50000), BIG_COUNT (4), BIG_MB (512; 2048
# for the full run), NOOP_FILES (100000; 1000000 for the full run), CALLS_FILES (2000),
# BUFFER_MB (1024), RSYNC_FSYNC_FILES (2000: rsync --fsync timed once on a tree this large and
# scaled; 0 leaves it out); SECTIONS ("tmpfs noop calls xfs ext4 btrfs big buffer memory", any of them)
# picks the rows.
# Loop images live in /var/tmp with direct I/O, so the page cache of the image file does not
# flatter the disk. Needs root for tmpfs and loop mounts; rows that cannot run say so.
set -euo pipefail
build=${1:-build}
old=${2:-}
rounds=${ROUNDS:-3}
tmpfs_files=${TMPFS_FILES:-10000 100000}
durable_files=${DURABLE_FILES:-50000}
big_count=${BIG_COUNT:-4}
big_mb=${BIG_MB:-512}
noop_files=${NOOP_FILES:-100000}
calls_files=${CALLS_FILES:-2000}
buffer_mb=${BUFFER_MB:-1024}
rsync_files=${RSYNC_FSYNC_FILES:-2000}
sections=" ${SECTIONS:-tmpfs noop calls xfs ext4 btrfs big buffer memory} "
want() { [[ $sections == *" $1 "* ]]; }
cli=$(realpath "$build/src/cli/tavelin-cli")
gen=$(realpath "$build/bench/tavelin-bench-tree")
[ -n "$old" ] && old=$(realpath "$old")

. "$(dirname "$0")/common.sh"
bench_workspace tavelin-engine 12g
cd "$ws"
if [ "$(id -u)" -eq 0 ]; then
    # The 1M tree needs more inodes than a tmpfs gets by default.
    mount -o remount,nr_inodes=8000000 "$ws" 2>/dev/null || true
fi

declare -A times
declare -A cpu
mounts=()
images=()
stop_children() {
    cd /
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
    for m in "${images[@]}"; do rm -f "$m"; done
}

# Like run_timed, and adds the user+system CPU seconds of the command to cpu[NAME].
run_measured() { # NAME COMMAND...
    local name=$1; shift
    local t0 t1 c
    t0=$EPOCHREALTIME
    c=$( { /usr/bin/time -f '%U %S' bash -c '"$@" >/dev/null 2>&1' _ "$@"; } 2>&1 | tail -1)
    t1=$EPOCHREALTIME
    times[$name]+="$(echo "$t1 - $t0" | bc -l) "
    cpu[$name]+="$(echo "$c" | awk '{print $1 + $2}') "
}
med() { echo "${times[$1]}" | median; }
medcpu() { echo "${cpu[$1]}" | median; }
ratio() { echo "scale=2; $(med "$1") / $(med "$2")" | bc -l; }
row() { # LABEL NAME PEER-NAME
    printf '%-46s %8.3f s  %8.3f s  %5s×   (%s | %s)\n' "$1" "$(med "$2")" "$(med "$3")" \
        "$(ratio "$2" "$3")" "${times[$2]}" "${times[$3]}"
}
header() { printf '\n%-46s %10s  %10s  %6s\n' "$1" "tavelin" "peer" "ratio"; }
load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

cp_sync() { cp -r --preserve=timestamps "$1" "$2" && sync -f "$2"; }
cp_reflink_sync() { cp -r --reflink=auto --preserve=timestamps "$1" "$2" && sync -f "$2"; }
rsync_fsync() { rsync -rt --fsync "$1/" "$2/"; }
tavelin() { "$cli" copy "$1" "$2" --subfolders; }
tavelin_old() { "$old" copy "$1" "$2" --subfolders; }
builds() { # the builds timed: new, and old when given
    echo new
    [ -n "$old" ] && echo old
    return 0
}
copy_with() { # new|old SRC DST
    if [ "$1" = new ]; then tavelin "$2" "$3"; else tavelin_old "$2" "$3"; fi
}

export cli old
export -f cp_sync cp_reflink_sync rsync_fsync tavelin tavelin_old copy_with

# A loop-mounted image of FS_TYPE at ./MOUNT; fails when the kernel refuses.
loop_image() { # FS_TYPE MOUNT SIZE
    local img dev
    img=$(mktemp "/var/tmp/tavelin-engine-$1-XXXXXX.img")
    images+=("$img")
    truncate -s "$3" "$img"
    case $1 in
    xfs) mkfs.xfs -q -f -m reflink=1 "$img" ;;
    ext4) mkfs.ext4 -q -F "$img" ;;
    btrfs) mkfs.btrfs -q -f "$img" >/dev/null ;;
    esac
    mkdir -p "$2"
    dev=$(losetup --direct-io=on -f --show "$img") || return 1
    if ! mount "$dev" "$2"; then
        losetup -d "$dev"
        return 1
    fi
    losetup -d "$dev" # freed when unmounted
    mounts+=("$ws/$2")
}

load
echo "builds: new=$cli${old:+ old=$old}"

# --- tmpfs, fresh copies of small files: tavelin against cp, CPU per file
want tmpfs && for n in $tmpfs_files; do
    "$gen" "t$n" --files "$n" --max-size 4096 >/dev/null
    for ((r = 1; r <= rounds; r++)); do
        for b in $(builds); do
            rm -rf d; run_measured "tmpfs-$n-$b" copy_with "$b" "t$n" d
        done
        rm -rf d; run_measured "tmpfs-$n-cp" cp -r --preserve=timestamps "t$n" d
    done
    rm -rf d "t$n"
done
want tmpfs && header "tmpfs, fresh, small files (vs cp)"
want tmpfs && for n in $tmpfs_files; do
    for b in $(builds); do
        row "$n files ($b)" "tmpfs-$n-$b" "tmpfs-$n-cp"
        printf '%-46s %8.1f µs CPU per file (cp %.1f)\n' "" \
            "$(echo "$(medcpu "tmpfs-$n-$b") * 1000000 / $n" | bc -l)" \
            "$(echo "$(medcpu "tmpfs-$n-cp") * 1000000 / $n" | bc -l)"
    done
done

# --- no-op runs: tavelin against the find floor and rsync
if want noop; then
"$gen" noop --files "$noop_files" --max-size 4096 >/dev/null
# The destinations are up to date: hard links (a million-file tree five times over would not
# fit in memory; a no-op run reads only names, sizes and times).
for d in noop-d noop-r $(builds | sed 's/^/noop-/'); do cp -al noop "$d"; done
for ((r = 1; r <= rounds; r++)); do
    for b in $(builds); do run_measured "noop-$b" copy_with "$b" noop "noop-$b"; done
    run_measured noop-find find noop noop-d -printf '%T@ %s\n'
    run_measured noop-rsync rsync -rt --update noop/ noop-r/
done
rm -rf noop noop-*
header "no-op run, $noop_files files"
for b in $(builds); do
    row "vs rsync -rt --update ($b)" "noop-$b" noop-rsync
    printf '%-46s %8.3f s CPU; find floor %.3f s CPU: %.2f×\n' "" "$(medcpu "noop-$b")" \
        "$(medcpu noop-find)" "$(echo "$(medcpu "noop-$b") / $(medcpu noop-find)" | bc -l)"
done
fi

# --- calls per file (strace -c, threads followed), a fresh copy into a tmpfs
if want calls && command -v strace >/dev/null; then
    "$gen" calls --files "$calls_files" --max-size 4096 >/dev/null
    echo
    echo "system calls per file, fresh copy of $calls_files files (strace -f -c):"
    for b in $(builds); do
        rm -rf d
        exe=$cli; [ "$b" = old ] && exe=$old
        strace -f -c -o "strace-$b" "$exe" copy calls d --subfolders >/dev/null
        # Columns: % time, seconds, usecs/call, calls, [errors,] name.
        awk -v n="$calls_files" -v b="$b" '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ {
                if ($NF == "total") printf "  %s %-18s %.2f\n", b, "all", $4 / n
                else if ($4 / n >= 0.5) printf "  %s %-18s %.2f\n", b, $NF, $4 / n }' "strace-$b"
    done
    strace -f -c -o strace-cp cp -r --preserve=timestamps calls c >/dev/null
    awk -v n="$calls_files" '$1 ~ /^[0-9.]+$/ && $NF == "total" {
            printf "  cp  %-18s %.2f\n", "all", $4 / n }' strace-cp
    rm -rf d c
    # strace names no call it does not know (removexattrat): the kernel's own count of every call.
    if command -v perf >/dev/null; then
        echo "every system call per file (perf stat, raw_syscalls:sys_enter):"
        for b in $(builds) cp; do
            rm -rf d
            case $b in
            new) set -- "$cli" copy calls d --subfolders ;;
            old) set -- "$old" copy calls d --subfolders ;;
            cp) set -- cp -r --preserve=timestamps calls d ;;
            esac
            perf stat -e raw_syscalls:sys_enter -x, -o "perf-$b" "$@" >/dev/null 2>&1 || continue
            awk -F, -v n="$calls_files" -v b="$b" '$3 == "raw_syscalls:sys_enter" {
                    printf "  %-3s %-18s %.2f\n", b, "all", $1 / n }' "perf-$b"
        done
    fi
    rm -rf d c calls strace-* perf-*
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "loop images need root: the durable rows are skipped"
    exit 0
fi

# --- durable small files on XFS (reflinks), ext4 and Btrfs (reflinks)
for fs in xfs ext4 btrfs; do
    want "$fs" || continue
    if ! loop_image "$fs" "$fs" 4G; then
        echo "== $fs: the kernel refuses loop mounts here; skipped"
        continue
    fi
    cd "$ws/$fs"
    "$gen" src --files "$durable_files" --max-size 4096 >/dev/null
    sync -f .
    for ((r = 1; r <= rounds; r++)); do
        for b in $(builds); do
            rm -rf d; sync -f .; run_measured "$fs-small-$b" copy_with "$b" src d
        done
        rm -rf d; sync -f .; run_measured "$fs-small-cp" cp_reflink_sync src d
    done
    [ "$fs" != ext4 ] && echo "$fs space used after the last copy: $(df -k --output=used . | tail -1) KiB"
    rm -rf d src
    # rsync --fsync takes milliseconds per file: once, on a smaller tree, scaled to the size.
    if [ "$rsync_files" -gt 0 ]; then
        "$gen" rs --files "$rsync_files" --max-size 4096 >/dev/null
        sync -f .
        run_measured "$fs-rsync-part" rsync_fsync rs d
        times[$fs-small-rsync]=$(echo "$(med "$fs-rsync-part") * $durable_files / $rsync_files" | bc -l)
        rm -rf d rs
    fi
    cd "$ws"
    header "$fs image, durable, $durable_files small files (vs cp --reflink=auto && sync -f)"
    for b in $(builds); do row "$fs ($b)" "$fs-small-$b" "$fs-small-cp"; done
    [ "$rsync_files" -gt 0 ] &&
        row "$fs: rsync -rt --fsync ($rsync_files files, scaled)" "$fs-small-rsync" "$fs-small-cp"
done

# --- large files: on one ext4 image, and from a tmpfs to it; the disk's limit from dd
if ! want big; then
    :
elif loop_image ext4 big 16G; then
    mkdir -p big/src bigsrc
    for ((i = 0; i < big_count; i++)); do
        head -c "$((big_mb << 20))" /dev/urandom >"bigsrc/f$i"
        cp bigsrc/f$i big/src/
    done
    sync -f big
    bytes=$((big_count * big_mb << 20))
    dd if=/dev/zero of=big/dd bs=16M count=$((bytes >> 24)) oflag=direct 2>dd.log
    limit=$(grep -o '[0-9.]* [MG]B/s' dd.log || true)
    rm -f big/dd
    for ((r = 1; r <= rounds; r++)); do
        for b in $(builds); do
            rm -rf big/d; sync -f big; run_measured "bigsame-$b" copy_with "$b" big/src big/d
        done
        rm -rf big/d; sync -f big; run_measured bigsame-cp cp_sync big/src big/d
        for b in $(builds); do
            rm -rf big/d; sync -f big; run_measured "bigcross-$b" copy_with "$b" bigsrc big/d
        done
        rm -rf big/d; sync -f big; run_measured bigcross-cp cp_sync bigsrc big/d
    done
    rm -rf big/d big/src bigsrc
    mbs() { echo "scale=0; $bytes / 1048576 / $(med "$1")" | bc -l; }
    header "$big_count × $big_mb MiB files, durable (vs cp && sync -f); dd limit $limit"
    for b in $(builds); do
        row "ext4, same file system ($b)" "bigsame-$b" bigsame-cp
        printf '%-46s %6s MiB/s against %s MiB/s\n' "" "$(mbs "bigsame-$b")" "$(mbs bigsame-cp)"
        row "tmpfs -> ext4 ($b)" "bigcross-$b" bigcross-cp
        printf '%-46s %6s MiB/s against %s MiB/s\n' "" "$(mbs "bigcross-$b")" "$(mbs bigcross-cp)"
    done
else
    echo "== large files: the kernel refuses loop mounts here; skipped"
fi

# --- the read/write path's buffer: plain reads and writes of one size each from a tmpfs to an
# ext4 image (where the kernel's copy is refused), CPU and time to durable; the engine's row
# beside them.
if want buffer && loop_image ext4 buf 4G; then
    head -c "$((buffer_mb << 20))" /dev/urandom >bufsrc
    for ((r = 1; r <= rounds; r++)); do
        for bs in 128K 256K 512K 1M 64M; do
            rm -f buf/out; sync -f buf
            run_measured "buf-$bs" bash -c "dd if=bufsrc of=buf/out bs=$bs 2>/dev/null && sync -f buf"
        done
        for b in $(builds); do
            rm -rf buf/d; mkdir -p bufdir; ln -f bufsrc bufdir/f; sync -f buf
            run_measured "buf-engine-$b" copy_with "$b" bufdir buf/d
        done
    done
    rm -rf bufsrc bufdir buf/out buf/d
    printf '\n%s\n' "read/write buffer, $buffer_mb MiB tmpfs -> ext4 image, to durable:"
    for bs in 128K 256K 512K 1M 64M $(builds | sed 's/^/engine-/'); do
        printf '  %-12s %7.3f s  %6.3f s CPU  (%s)\n' "$bs" "$(med "buf-$bs")" "$(medcpu "buf-$bs")" \
            "${times[buf-$bs]}"
    done
fi

want memory && echo && echo "peak memory of tavelin-cli copy (flat in the number of files):"
want memory && for n in $tmpfs_files; do
    "$gen" "m$n" --files "$n" --max-size 2048 >/dev/null
    kb=$( { /usr/bin/time -f '%M' "$cli" copy "m$n" "dm$n" --subfolders >/dev/null; } 2>&1 | tail -1)
    echo "  $n files: $kb KiB"
    rm -rf "m$n" "dm$n"
done
load
