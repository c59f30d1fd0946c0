#!/usr/bin/env bash
# Real music for the segment joins: a game's soundtrack from Debian (extremetuxracer-data), its
# ten .ogg in name order resampled by sox to 44.1 kHz 16-bit stereo, concatenated, and cut into
# 4-minute slices that start every STEP seconds. The package and the slices stay in a cache
# folder outside the tree; nothing of them is committed. Not a test.
#
#   bench/codec/music-slices.sh [CACHE]    prints the slices' paths, one a line
#
# CACHE defaults to ${XDG_CACHE_HOME:-~/.cache}/tembrel-bench; STEP=n (default 30), LENGTH=n
# (default 240) in seconds.
set -euo pipefail
cache=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/tembrel-bench}
step=${STEP:-30}
length=${LENGTH:-240}
for tool in apt-get dpkg-deb sox soxi; do
  command -v "$tool" >/dev/null || { echo "music-slices.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$cache/deb" "$cache/slices-$length-$step"
whole=$cache/soundtrack.wav

if [[ ! -s "$whole" ]]; then
  if ! ls "$cache"/deb/extremetuxracer-data_*.deb >/dev/null 2>&1; then
    (cd "$cache/deb" && apt-get download extremetuxracer-data >&2)
  fi
  rm -rf "$cache/unpacked"
  dpkg-deb -x "$(ls "$cache"/deb/extremetuxracer-data_*.deb | head -n 1)" "$cache/unpacked"
  parts=()
  while IFS= read -r ogg; do
    part=$cache/part-${#parts[@]}.wav
    # -R: the same dither every run, so that the slices are the same bytes each time.
    sox -R "$ogg" -r 44100 -b 16 -c 2 "$part"
    parts+=("$part")
  done < <(find "$cache/unpacked" -name '*.ogg' | LC_ALL=C sort)
  [[ ${#parts[@]} -gt 0 ]] || { echo "music-slices.sh: no .ogg in the package" >&2; exit 1; }
  sox "${parts[@]}" "$whole.part.wav"
  mv "$whole.part.wav" "$whole"
  rm -f "${parts[@]}"
fi

total=$(soxi -s "$whole")
rate=44100
for ((start = 0; (start + length) * rate <= total; start += step)); do
  slice=$cache/slices-$length-$step/slice-$(printf '%03d' "$start").wav
  [[ -s "$slice" ]] || sox "$whole" "$slice" trim "$start" "$length"
  echo "$slice"
done
