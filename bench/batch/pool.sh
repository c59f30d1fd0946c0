#!/usr/bin/env bash
# The batches that show how the window shares the cores among its codecs, each timed with work
# ahead against one at a time (the pauses and each encode alone, on the same cores), round after
# round, the order reversed every other round; medians and their ratio. Not a test.
#
#   bench/batch/pool.sh [ROUNDS]        (default 3; builds build-bench/ as run.sh does)
#   BENCH=DIR bench/batch/pool.sh ...   the batch_bench and codec of DIR instead (another build)
#   BATCHES="mixed twice" ...           only those (default: all four)
#
# mixed:  a 10-minute WAV, then ten 5-second WAVs, on 3 cores (CPUS_FEW, default 0-2)
# twice:  two 10-minute WAVs, on the same 3 cores
# twelve: twelve 4-minute WAVs on 8 cores (CPUS_MANY, default 0-7): its floor is the 18 s of
#         pauses
# bad:    thirteen 5-second WAVs, the seventh a text file named .wav: how many codec runs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
rounds=${1:-3}
few=${CPUS_FEW:-0-2}
many=${CPUS_MANY:-0-7}
"$root/scripts/install-deps" --bench
build=${BUILD:-$root/build-bench}
inputs=${INPUTS:-$root/bench/inputs/pool}
if [[ -n ${BENCH:-} ]]; then
  bench=$(cd "$BENCH" && pwd)
else
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEMBREL_TESTS=OFF -DTEMBREL_BENCH=ON \
    >/dev/null
  cmake --build "$build" --target batch_bench codec -j "${JOBS:-$(nproc)}" >/dev/null
  # The window finds its codec in its own folder.
  bench=$build/bench
  cp "$build/bin/codec" "$bench/codec"
fi

wav() {  # PATH SECONDS KIND
  [[ -s $1 ]] && return
  case $3 in
    notes) sox -n -r 44100 -c 2 -b 16 "$1" synth "$2" pluck 220 pluck 330 gain -6 ;;
    sweep) sox -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine 40-16000 gain -6 ;;
    noise) sox -R -n -r 44100 -c 2 -b 16 "$1" synth "$2" pinknoise gain -10 ;;
  esac
}
mkdir -p "$inputs"/{mixed,twice,twelve,bad}
wav "$inputs/mixed/a-long.wav" 600 notes
for i in $(seq -w 1 10); do wav "$inputs/mixed/b-short$i.wav" 5 sweep; done
wav "$inputs/twice/a.wav" 600 notes
wav "$inputs/twice/b.wav" 600 noise
for i in $(seq -w 1 12); do
  kinds=(notes sweep noise)
  wav "$inputs/twelve/track$i.wav" 240 "${kinds[$((10#$i % 3))]}"
done
for i in $(seq -w 1 13); do
  if [[ $i == 07 ]]; then
    echo "not audio at all" >"$inputs/bad/track$i.wav"
  else
    wav "$inputs/bad/track$i.wav" 5 sweep
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median seconds of each way, and their ratio.
timed() {  # NAME CPUS FOLDER
  local name=$1 cpus=$2 folder=$3
  for round in $(seq 1 "$rounds"); do
    local order="ahead one-at-a-time"
    ((round % 2 == 0)) && order="one-at-a-time ahead"
    for how in $order; do
      rm -rf "$work/out" && mkdir "$work/out"
      taskset -c "$cpus" "$bench/batch_bench" 2 "$folder" "$work/out" "$how" |
        sed -n 's/^seconds=\([0-9.]*\).*/\1/p' >>"$work/$name-$how"
    done
  done
  python3 - "$name" "$cpus" "$work/$name-ahead" "$work/$name-one-at-a-time" <<'PY'
import statistics, sys
name, cpus, ahead, one = sys.argv[1:]
a = [float(x) for x in open(ahead)]
o = [float(x) for x in open(one)]
ma, mo = statistics.median(a), statistics.median(o)
print(f"{name} (cores {cpus}, {len(a)} rounds): work ahead {ma:.2f} s ({min(a):.2f}..{max(a):.2f}),"
      f" one at a time {mo:.2f} s ({min(o):.2f}..{max(o):.2f}), ratio {ma / mo:.3f}")
PY
}

batches=" ${BATCHES:-mixed twice twelve bad} "
[[ $batches == *" mixed "* ]] && timed mixed "$few" "$inputs/mixed"
[[ $batches == *" twice "* ]] && timed twice "$few" "$inputs/twice"
[[ $batches == *" twelve "* ]] && timed twelve "$many" "$inputs/twelve"
[[ $batches == *" bad "* ]] || exit 0

# Every codec run of the window goes through a stand-in that counts it.
counted=$work/counted
mkdir -p "$counted"
cp "$bench/batch_bench" "$counted/"
cp "$bench/codec" "$counted/codec.real"
cat >"$counted/codec" <<SH
#!/bin/sh
echo run >>"$work/runs"
exec "$counted/codec.real" "\$@"
SH
chmod +x "$counted/codec"
: >"$work/runs"
rm -rf "$work/out" && mkdir "$work/out"
taskset -c "$few" "$counted/batch_bench" 2 "$inputs/bad" "$work/out" ahead >/dev/null || true
echo "bad: $(wc -l <"$work/runs") codec runs for 13 entries"
