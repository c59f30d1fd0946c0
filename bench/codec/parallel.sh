#!/usr/bin/env bash
# The segment-parallel encoder: time against lame and against itself on one thread (hyperfine,
# pinned with taskset), peak memory (/usr/bin/time -v), identical output at several thread
# counts with the exact decoded length, and quality against lame's own encode (quality.py) on
# tones, sweeps, noise and transients at the segment boundaries. Not a test.
#
#   bench/codec/parallel.sh [--quick]     --quick: timing at -q 2 only, 44.1 kHz stereo
#
# CODEC=path (default build/bin/codec); BASELINE=path, a codec built without segments, for the
# one-core comparison; CORES=list for taskset (default 0-7); ONE_CORE=n (default 8); RUNS=n;
# SECONDS_LONG=n, the length of the timed inputs (default 1200: 20 minutes); SEGMENT_FRAMES=n,
# the codec's segment length in frames, where quality.py looks for joins (default 3072).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
codec=${CODEC:-$root/build/bin/codec}
baseline=${BASELINE:-}
cores=${CORES:-0-7}
one_core=${ONE_CORE:-8}
runs=${RUNS:-3}
long=${SECONDS_LONG:-1200}
segment=${SEGMENT_FRAMES:-3072}
inputs=$root/bench/inputs
out=$root/bench/out/codec
mkdir -p "$inputs" "$out"
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

for tool in hyperfine lame mpg123 ffmpeg sox taskset /usr/bin/time /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "parallel.sh: $tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done
[[ -x "$codec" ]] || { echo "parallel.sh: no codec at $codec; build first" >&2; exit 1; }

# The same music-like generator as run.sh: stepping notes, sweeps and a little noise.
make_music() {  # seconds rate channels file
  [[ -s "$4" ]] && return
  echo "generating $4" >&2
  local exprs="0.3*sin(2*PI*t*220*pow(2,floor(mod(t*4\,24))/12))+0.2*sin(2*PI*(100*mod(t\,7)+700*mod(t\,7)*mod(t\,7)))+0.05*(2*random(0)-1)"
  [[ $3 -eq 2 ]] && exprs="$exprs|0.3*sin(2*PI*t*330*pow(2,floor(mod(t*3\,19))/12))+0.15*sin(2*PI*(3000*mod(t\,5)-250*mod(t\,5)*mod(t\,5)))+0.05*(2*random(1)-1)"
  ffmpeg -loglevel error -y -f lavfi -i "aevalsrc=exprs='$exprs':s=$2:d=$1" -c:a pcm_s16le -f wav "$4.part"
  mv "$4.part" "$4"
}

report=$out/parallel.txt
: > "$report"
say() { echo "$*" | tee -a "$report"; }
say "segment-parallel encoder, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, taskset -c $cores, runs: $runs"

ratios() {  # json: each command's median and its ratio to the first one's
  /usr/bin/python3 - "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
first = r[0]["median"]
for c in r:
    print(f"  {c['command']}: median {c['median']:.3f} s, ratio to the first {c['median'] / first:.3f}")
PY
}

time_set() {  # name wav quality
  local json=$out/parallel-$1-q$3.json
  hyperfine --runs "$runs" --warmup 0 --export-json "$json" \
    -n "codec, $cores" "taskset -c $cores $codec -q $3 -b 128 $2 $out/p.mp3" \
    -n "lame, $cores" "taskset -c $cores lame --quiet -q $3 -b 128 $2 $out/l.mp3" \
    -n "codec --threads 1, $cores" "taskset -c $cores $codec --threads 1 -q $3 -b 128 $2 $out/p1.mp3" \
    >/dev/null
  say "$1 -q $3 -b 128:"
  ratios "$json" | tee -a "$report"
}

one_core_set() {  # name wav quality
  [[ -n "$baseline" ]] || return 0
  local json=$out/parallel-$1-q$3-one.json
  hyperfine --runs "$runs" --warmup 0 --export-json "$json" \
    -n "codec --threads 1, core $one_core" "taskset -c $one_core $codec --threads 1 -q $3 -b 128 $2 $out/p1.mp3" \
    -n "baseline, core $one_core" "taskset -c $one_core $baseline -q $3 -b 128 $2 $out/b.mp3" \
    >/dev/null
  say "$1 -q $3 -b 128, one core:"
  ratios "$json" | tee -a "$report"
}

make_music "$long" 44100 2 "$inputs/long-44k-stereo.wav"
time_set "44.1 kHz stereo" "$inputs/long-44k-stereo.wav" 2
one_core_set "44.1 kHz stereo" "$inputs/long-44k-stereo.wav" 2
if [[ $quick -eq 0 ]]; then
  make_music "$long" 48000 2 "$inputs/long-48k-stereo.wav"
  make_music "$long" 44100 1 "$inputs/long-44k-mono.wav"
  for q in 0 7; do
    time_set "44.1 kHz stereo" "$inputs/long-44k-stereo.wav" $q
    one_core_set "44.1 kHz stereo" "$inputs/long-44k-stereo.wav" $q
  done
  time_set "48 kHz stereo" "$inputs/long-48k-stereo.wav" 2
  time_set "44.1 kHz mono" "$inputs/long-44k-mono.wav" 2
fi

say "peak RSS (/usr/bin/time -v), -q 2 -b 128:"
peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { printf "%.1f MiB", $6 / 1024 }'
}
make_music 3600 44100 2 "$inputs/sixty-44k-stereo.wav"
for threads in 1 8 $(nproc); do
  say "  $((long / 60)) min, --threads $threads: $(peak "$codec" --threads "$threads" -q 2 -b 128 "$inputs/long-44k-stereo.wav" "$out/p.mp3")"
done
say "  60 min, --threads $(nproc): $(peak "$codec" --threads "$(nproc)" -q 2 -b 128 "$inputs/sixty-44k-stereo.wav" "$out/p.mp3")"

say "identical output and exact length, $((long / 60)) min 44.1 kHz stereo -q 7:"
"$codec" --threads 1 -q 7 -b 128 "$inputs/long-44k-stereo.wav" "$out/t1.mp3"
for threads in 2 3 8; do
  "$codec" --threads $threads -q 7 -b 128 "$inputs/long-44k-stereo.wav" "$out/tn.mp3"
  cmp -s "$out/t1.mp3" "$out/tn.mp3" && say "  --threads $threads: identical to --threads 1" || say "  --threads $threads: DIFFERENT"
done
warnings=$(mpg123 -q -w "$out/t1.wav" "$out/t1.mp3" 2>&1 || true)
say "  mpg123 -w: $(soxi -s "$out/t1.wav") samples of $(soxi -s "$inputs/long-44k-stereo.wav"), warnings: ${warnings:-none}"

# Signals long enough for five joins (six segments), that stress the joins.
say "quality against lame at the same settings (quality.py):"
sig=$out/signals
mkdir -p "$sig"
signal=$(( (segment * 1152 * 6 - segment * 1152 / 2) / 44100 ))
sox -n -r 44100 -c 2 -b 16 "$sig/tones.wav" synth "$signal" sine 440 sine 1250 gain -3
sox -n -r 44100 -c 2 -b 16 "$sig/sweeps.wav" synth 10 sine 50-15000 sine 15000-50 gain -3 repeat $(( signal / 10 - 1 ))
# The same noise every run (-R seeds sox's generator), so that runs compare.
sox -R -n -r 44100 -c 2 -b 16 "$sig/noise.wav" synth "$signal" pinknoise gain -6
/usr/bin/python3 - "$sig/transients.wav" "$segment" "$signal" <<'PY'
import sys, wave
import numpy as np
# Quiet tones with a loud burst at every segment boundary, starting just before it, where one
# segment ends and the next begins, and the same burst half way between, to compare with.
rate, seconds = 44100, int(sys.argv[3])
t = np.arange(rate * seconds) / rate
x = 0.05 * np.sin(2 * np.pi * 330 * t)
period = int(sys.argv[2]) * 1152
rng = np.random.default_rng(1)
for start in range(period // 2 - 300, len(x), period // 2):
    n = min(3000, len(x) - start)
    x[start:start + n] += 0.8 * np.exp(-np.arange(n) / 400) * rng.uniform(-1, 1, n)
pcm = (np.clip(np.stack([x, x[::-1]], axis=1), -1, 1) * 32767).astype("<i2")
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(pcm.tobytes())
PY
for name in tones sweeps noise transients; do
  for q in 2 7; do
    "$codec" -q $q -b 128 "$sig/$name.wav" "$sig/$name.mp3"
    lame --quiet -q $q -b 128 "$sig/$name.wav" "$sig/$name-lame.mp3"
    say "  $name, -q $q:"
    "$here/quality.py" --segment-frames "$segment" "$sig/$name.wav" "$sig/$name.mp3" "$sig/$name-lame.mp3" | sed 's/^/    /' | tee -a "$report" || true
  done
done
for name in long-44k-stereo; do
  "$codec" -q 2 -b 128 "$inputs/$name.wav" "$out/q.mp3"
  lame --quiet -q 2 -b 128 "$inputs/$name.wav" "$out/q-lame.mp3"
  say "  music, $((long / 60)) min, -q 2:"
  "$here/quality.py" --segment-frames "$segment" "$inputs/$name.wav" "$out/q.mp3" "$out/q-lame.mp3" | sed 's/^/    /' | tee -a "$report" || true
done
say "report: $report"
