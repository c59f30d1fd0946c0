#!/usr/bin/env bash
# Runs a Windows test program that shows windows under Wine, on the X server of
# scripts/test-windows, in a Wine desktop of its own: the build's other test programs run
# without a display, and a window made on their desktop would have no window system behind it.
#   on_wine_desktop.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
program=$1
shift
export DISPLAY=${TEMBREL_WINE_DISPLAY:-}
[[ -n $DISPLAY ]] || { echo "SKIP: no X server (scripts/test-windows starts one)"; exit 77; }
name=$(basename "$program")
desktop=tembrel-${name%.exe}
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\Explorer" /v Desktop /d "$desktop" /f \
    >/dev/null 2>&1 || { echo "FAIL: no desktop setting for $name"; exit 1; }
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d 1024x768 /f >/dev/null 2>&1
# The desktop's own process lives on after the program: through a file, it holds no pipe of
# the caller's open.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$program" "$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"
exit "$status"
