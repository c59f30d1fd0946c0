#!/usr/bin/env bash
# Times a whole batch through the real window: twelve 4-minute WAVs (notes, sweeps, noise) at
# "High quality, slow (recommended)" and 128 kbit/s, WAV to MP3 and MP3 to MP3, each with work
# ahead and one at a time. Target on 8 or more cores: work ahead at most 0.35 of one at a time.
#   bench/batch/run.sh [SECONDS_PER_FILE]     (default 240)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
"$root/scripts/install-deps" --bench
build=${BUILD:-$root/build-bench}
inputs=${INPUTS:-$root/bench/inputs/batch}
seconds=${1:-240}
cmake -S "$here/../.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEMBREL_TESTS=OFF -DTEMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target batch_bench codec -j "${JOBS:-$(nproc)}" >/dev/null
# The window finds its codec in its own folder.
cp "$build/bin/codec" "$build/bench/codec"

mkdir -p "$inputs/wav" "$inputs/mp3"
for i in $(seq -w 1 12); do
  wav=$inputs/wav/track$i.wav
  if [[ ! -s $wav ]]; then
    case $((10#$i % 3)) in
      0) sox -n -r 44100 -c 2 -b 16 "$wav" synth "$seconds" pluck $((200 + 10#$i * 30)) \
           pluck $((300 + 10#$i * 20)) gain -6 ;;
      1) sox -n -r 44100 -c 2 -b 16 "$wav" synth "$seconds" sine 40-16000 gain -6 ;;
      2) sox -n -r 44100 -c 2 -b 16 "$wav" synth "$seconds" pinknoise gain -10 ;;
    esac
  fi
  mp3=$inputs/mp3/track$i.mp3
  [[ -s $mp3 ]] || lame --quiet -b 192 "$wav" "$mp3"
done

echo "cores: $(nproc)"
for mode in 2 3; do
  folder=$inputs/wav
  [[ $mode == 3 ]] && folder=$inputs/mp3
  declare -A took=()
  for how in one-at-a-time ahead; do
    out=$(mktemp -d)
    line=$("$build/bench/batch_bench" "$mode" "$folder" "$out" "$how")
    rm -rf "$out"
    took[$how]=$(sed -n 's/^seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    echo "mode $mode, $how: $line"
  done
  awk -v a="${took[ahead]}" -v b="${took[one-at-a-time]}" -v m="$mode" \
    'BEGIN { printf "mode %s: work ahead takes %.2f of the one-at-a-time time\n", m, a / b }'
done
