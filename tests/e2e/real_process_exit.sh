#!/usr/bin/env bash
# Starts the real program on a real X server, presses "Exit" with the mouse and expects the
# process to end with exit code 0.
set -uo pipefail
program=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<'INNER'
set -u
"$1" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Tembrel v1\.3 Reloaded$' | head -n 1)
if [[ -z "$window" ]]; then echo "the main window did not appear"; kill "$pid"; exit 1; fi
# "Exit" lies at 312,336 and is 65 x 25 pixels in the window's client area.
xdotool mousemove --window "$window" 344 348 click 1
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running after Exit"; kill -9 "$pid"; exit 1; fi
wait "$pid"
code=$?
echo "exit code $code"
exit "$code"
INNER
timeout 60 "$(dirname "$0")/own_display.sh" 1024x768x24 bash "$inner" "$program"
