#!/usr/bin/env bash
# The real program on a real X server, driven through its own controls: a folder holding an
# MP3 whose name is not valid UTF-8 (Latin-1 "cafe" with an acute e) is listed with "<Add
# Folder", converted to WAV with "Delete source files" checked, and the program ended with
# "Exit". The WAV must stand under the same bytes and the source must be gone.
set -uo pipefail
program=$1
for tool in Xvfb xdotool lame sox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
inner=$(mktemp)
trap 'rm -rf "$work" "$inner"' EXIT
mkdir "$work/in" "$work/out"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 1 sine 440 2>/dev/null
lame --quiet -b 128 "$work/tone.wav" "$work/in/caf"$'\xe9'".mp3" || exit 1

cat >"$inner" <<'INNER'
set -u
program=$1 work=$2
"$program" &
pid=$!
# On failure: what stands in the folders and which windows are open (a message box names
# itself "Tembrel").
fail() {
  echo "FAIL: $*"
  find "$work" -mindepth 1
  for w in $(xdotool search --onlyvisible --name .); do
    echo "window \"$(xdotool getwindowname "$w")\" $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
  done
  kill -9 "$pid" 2>/dev/null
  exit 1
}
main=$(xdotool search --sync --onlyvisible --name '^Tembrel v1\.3 Reloaded$' | head -n 1)
[[ -n "$main" ]] || fail "the main window did not appear"
# Client-area points of the controls: "<Add Folder" at 288,104 (89 x 25), the output folder
# field at 8,208 (273 x 21), "Delete source files" at 8,168, "Convert" at 8,336 (225 x 25),
# "Exit" at 312,336 (65 x 25). The first mode, MP3 to WAV, is checked at the start.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }

wav="$work/out/caf"$'\xe9'".wav"
source="$work/in/caf"$'\xe9'".mp3"

# Chooses the input folder with "<Add Folder": the chooser's name field has the focus, and a
# whole path there is the choice. Its completer may take a Return for itself, so Return is
# pressed until the chooser is gone.
add_folder() {
  local chooser closed=
  click 332 116
  chooser=$(xdotool search --sync --onlyvisible --name '^Choose Directory$' | head -n 1)
  [[ -n "$chooser" ]] || fail "the folder chooser did not appear"
  xdotool windowfocus --sync "$chooser"
  sleep 0.5
  xdotool type --delay 20 "$work/in"
  for _ in $(seq 5); do
    xdotool key --window "$chooser" Return
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name '^Choose Directory$' >/dev/null || { closed=1; break; }
      sleep 0.1
    done
    [[ -n $closed ]] && break
  done
  [[ -n $closed ]] || fail "the folder chooser did not take the folder"
}

# Types the output folder into its field, replacing what is there. With no window manager,
# the main window gets the keyboard back only when told to.
set_output_folder() {
  xdotool windowfocus --sync "$main"
  sleep 0.5
  click 140 218
  xdotool key ctrl+a
  xdotool type --delay 20 "$work/out"
}

# Presses "Convert" and waits for the WAV and the source's deletion; answers a message box
# (a keystroke lost on a loaded X server leaves a field empty) and reports failure then.
convert() {
  local box
  click 120 348
  for _ in $(seq 75); do
    [[ -s "$wav" && ! -e "$source" ]] && return 0
    box=$(xdotool search --onlyvisible --name '^Tembrel$' | head -n 1)
    if [[ -n "$box" ]]; then
      echo "a message box came up; answering it and trying again"
      xdotool windowfocus --sync "$box"
      xdotool key --window "$box" Return
      sleep 0.5
      return 1
    fi
    sleep 0.2
  done
  return 1
}

# Keystrokes sent through a busy X server are now and then lost: the driving is retried,
# the checks on the files are not.
click 14 176
for attempt in 1 2 3; do
  add_folder
  set_output_folder
  convert && break
  [[ -e "$source" ]] || break
  echo "attempt $attempt converted nothing"
done

[[ -s "$wav" ]] || fail "no WAV under the source's bytes: $(ls "$work/out")"
[[ ! -e "$source" ]] || fail "the source was not deleted"
[[ $(ls "$work/out" | wc -l) -eq 1 ]] || fail "other files in the output folder: $(ls -a "$work/out")"

click 344 348
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running after Exit"
wait "$pid"
code=$?
echo "converted and deleted; exit code $code"
exit "$code"
INNER
timeout 150 "$(dirname "$0")/own_display.sh" 1024x768x24 bash "$inner" "$program" "$work"
