#!/usr/bin/env bash
# The real program with a screen reader's view of it: a private X server, D-Bus session and
# AT-SPI bus (with its registry) under a fresh home, and screen_reader.py listening and acting
# as a reader does. An MP3 is listed with "<Add Folder" and converted.
set -uo pipefail
program=$1
here=$(dirname "$0")
for tool in Xvfb dbus-run-session gdbus lame sox /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "SKIP: python3-gi with gir1.2-atspi-2.0 is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 1 sine 440 2>/dev/null
lame --quiet -b 128 "$work/tone.wav" "$work/in/tone.mp3" || exit 1

HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
  timeout 240 "$here/own_display.sh" 1024x768x24 \
  dbus-run-session -- /usr/bin/python3 "$here/screen_reader.py" "$program" "$work" 2>&1 |
  grep -v -e '^dbus-daemon\[' -e 'Failed to set fd limit'
exit "${PIPESTATUS[0]}"
