#!/usr/bin/env bash
# The cost of tags with very many frames that the codec does not carry: an MP3 whose ID3v2 tag
# holds 100,000 TXXX frames (or COMM frames of distinct descriptions) beside a title, decoded,
# and a WAV with that tag in its id3 chunk, encoded. Seconds and peak memory from
# /usr/bin/time -v, and the title that must still arrive. Not a test.
#
#   bench/codec/many_frames.sh [frames]        (default 100000)
#
# CODEC=path overrides the codec (default: build/bin/codec).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
codec=${CODEC:-$root/build/bin/codec}
frames=${1:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 "$work/tone.wav" synth 1 sine 440
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3"
python3 - "$work" "$frames" <<'PY'
import struct, sys
work, count = sys.argv[1], int(sys.argv[2])
def safe(n): return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def frame(fid, body): return fid + safe(len(body)) + b'\0\0' + body
def tag(frames): return b'ID3\x04\0\0' + safe(len(frames)) + frames
mp3 = open(f'{work}/tone.mp3', 'rb').read()
wav = open(f'{work}/tone.wav', 'rb').read()
for name, body in (('txxx', lambda i: frame(b'TXXX', b'\x03desc%d\x00value' % i)),
                   ('comm', lambda i: frame(b'COMM', b'\x03engnote%d\x00text' % i))):
    t = tag(frame(b'TIT2', b'\x03Crowded') + b''.join(body(i) for i in range(count)))
    open(f'{work}/{name}.mp3', 'wb').write(t + mp3)
    riff = wav + b'id3 ' + struct.pack('<I', len(t)) + t + bytes(len(t) % 2)
    open(f'{work}/{name}.wav', 'wb').write(riff[:4] + struct.pack('<I', len(riff) - 8) + riff[8:])
PY
measure() {
  /usr/bin/time -v "$@" 2>"$work/time" >/dev/null
  awk -F': ' '/Elapsed/ {t = $2} /Maximum resident/ {m = $2} END {printf "%s, %d MB", t, m / 1024}' "$work/time"
}
for kind in txxx comm; do
  echo "$frames $kind frames, decode: $(measure "$codec" --decode "$work/$kind.mp3" "$work/out.wav")," \
    "title $(python3 -c "import sys; b = open(sys.argv[1], 'rb').read(); i = b.find(b'INAM'); print(b[i + 8:b.index(b'\0', i + 8)].decode())" "$work/out.wav")"
  echo "$frames $kind frames in a WAV's id3 chunk, encode: $(measure "$codec" -q 7 -b 128 "$work/$kind.wav" "$work/out.mp3")," \
    "title $(ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$work/out.mp3")"
done
