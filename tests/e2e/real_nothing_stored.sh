#!/usr/bin/env bash
# The real program on a real X server under a fresh home and fresh XDG folders: "<Add File"
# chooses a file, "<Add Folder" a folder, "Browse" is cancelled, then "Exit". Nothing may be
# left in the home or the XDG folders: the program stores nothing between runs.
set -uo pipefail
program=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
inner=$(mktemp)
trap 'rm -rf "$work" "$inner"' EXIT
mkdir -p "$work/in" "$work/user/home" "$work/user/config" "$work/user/cache" \
  "$work/user/data" "$work/user/state" "$work/user/runtime"
chmod 700 "$work/user/runtime"
: >"$work/in/song.mp3"

cat >"$inner" <<'INNER'
set -u
program=$1 work=$2
HOME="$work/user/home" XDG_CONFIG_HOME="$work/user/config" XDG_CACHE_HOME="$work/user/cache" \
  XDG_DATA_HOME="$work/user/data" XDG_STATE_HOME="$work/user/state" \
  XDG_RUNTIME_DIR="$work/user/runtime" "$program" &
pid=$!
fail() { echo "FAIL: $*"; kill -9 "$pid" 2>/dev/null; exit 1; }
main=$(xdotool search --sync --onlyvisible --name '^Tembrel v1\.3 Reloaded$' | head -n 1)
[[ -n "$main" ]] || fail "the main window did not appear"
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }

# Opens a dialog with a click, types into its name field (which has the focus) and presses a
# key until the dialog is gone; its completer may take a Return for itself.
use_dialog() {
  local x=$1 y=$2 title=$3 text=$4 key=$5 dialog
  click "$x" "$y"
  dialog=$(xdotool search --sync --onlyvisible --name "$title" | head -n 1)
  [[ -n "$dialog" ]] || fail "no dialog $title"
  xdotool windowfocus --sync "$dialog"
  sleep 0.5
  [[ -z "$text" ]] || xdotool type --delay 20 "$text"
  for _ in $(seq 5); do
    xdotool key --window "$dialog" "$key" 2>/dev/null
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name "$title" >/dev/null || return 0
      sleep 0.1
    done
  done
  fail "the dialog $title did not close"
}

# Client-area points: "<Add File" at 288,72, "<Add Folder" at 288,104, "Browse" at 288,208
# (each 89 x 25), "Exit" at 312,336 (65 x 25).
use_dialog 332 84 '^Open$' "$work/in/song.mp3" Return
xdotool windowfocus --sync "$main"
use_dialog 332 116 '^Choose Directory$' "$work/in" Return
xdotool windowfocus --sync "$main"
use_dialog 332 220 '^Choose Directory$' '' Escape
xdotool windowfocus --sync "$main"
click 344 348
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running after Exit"
wait "$pid" || fail "exit code $?"
INNER
timeout 120 "$(dirname "$0")/own_display.sh" 1024x768x24 bash "$inner" "$program" "$work" || exit 1
left=$(find "$work/user" -mindepth 2)
[[ -z "$left" ]] || { echo "FAIL: the session left files:"; echo "$left"; exit 1; }
echo "nothing left in the home or the XDG folders"
