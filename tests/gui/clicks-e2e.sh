#!/usr/bin/env bash
# Clicks and keys on the real program under a virtual X server, as xdotool gives them:
#  1. a second click on Run without moving the pointer runs again;
#  2. Space on the lock pair switches the lock and its label together;
#  3. Tab into the task grid shows a focus mark around it.
set -euo pipefail
unset QT_QPA_PLATFORM # these run the real program on the virtual X server
program=$1
cli=$2
home=$(mktemp -d)
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home
export TAVELIN_DB=$home/tasks.db
mkdir -p "$home/src" "$home/dst" "$XDG_CONFIG_HOME/Tavelin"
echo a >"$home/src/a.txt"
cat >"$XDG_CONFIG_HOME/Tavelin/Tavelin.conf" <<EOF
[Defaults]
Dir1Path=$home/src
Dir2Path=$home/dst
AutoStartUp=0
EOF
"$cli" tasks add "one" --source "$home/src" --destination "$home/dst/one" --every "15 Min" \
    >/dev/null

"$program" >"$home/out.log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavelin$' | head -1)
sleep 1.5 # the deferred grid fill

failed=0
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
waitFor() { # waitFor FILE: up to 5 s
    for _ in $(seq 50); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
shot() { # shot NAME: the window as it is now
    import -window "$wid" "$home/$1.png"
}
crop() { # crop NAME WxH+X+Y: the pixels of a part of a shot, as text
    convert "$home/$1.png" -crop "$2" +repage txt:- | tail -n +2
}

# 1. Run (76 x 20 at 508, 380): hover, click; then a second click with no movement at all.
xdotool mousemove --window "$wid" 546 390 sleep 0.3 mousemove --window "$wid" 547 390 sleep 0.3 \
    click 1
waitFor "$home/dst/a.txt" || fail "the first click on Run copied nothing"
sleep 1
echo b >"$home/src/b.txt"
xdotool click 1
if waitFor "$home/dst/b.txt"; then
    echo "ok: a second click on Run without moving runs again"
else
    fail "a second click on Run without moving did nothing"
fi

# 2. The lock pair (76 x 20 at 424, 380): a click unlocks, then Space locks again. The label
# shown right after Space must be the one the locked state shows at rest (once the pointer
# crosses the background), and the selection must be locked (Run copies).
xdotool mousemove --window "$wid" 462 390 sleep 0.3 mousemove --window "$wid" 463 390 sleep 0.3 \
    click 1
sleep 0.5
xdotool windowfocus --sync "$wid" key space
sleep 0.5
shot after-space
xdotool mousemove --window "$wid" 300 30 sleep 0.3 mousemove --window "$wid" 301 30
sleep 0.5
shot at-rest
if [ "$(crop after-space 76x20+424+380)" = "$(crop at-rest 76x20+424+380)" ]; then
    echo "ok: Space on the lock pair shows the label of the new state"
else
    fail "after Space the lock pair shows the other state's label"
fi
echo c >"$home/src/c.txt"
xdotool mousemove --window "$wid" 546 390 sleep 0.3 mousemove --window "$wid" 547 390 sleep 0.3 \
    click 1
waitFor "$home/dst/c.txt" || fail "Space did not lock the selection (Run copied nothing)"

# 3. The grid (649 x 97 at 24, 464): a click on its first row gives it the focus; Shift+Tab
# goes back to Info, Tab into the grid again, and the grid shows the mark around it.
xdotool mousemove --window "$wid" 80 482 sleep 0.3 click 1
sleep 0.3
xdotool windowfocus --sync "$wid" key shift+Tab
sleep 0.3
shot grid-left
xdotool key Tab
sleep 0.3
shot grid-entered
ring() { # the pale-cyan pixels of the line just above the grid
    crop "$1" 655x2+21+461 | grep -ci '#C0FFFF' || true
}
before=$(ring grid-left)
after=$(ring grid-entered)
echo "focus-mark pixels above the grid: $before without the focus, $after with it"
if [ "$after" -ge 600 ] && [ "$before" -lt 100 ]; then
    echo "ok: Tab into the grid shows where the focus is"
else
    fail "Tab into the grid shows no focus mark around it"
fi

xdotool mousemove --window "$wid" 682 18 sleep 0.3 mousemove --window "$wid" 683 18 sleep 0.3 \
    mousedown 1 sleep 0.2 mouseup 1
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
echo "$((3 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
