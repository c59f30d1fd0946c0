#!/usr/bin/env bash
# The window's own CPU while work ahead runs: N short WAVs (0.2 s, 8 kHz mono) to MP3 through
# the real window and the real codec. Each entry takes 1.5 s of pauses, so a whole run of 3000
# would take over an hour: the window is watched for SECONDS after a WARMUP instead, long enough
# for the jobs ahead to reach whatever bound holds them. Reads utime+stime of the window's own
# process (its threads, not its codecs) from /proc/PID/stat and prints them as a share of one
# core, with the most hidden temporaries seen waiting in the output folder.
#   bench/window_cpu/run.sh [N...]     (default 100 1000 3000; WARMUP=20 SECONDS_WATCHED=40)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
build=${BUILD:-$root/build-bench}
inputs=${INPUTS:-$root/bench/inputs/window_cpu}
warmup=${WARMUP:-20}
seconds=${SECONDS_WATCHED:-40}
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(100 1000 3000)
cmake -S "$here/../.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEMBREL_TESTS=OFF -DTEMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target window_cpu_bench codec -j "${JOBS:-6}" >/dev/null
cp "$build/bin/codec" "$build/bench/codec"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

echo "cores: $(nproc)"
for n in "${counts[@]}"; do
  folder=$inputs/$n
  if [[ ! -f $folder/done ]]; then
    mkdir -p "$folder"
    sox -n -r 8000 -c 1 -b 16 "$folder/seed.wav" synth 0.2 sine 440
    for i in $(seq -w 1 "$n"); do cp "$folder/seed.wav" "$folder/entry$i.wav"; done
    rm "$folder/seed.wav"
    touch "$folder/done"
  fi
  out=$(mktemp -d)
  "$build/bench/window_cpu_bench" "$folder" "$out" >/dev/null 2>&1 &
  pid=$!
  sleep "$warmup"
  start=$(cpu_ticks "$pid")
  most=0
  for _ in $(seq "$seconds"); do
    sleep 1
    waiting=$(find "$out" -maxdepth 1 -name '.tembrel-*' | wc -l)
    (( waiting > most )) && most=$waiting
  done
  end=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # Codecs of the window that outlive it would skew the next row.
  sleep 3
  rm -rf "$out"
  awk -v n="$n" -v t=$((end - start)) -v hz="$ticks" -v s="$seconds" -v w="$most" \
    'BEGIN { printf "N=%s window CPU %.1f %% of a core over %s s, at most %s temporaries waiting\n", n, 100 * t / hz / s, s, w }'
done
