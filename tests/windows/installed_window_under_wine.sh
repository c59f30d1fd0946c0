#!/usr/bin/env bash
# The installer and the installed window under Wine, on the X server of scripts/test-windows,
# in a Wine prefix of its own whose only drives are C: and T: (the test's audio folder), so
# that the system's folder dialog can be driven by keys: the installer runs silently, the
# installed Tembrel.exe converts WAVs to MP3s through "<Add Folder" and "Convert", "Exit"
# ends it with 0, and the uninstaller takes away what the installer put there.
#   installed_window_under_wine.sh SETUP_EXE WORK_FOLDER [SCREENSHOT_FOLDER]
# With a screenshot folder it saves pictures of both windows there (ImageMagick's import, or
# ffmpeg's screen grab where ImageMagick is missing).
set -uo pipefail
setup=$1
work=$2
shots=${3:-}
for tool in xdotool xprop python3 mpg123; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export DISPLAY=${TEMBREL_WINE_DISPLAY:-${DISPLAY:-}}
[[ -n $DISPLAY ]] || { echo "SKIP: no X server (scripts/test-windows starts one)"; exit 77; }

failures=0
# The client size of each of the program's windows, by X window (see client_origin).
declare -A client_width=() client_height=()
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
source "$(dirname "$0")/wine_prefix.sh"
fresh_wine_prefix "$work"
mkdir -p "$work/audio"
rm -f "$WINEPREFIX/dosdevices/z:"
ln -s "$work/audio" "$WINEPREFIX/dosdevices/t:"
cp "$setup" "$WINEPREFIX/drive_c/setup.exe"
# A working folder that has a Windows name, now that Z: is gone.
cd "$WINEPREFIX/drive_c"

# The installer, silently, for this user.
wine 'C:\setup.exe' /S
status=$?
[[ $status -eq 0 ]] || fail "the installer exited $status"
program=$(find "$WINEPREFIX/drive_c" -name Tembrel.exe -path '*Tembrel*' | head -n 1)
[[ -n $program ]] || { fail "no Tembrel.exe installed"; exit 1; }
folder=$(dirname "$program")
echo "installed into ${folder#"$WINEPREFIX/"}"
for file in codec.exe Uninstall.exe Qt6Widgets.dll platforms/qwindows.dll; do
    [[ -e $folder/$file ]] || fail "no $file installed"
done
menu_entry=$(find "$WINEPREFIX/drive_c" -name Tembrel.lnk | head -n 1)
[[ -n $menu_entry ]] || fail "no Start-menu entry"

# Two WAVs, one of them named outside the ANSI code page, and a file that is no WAV.
unusual='Ĳsselmeer – 東京'
python3 - "$work/audio" "$unusual" <<'PY'
import math, struct, sys, wave
folder, unusual = sys.argv[1], sys.argv[2]
for name, seconds in ((unusual, 1.5), ("plain", 0.8)):
    with wave.open(f"{folder}/{name}.wav", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        n = int(seconds * 44100)
        w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(i / 9)),
                                           int(9000 * math.sin(i / 13))) for i in range(n)))
PY
echo "not audio" >"$work/audio/notes.txt"

windows_path() {  # the Windows name of the installed program, for wine
    local relative=${1#"$WINEPREFIX/drive_c/"}
    echo "C:\\${relative//\//\\}"
}
wine "$(windows_path "$program")" &
pid=$!
main=
for _ in $(seq 150); do
    main=$(xdotool search --onlyvisible --name '^Tembrel v1\.3 Reloaded$' 2>/dev/null | head -n 1)
    [[ -n $main ]] && break
    sleep 0.2
done
[[ -n $main ]] || { fail "the installed Tembrel.exe showed no window"; kill "$pid"; exit 1; }
client_width[$main]=388
client_height[$main]=386
echo "the installed Tembrel.exe started"
sleep 1
# No window manager: the window gets the keyboard only when told.
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
# The program's windows are tool windows, which Wine frames itself (the window manager is asked
# for no decoration): their X window holds the frame around the client area, a thin border on
# three sides and the title bar above. Other windows are their client area alone.
client_origin() {  # window; sets OX and OY, where its client area starts in its X window
    OX=0
    OY=0
    local width=${client_width[$1]:-} height=${client_height[$1]:-} WIDTH HEIGHT
    [[ -n $width ]] || return 0
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
    OX=$(((WIDTH - width) / 2))
    OY=$((HEIGHT - height - OX))
}
click() {  # window x y, in the window's client area
    local OX OY
    client_origin "$1"
    xdotool mousemove --window "$1" $(($2 + OX)) $(($3 + OY)) click 1
}
# A window the window system may not resize: its smallest and largest sizes are one, or what it
# may do with it (the Motif hints' functions) leaves resizing out.
check_fixed_size() {  # window name
    local hints minimum maximum motif
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null)
    minimum=$(sed -n 's/.*minimum size: //p' <<<"$hints")
    maximum=$(sed -n 's/.*maximum size: //p' <<<"$hints")
    [[ -n $minimum && $minimum == "$maximum" ]] && return
    motif=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r flags functions _ <<<"$motif"
    if [[ -n $functions ]] && ((flags & 1)) && ! ((functions & 3)); then
        return
    fi
    fail "the $2 can be resized: $hints $motif"
}
shoot() {  # window file
    if command -v import >/dev/null; then
        import -window "$1" "$2" || fail "no picture of window $1"
        return
    fi
    # Without ImageMagick, ffmpeg takes the window's rectangle off the screen: with no window
    # manager, a window is its client area alone.
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x$HEIGHT" -i "$DISPLAY+$X,$Y" \
        -frames:v 1 "$2" || fail "no picture of window $1"
}

wait_for_window() {  # name pattern; prints the window
    local window=
    for _ in $(seq 50); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1)
        [[ -n $window ]] && break
        sleep 0.2
    done
    echo "$window"
}
# The system's folder dialog. Its layout follows the system's fonts, so nothing is clicked at
# a fixed point: its controls keep their places in proportion to its size (the tree from 2% to
# 98% of its width and 21% to 83% of its height, below the tree's few rows an empty part), so
# a click there gives the tree the keyboard, whose Home, Down, Down go from My Computer past
# C: to T:, and Return presses the default button, "OK".
choose_t_drive() {
    local dialog WIDTH HEIGHT
    dialog=$(wait_for_window '^Browse for Folder$')
    if [[ -z $dialog ]]; then
        fail "no folder dialog"
        return
    fi
    sleep 0.5
    for _ in 1 2 3; do
        eval "$(xdotool getwindowgeometry --shell "$dialog" 2>/dev/null)" || break
        # No window manager: the dialog gets the keys only when told.
        xdotool windowfocus --sync "$dialog" 2>/dev/null || break
        sleep 0.3
        click "$dialog" $((WIDTH / 2)) $((HEIGHT * 150 / 192))
        sleep 0.3
        xdotool key --clearmodifiers Home Down Down
        sleep 0.3
        xdotool key --clearmodifiers Return
        sleep 0.8
        xdotool search --onlyvisible --name '^Browse for Folder$' >/dev/null 2>&1 || break
    done
    xdotool windowfocus "$main" 2>/dev/null
    sleep 0.3
}

check_fixed_size "$main" "main window"

# "Wav -->> Mp3" at 130,9 in the mode group at 8,8.
click "$main" 160 25
sleep 0.3
# "<Add Folder" at 288,104, 89 x 25, then "Browse" at 288,208 for the output folder: T: both.
click "$main" 332 116
choose_t_drive
click "$main" 332 220
choose_t_drive
# The setting lists last, so that nothing typed into the dialogs can reach them.
# The quality list at 8,256 opens below itself, 13 pixels a row: "Bad quality, but very
# fast" is the fourth. The bitrate list at 8,304 likewise: "128 Kbit/s (recommended)" the
# ninth.
click "$main" 180 266
sleep 0.5
click "$main" 100 322
sleep 0.3
click "$main" 180 314
sleep 0.5
click "$main" 100 434
sleep 0.3
if [[ -n $shots ]]; then
    shoot "$main" "$shots/windows-main.png"
fi
# "Convert" at 8,336, 225 x 25. The first click after a dialog may only give the window the
# focus back, as there is no window manager to do it: one more if nothing has started.
for attempt in 1 2; do
    click "$main" 120 348
    for _ in $(seq 50); do
        [[ -e "$work/audio/$unusual.mp3" && -e "$work/audio/plain.mp3" ]] && break 2
        sleep 0.2
    done
done
sleep 2
for name in "$unusual" plain; do
    if [[ ! -s "$work/audio/$name.mp3" ]]; then
        fail "no $name.mp3"
        continue
    fi
    mpg123 -q -w "$work/check.wav" "$work/audio/$name.mp3"
    got=$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$work/check.wav")
    want=$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$work/audio/$name.wav")
    [[ $got -eq $want ]] || fail "$name.mp3 decodes to $got samples, not $want"
done
rm -f "$work/check.wav"
[[ ! -e $work/audio/notes.mp3 ]] || fail "a file that is no WAV was converted"
leftover=$(find "$work/audio" -name '.*' | head -n 3)
[[ -z $leftover ]] || fail "temporaries left: $leftover"
# "About..." at 240,336; its OK at 8,192 of the About window, 321 x 30.
click "$main" 272 348
about=$(wait_for_window '^About$')
if [[ -n $about ]]; then
    client_width[$about]=338
    client_height[$about]=234
    sleep 0.5
    check_fixed_size "$about" "About window"
    if [[ -n $shots ]]; then
        shoot "$about" "$shots/windows-about.png"
    fi
    click "$about" 171 207
    sleep 0.5
else
    fail "About... showed no About window"
fi
# "Exit" at 312,336, 65 x 25.
xdotool windowfocus "$main" 2>/dev/null
click "$main" 344 348
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    fail "Exit did not end the program"
    kill "$pid"
fi
wait "$pid"
status=$?
[[ $status -eq 0 ]] || fail "the program ended with $status, not 0"

# The uninstaller, silently: the folder and the Start-menu entry go.
wine "$(windows_path "$folder/Uninstall.exe")" /S
wineserver -w
sleep 1
[[ ! -e $folder/Tembrel.exe ]] || fail "the uninstaller left Tembrel.exe"
[[ -z $(find "$WINEPREFIX/drive_c" -name Tembrel.lnk) ]] || fail "the uninstaller left the Start-menu entry"

if [[ $failures -ne 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "installer and window under Wine: all checks passed"
