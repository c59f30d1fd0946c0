#!/usr/bin/env bash
# The segment joins on real music (music-slices.sh): for each 4-minute slice and preset, what the
# joins did (the joins counter, built from this tree), the codec's wall time on CORES against
# lame's on the same cores (one pair per round, interleaved.py), and with CALLGRIND set the
# instructions of `codec --threads 1` against lame's (valgrind --tool=callgrind). Not a test.
#
#   bench/codec/music.sh [CACHE]
#
# CODEC=path (default build/bin/codec); CORES=list for taskset (default 0-6: 7 cores);
# PRESETS="0 2 7 9" (-q, at -b 128); ROUNDS=n (default 1); SLICES="slice-020 ..." to take only
# those; CALLGRIND="slice-020:7 slice-040:2 ..." the (slice, quality) pairs to count
# instructions of, each pair on its own core of CALLGRIND_CORES (default 8-12) at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
codec=${CODEC:-$root/build/bin/codec}
cores=${CORES:-0-6}
presets=${PRESETS:-0 2 7 9}
rounds=${ROUNDS:-1}
out=$root/bench/out/codec/music
mkdir -p "$out"
for tool in lame taskset cmake /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "music.sh: $tool is missing" >&2; exit 1; }
done
[[ -x "$codec" ]] || { echo "music.sh: no codec at $codec; build first" >&2; exit 1; }

mapfile -t all_slices < <("$here/music-slices.sh" "$@")
slices=("${all_slices[@]}")
if [[ -n ${SLICES:-} ]]; then
  wanted=()
  for s in "${slices[@]}"; do
    for name in $SLICES; do
      if [[ $(basename "$s" .wav) == "$name" ]]; then wanted+=("$s"); fi
    done
  done
  slices=("${wanted[@]}")
fi

# The joins counter, built in the benchmarks' one tree as the other benchmarks are.
build=${BUILD:-$here/../../build-bench}
cmake -S "$here/../.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEMBREL_TESTS=OFF -DTEMBREL_BENCH=ON \
  >/dev/null
cmake --build "$build" -j 4 --target joins >/dev/null

report=$out/report-$(date -u +%Y%m%d-%H%M%S).txt
: > "$report"
say() { echo "$*" | tee -a "$report"; }
say "real-music joins, $(date -u '+%Y-%m-%d %H:%M UTC'), codec $codec, taskset -c $cores, rounds: $rounds"
say "slice quality joins fallbacks moves merges writer-frames codec-s lame-s ratio"
for slice in "${slices[@]}"; do
  name=$(basename "$slice" .wav)
  for q in $presets; do
    joins=$("$build/bench/joins" "$slice" "$q" 128 4 "$out/joins.mp3")
    /usr/bin/python3 "$here/interleaved.py" "$rounds" "$out/$name-q$q.json" \
      codec "taskset -c $cores $codec -q $q -b 128 $slice $out/c.mp3" \
      lame "taskset -c $cores lame --quiet -q $q -b 128 $slice $out/l.mp3" >/dev/null
    times=$(/usr/bin/python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))["medians"]
c, l = m["codec"], m["lame"]
print("%.2f %.2f %.3f" % (c, l, c / l))' "$out/$name-q$q.json")
    say "$name -q $q $(echo "$joins" | awk '{print $2, $4, $6, $8, $10}') $times"
  done
done

if [[ -n ${CALLGRIND:-} ]]; then
  command -v valgrind >/dev/null || { echo "music.sh: valgrind is missing" >&2; exit 1; }
  say "instructions on one thread (callgrind), codec --threads 1 against lame:"
  read -r -a pairs <<< "$CALLGRIND"
  IFS=, read -r -a spare <<< "$(/usr/bin/python3 -c 'import sys
out = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    out += range(int(a), int(b or a) + 1)
print(",".join(map(str, out)))' "${CALLGRIND_CORES:-8-12}")"
  count() {  # core name command...
    local core=$1 name=$2; shift 2
    taskset -c "$core" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 \
      | awk -v n="$name" '/Collected/ { print n, $NF }'
  }
  i=0
  for pair in "${pairs[@]}"; do
    slice_name=${pair%%:*} q=${pair##*:}
    slice=$(printf '%s\n' "${all_slices[@]}" | grep -m1 "/$slice_name.wav")
    core=${spare[$((i % ${#spare[@]}))]}
    ( count "$core" "$slice_name -q $q codec" "$codec" --threads 1 -q "$q" -b 128 "$slice" "$out/cg-$i.mp3"
      count "$core" "$slice_name -q $q lame" lame --quiet -q "$q" -b 128 "$slice" "$out/cgl-$i.mp3" ) \
      > "$out/callgrind-$i.txt" &
    i=$((i + 1))
    if (( i % ${#spare[@]} == 0 )); then wait; fi
  done
  wait
  cat "$out"/callgrind-*.txt | /usr/bin/python3 -c 'import sys
counts = {}
for line in sys.stdin:
    *name, tool, n = line.split()
    counts.setdefault(" ".join(name), {})[tool] = int(n.replace(",", ""))
for name, c in sorted(counts.items()):
    ours, lame = c.get("codec", 0), c.get("lame", 0)
    print("  %s: codec %.2f G, lame %.2f G, ratio %.3f" % (name, ours / 1e9, lame / 1e9,
                                                        ours / max(lame, 1)))' | tee -a "$report"
  rm -f "$out"/callgrind-*.txt "$out"/cg-*.mp3 "$out"/cgl-*.mp3
fi
say "report: $report"
