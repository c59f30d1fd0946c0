#!/usr/bin/env bash
# Bounded libFuzzer runs over the codec's two input paths (MP3 decoding; WAV reading and
# encoding), its tag reading alone and the sizes of WAVs past 4 GiB (a header, a hole and a
# tail in a sparse file), from a small seed corpus of real files generated here. Needs clang.
#
#   bench/fuzz.sh [seconds per target] [decode|encode|tags|wav_size ...]  (default 60, all four)
#
# Several targets given on separate calls may run at once: each keeps its own log and corpus.
# FORK=n runs n fuzzing processes per target (default 1). BUILD=dir overrides the fuzz build
# tree (default build-fuzz). Findings land in
# bench/out/fuzz/<target>/ as crash-* files; the summary gives executions and crashes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(decode encode tags wav_size)
build=${BUILD:-$root/build-fuzz}
work=$root/bench/out/fuzz
mkdir -p "$work"
"$root/scripts/install-deps" --bench

# Built every time (incrementally), so that the targets are those of the sources as they are.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTEMBREL_FUZZ=ON -DTEMBREL_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "${JOBS:-2}" --target fuzz_decode fuzz_encode fuzz_tags fuzz_wav_size >/dev/null

# Seeds: short WAVs in each sample format and container, and MP3s of several kinds.
seeds_wav=$work/seeds-wav
seeds_mp3=$work/seeds-mp3
if [[ ! -d "$seeds_mp3" ]]; then
  mkdir -p "$seeds_wav" "$seeds_mp3"
  tone() { ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.2:sample_rate=$1" -ac "$2" "${@:3}"; }
  tone 44100 2 -c:a pcm_s16le "$seeds_wav/s16.wav"
  tone 8000 1 -c:a pcm_u8 "$seeds_wav/u8.wav"
  tone 22050 2 -c:a pcm_s24le "$seeds_wav/s24.wav"
  tone 48000 1 -c:a pcm_s32le "$seeds_wav/s32.wav"
  tone 44100 2 -c:a pcm_f32le "$seeds_wav/f32.wav"
  tone 96000 2 -c:a pcm_f64le "$seeds_wav/f64.wav"
  tone 44100 6 -c:a pcm_s16le "$seeds_wav/six.wav"
  tone 44100 2 -c:a pcm_s16le -rf64 always "$seeds_wav/rf64.wav"
  tone 44100 2 -c:a pcm_s16le -f w64 "$seeds_wav/w64.wav"
  tone 44100 2 -c:a pcm_s16le -metadata title=Seed -metadata artist=Fuzz "$seeds_wav/tags.wav"
  lame --quiet -b 128 --tt Seed --ta Fuzz --tn 3 "$seeds_wav/s16.wav" "$seeds_mp3/tagged.mp3"
  lame --quiet -b 32 "$seeds_wav/u8.wav" "$seeds_mp3/mpeg25.mp3"
  lame --quiet -V 5 "$seeds_wav/s24.wav" "$seeds_mp3/mpeg2-vbr.mp3"
  lame --quiet -b 64 -t --id3v1-only --tt Old "$seeds_wav/s32.wav" "$seeds_mp3/noinfo-v1.mp3"
  ffmpeg -loglevel error -y -i "$seeds_wav/s16.wav" -c:a mp2 -f mp2 "$seeds_mp3/layer2.mp3"
  # The other containers the encoder reads, a WAV of a compressed subtype, and a stream whose
  # rate and channels change in the middle.
  tone 22050 1 -c:a pcm_s16be -f aiff "$seeds_wav/aiff.wav"
  tone 22050 2 -c:a flac -f flac "$seeds_wav/flac.wav"
  tone 8000 1 -c:a pcm_s16le -f caf "$seeds_wav/caf.wav"
  tone 8000 1 -c:a adpcm_ima_wav "$seeds_wav/ima.wav"
  cat "$seeds_mp3/mpeg2-vbr.mp3" "$seeds_mp3/tagged.mp3" > "$seeds_mp3/joined.mp3"
  # A partial download (the rest zeros) and a stream of a few frames cut in the next one.
  { head -c 4000 "$seeds_mp3/tagged.mp3"; head -c 8000 /dev/zero; } > "$seeds_mp3/zeros.mp3"
  head -c 1400 "$seeds_mp3/noinfo-v1.mp3" > "$seeds_mp3/short.mp3"
  # Each seed set also gets a file of the other kind, as a user may rename them.
  cp "$seeds_mp3/tagged.mp3" "$seeds_wav/"
  cp "$seeds_wav/s16.wav" "$seeds_mp3/"
  # The encode target takes its settings from the first byte.
  for f in "$seeds_wav"/*; do { printf '\x22'; cat "$f"; } > "$f.seed" && mv "$f.seed" "$f"; done
fi

# Tags: the MP3 and WAV seeds, and the layouts that only a tag parser reaches, laid out by
# their published formats: a compressed and an unsynchronised ID3v2.4 frame, ID3v2.2, two
# ID3v2 tags in a row, APEv2 and ID3v1.1 after the audio, a WAV's id3 chunk, an ID3v2.3
# extended header, and an appended ID3v2.4 tag with a footer and an empty frame.
seeds_tags=$work/seeds-tags
if [[ ! -d "$seeds_tags" ]]; then
  mkdir -p "$seeds_tags"
  cp "$seeds_mp3"/* "$seeds_tags/"
  for f in "$seeds_wav"/*; do tail -c +2 "$f" > "$seeds_tags/$(basename "$f")"; done
  python3 - "$seeds_tags" "$seeds_mp3/mpeg25.mp3" "$seeds_tags/s16.wav" <<'PY'
import struct, sys, zlib
out, mp3, wav = sys.argv[1], open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
def safe(n): return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def frame(fid, body, flags=0): return fid + safe(len(body)) + bytes([0, flags]) + body
def tag(version, frames): return b'ID3' + bytes([version, 0, 0]) + safe(len(frames)) + frames
title = b'\x03Packed Title'
packed = frame(b'TIT2', safe(len(title)) + zlib.compress(title), 0x09)
unsync = frame(b'TALB', b'\x00\xff\x00\xe0', 0x02)
v24 = tag(4, packed + unsync + frame(b'TPE1', b'\x03Artist') + frame(b'TDRC', b'\x032003-05-01'))
v22 = b'ID3\x02\x00\x00' + safe(14) + b'TT2\x00\x00\x08\x00Old One'
items = struct.pack('<II', 5, 0) + b'Title\x00Title'
ape = items + b'APETAGEX' + struct.pack('<IIII', 2000, len(items) + 32, 1, 0) + bytes(8)
v1 = b'TAGtitle'.ljust(125, b'\x00') + b'\x00\x07\x11'
# ID3v2.3 with an extended header, ID3v2.4 with a footer, a frame of size 0.
def frame23(fid, body): return fid + struct.pack('>I', len(body)) + b'\0\0' + body
ext = struct.pack('>IHI', 6, 0, 0) + frame23(b'TIT2', b'\0Title') + frame23(b'TPE1', b'\0Artist')
v23ext = b'ID3\x03\x00\x40' + safe(len(ext)) + ext
body = frame(b'TIT2', b'\x03Title') + frame(b'TXXX', b'') + frame(b'TPE1', b'\x03Art')
v24foot = b'ID3\x04\x00\x10' + safe(len(body)) + body + b'3DI\x04\x00\x10' + safe(len(body))
files = {'v24.mp3': v24 + mp3, 'v22.mp3': v22 + mp3, 'two.mp3': v24 + v22 + mp3,
         'ape-v1.mp3': mp3 + ape + v1, 'v23ext.mp3': v23ext + mp3, 'v24foot.mp3': mp3 + v24foot}
riff = wav + b'id3 ' + struct.pack('<I', len(v24)) + v24 + bytes(len(v24) % 2)
files['chunk.wav'] = riff[:4] + struct.pack('<I', len(riff) - 8) + riff[8:]
for name, data in files.items():
    open(f'{out}/{name}', 'wb').write(data)
PY
fi

# WAV sizes: headers of the kinds whose sizes say too little (unknown, zero, sox's, wrapped),
# each with a hole that takes its data past 2 or 4 GiB.
seeds_size=$work/seeds-wav-size
if [[ ! -d "$seeds_size" ]]; then
  mkdir -p "$seeds_size"
  python3 - "$seeds_size" <<'PY'
import struct, sys
out = sys.argv[1]
def wav(riff, data, tag=1, channels=2, align=4, bits=16, extra=b''):
    fmt = struct.pack('<HHIIHH', tag, channels, 44100, 44100 * align, align, bits) + extra
    return b'RIFF' + struct.pack('<I', riff) + b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt \
        + b'data' + struct.pack('<I', data)
def seed(name, head, hole, tail=b'\x01\x02\x03\x04'):
    # The target puts the first half of what follows the hole's size before the hole.
    body = head + tail.rjust(len(head), b'\0')
    open(f'{out}/{name}', 'wb').write(struct.pack('<I', hole // 2) + body)
seed('ones', wav(0xFFFFFFFF, 0xFFFFFFFF), 1 << 32)
seed('zero', wav(0, 0), 1 << 32)
seed('sox', wav(0x7FFFF000 + 36, 0x7FFFF000), 1 << 31)
seed('wrapped', wav(4036, 4000), 1 << 32)
seed('float', wav(4036, 4000, tag=3, align=8, bits=32), 1 << 32)
seed('ima', wav(10280, 10240, tag=0x11, channels=1, align=256, bits=4, extra=struct.pack('<HH', 2, 505)), 1 << 32)
PY
fi

summary=$work/summary.txt
for target in "${targets[@]}"; do
  seeds=$seeds_mp3; [[ $target == encode ]] && seeds=$seeds_wav
  [[ $target == tags ]] && seeds=$seeds_tags
  [[ $target == wav_size ]] && seeds=$seeds_size
  corpus=$work/corpus-$target
  findings=$work/$target
  mkdir -p "$corpus" "$findings"
  log=$work/$target.log
  # Warnings on stderr would flood the log; -close_fd_mask=2 silences the target's stderr only.
  # Fork mode goes on after a timeout (libsndfile 1.2.0 loops for ever on some RF64 headers,
  # which the codec itself cuts short) and still saves each finding.
  set +e
  "$build/bin/fuzz_$target" -fork="${FORK:-1}" -ignore_timeouts=1 -max_total_time="$seconds" \
    -max_len=262144 -rss_limit_mb=2048 -timeout=20 -close_fd_mask=2 \
    -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [[ -z "$execs" ]] && execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  crashes=$(find "$findings" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  echo "fuzz_$target: ${seconds} s, ${execs:-?} executions, exit $rc, $crashes findings, corpus $(ls "$corpus" | wc -l) files" | tee -a "$summary"
done
