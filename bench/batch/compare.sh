#!/usr/bin/env bash
# Times the same batch through several builds of the window, round after round: hyperfine, one
# run of each build per round, the builds in turn and their order reversed every other round, so
# that what else the machine does falls on all of them alike. Prints each build's median, its
# spread (lowest and highest), the ratio of its median to the first build's, and the median of
# the rounds' ratios. Not a test.
#
#   bench/batch/compare.sh ROUNDS FOLDER NAME=DIR [NAME=DIR...]
#
# Each DIR holds a batch_bench and the codec it runs beside it (run.sh builds one into
# build-bench/bench). FOLDER is converted WAV to MP3 ("<Add Folder"), with work ahead. Also:
# CPUS=list pins everything with taskset; MODE=3 converts MP3 to MP3; HOW=one-at-a-time;
# CODEC_ALONE=path.wav adds the first build's codec on that file alone (its default threads, at
# the window's "High quality, slow (recommended)" and 128 kbit/s) as one more command.
set -euo pipefail
rounds=$1
folder=$2
shift 2
cpus=${CPUS:-}
mode=${MODE:-2}
how=${HOW:-ahead}
command -v hyperfine >/dev/null || { echo "compare.sh: hyperfine is missing (scripts/install-deps --bench)" >&2; exit 1; }
pin=()
[[ -n "$cpus" ]] && pin=(taskset -c "$cpus")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=()
commands=()
for build in "$@"; do
  name=${build%%=*}
  dir=$(cd "${build#*=}" && pwd)
  [[ -x $dir/batch_bench && -x $dir/codec ]] || { echo "compare.sh: no batch_bench and codec in $dir" >&2; exit 1; }
  names+=("$name")
  commands+=("${pin[*]} $dir/batch_bench $mode $folder $work/out $how")
done
if [[ -n "${CODEC_ALONE:-}" ]]; then
  first=$(cd "${1#*=}" && pwd)
  names+=("codec alone")
  commands+=("${pin[*]} $first/codec -q 2 -b 128 $CODEC_ALONE $work/out/alone.mp3")
fi

for round in $(seq 1 "$rounds"); do
  order=$(seq 0 $((${#names[@]} - 1)))
  ((round % 2 == 0)) && order=$(tac <<<"$order")
  for i in $order; do
    hyperfine --runs 1 --prepare "rm -rf $work/out && mkdir $work/out" \
      --export-json "$work/$i-$round.json" -n "${names[$i]}" "${commands[$i]}" >/dev/null
  done
done

/usr/bin/python3 - "$work" "$rounds" "${names[@]}" <<'PY'
import json, statistics, sys
work, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = [[json.load(open(f"{work}/{i}-{r}.json"))["results"][0]["mean"]
          for r in range(1, rounds + 1)] for i in range(len(names))]
first = statistics.median(times[0])
for name, t in zip(names, times):
    ratios = [a / b for a, b in zip(t, times[0])]
    print(f"{name}: median {statistics.median(t):.2f} s (from {min(t):.2f} to {max(t):.2f}), "
          f"ratio of medians {statistics.median(t) / first:.3f}, "
          f"median of the rounds' ratios {statistics.median(ratios):.3f} "
          f"(from {min(ratios):.3f} to {max(ratios):.3f})")
PY
