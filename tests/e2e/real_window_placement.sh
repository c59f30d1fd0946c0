#!/usr/bin/env bash
# Starts the real program on a real X server with a window manager (openbox), which puts a
# frame around every window, and checks where the outer frames land: the main window and a
# message box centred on the screen, the About window centred over the main window. Then
# ends the program with "Exit".
set -uo pipefail
program=$1
for tool in Xvfb xdotool openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -u
screen_w=1280
screen_h=1024
wm_log=$(mktemp)
openbox >"$wm_log" 2>&1 &
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; then
  echo "openbox did not start on $DISPLAY:"
  cat "$wm_log"
  exit 1
fi

"$1" &
pid=$!
failed=0
fail() { echo "FAIL: $*"; failed=1; }
half() { local v=$(( ($1) / 2 )); (( v < 0 )) && v=0; echo "$v"; }

# The outer frame of a window, "left top width height": its client area and the frame's
# extents as the window manager states them.
frame_of() {
  local info extents l r t b x y w h
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ',')
  read -r l r t b <<<"${extents:-0 0 0 0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Waits until a window's frame is where it should be (the program places it once more when
# the window manager has framed it), and reports it when it never gets there.
expect_frame() {
  local name=$1 window=$2 want_left=$3 want_top=$4 frame
  for _ in $(seq 50); do
    frame=$(frame_of "$window")
    read -r fl ft _ _ <<<"$frame"
    [[ $fl -eq $want_left && $ft -eq $want_top ]] && { echo "$name frame at $fl,$ft"; return; }
    sleep 0.1
  done
  fail "$name frame at $fl,$ft, expected $want_left,$want_top"
}

find_window() {
  local window
  window=$(xdotool search --sync --onlyvisible --name "$1" | head -n 1)
  [[ -n "$window" ]] || { echo "no window $1"; kill "$pid"; exit 1; }
  for _ in $(seq 50); do
    xprop -id "$window" _NET_FRAME_EXTENTS | grep -q ' = ' && break
    sleep 0.1
  done
  echo "$window"
}

main=$(find_window '^Tembrel v1\.3 Reloaded$')
read -r _ _ mw mh <<<"$(frame_of "$main")"
(( mw > 388 && mh > 386 )) || fail "the main window has no frame (${mw}x${mh})"
expect_frame main "$main" "$(half "screen_w - mw")" "$(half "screen_h - mh")"
read -r ml mt mw mh <<<"$(frame_of "$main")"

# "About..." lies at 240,336, 65 x 25 pixels, in the main window's client area.
xdotool mousemove --window "$main" 272 348 click 1
about=$(find_window '^About$')
read -r _ _ aw ah <<<"$(frame_of "$about")"
expect_frame about "$about" "$(half "2 * ml + mw - aw")" "$(half "2 * mt + mh - ah")"
# Its "OK" lies at 8,192, 321 x 30 pixels.
xdotool mousemove --window "$about" 100 207 click 1
sleep 0.3

# "Convert" with no output folder asks for one in a message box titled like the program.
xdotool mousemove --window "$main" 120 348 click 1
box=$(find_window '^Tembrel$')
read -r _ _ bw bh <<<"$(frame_of "$box")"
expect_frame "message box" "$box" "$(half "screen_w - bw")" "$(half "screen_h - bh")"
xdotool windowactivate --sync "$box" key Return
sleep 0.3

# "Exit" lies at 312,336, 65 x 25 pixels.
xdotool mousemove --window "$main" 344 348 click 1
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running after Exit"; kill -9 "$pid"; exit 1; fi
wait "$pid" || fail "exit code $?"
exit "$failed"
INNER
timeout 90 "$(dirname "$0")/own_display.sh" 1280x1024x24 bash "$inner" "$program"
