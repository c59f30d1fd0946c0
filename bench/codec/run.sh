#!/usr/bin/env bash
# Compares the codec with the lame and mpg123 tools on generated 10- and 60-minute inputs:
# times with hyperfine, peak memory with /usr/bin/time -v, and how much of a stream with a
# damaged middle each decoder recovers. Not a test: the figures depend on the machine.
#
#   bench/codec/run.sh [--quick|--damage|--windows]
#     --quick: the 10-minute set only (no memory figures); --damage: only the damaged stream;
#     --windows: the Windows codec under Wine against the Linux codec, lame and mpg123
#
# CODEC=path overrides the codec (default: build/bin/codec); RUNS=n the hyperfine runs (with
# --windows: the interleaved rounds, default 5); WINDOWS_CODEC=path the Windows codec (default:
# build-windows/Tembrel/codec.exe, beside the DLLs it needs); CPUS=list pins every command to
# those cores (taskset -c), as the Windows comparison should be.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
codec=${CODEC:-$root/build/bin/codec}
runs=${RUNS:-3}
inputs=$root/bench/inputs
out=$root/bench/out/codec
mkdir -p "$inputs" "$out"

# The Windows codec under Wine beside the Linux one, on a 2-minute input: every command in turn,
# round after round (interleaved.py), medians. Wine's start-up (codec.exe --help, measured in
# the same rounds) is taken off the Windows times before the ratios.
if [[ "${1:-}" == "--windows" ]]; then
  wcodec=${WINDOWS_CODEC:-$root/build-windows/Tembrel/codec.exe}
  runs=${RUNS:-5}
  for tool in wine wineserver sox lame mpg123 python3; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
  done
  [[ -x "$codec" ]] || { echo "run.sh: no codec at $codec; build first" >&2; exit 1; }
  [[ -f "$wcodec" ]] || { echo "run.sh: no Windows codec at $wcodec; make windows first" >&2; exit 1; }
  pin=()
  [[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")
  export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # One server for all runs, as a user's desktop has; it goes when the benchmark ends.
  [[ -d $WINEPREFIX/drive_c ]] || "${pin[@]}" wine wineboot --init >/dev/null 2>&1
  # (A server of this prefix still running, from a run that was stopped, serves as well.)
  "${pin[@]}" wineserver -p 2>/dev/null || true
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Plucked strings over a sweep and a little pink noise, trembling: music-like, not silence.
  wav=$inputs/two.wav
  mp3=$inputs/two.mp3
  if [[ ! -s $wav ]]; then
    sox -n -r 44100 -b 16 -c 2 "$wav.part.wav" synth 120 pluck C2 pluck G2 synth 120 sine mix \
      110-3520 synth 120 pinknoise mix tremolo 3 60 gain -n -3 && mv "$wav.part.wav" "$wav"
  fi
  [[ -s $mp3 ]] || lame --quiet -b 128 "$wav" "$mp3"
  win() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
  pinned="${pin[*]}"
  report=$out/windows.txt
  : >"$report"
  echo "Windows codec under Wine, $(date -u '+%Y-%m-%d %H:%M UTC'), 2-minute input, $runs rounds ($((runs * 4)) for the decode), cores: ${CPUS:-any}" | tee -a "$report"
  compare() {  # rounds label json other-name linux-cmd windows-cmd other-cmd
    local rounds=$1
    shift
    python3 "$here/interleaved.py" "$rounds" "$out/$2.json" \
      "wine start-up" "$pinned wine '$wcodec' --help" \
      "codec" "$pinned $4" "codec.exe" "$pinned wine $5" "$3" "$pinned $6" >/dev/null
    python3 - "$out/$2.json" "$1" "$3" <<'PY' | tee -a "$report"
import json, sys
r = json.load(open(sys.argv[1]))
m, c = r["medians"], r["cpu_medians"]
label, other = sys.argv[2], sys.argv[3]
start = m["wine start-up"]
exe = m["codec.exe"] - start
exe_cpu = c["codec.exe"] - c["wine start-up"]
print(f"{label}: codec {m['codec']:.3f} s, codec.exe {m['codec.exe']:.3f} s - start-up {start:.3f} s"
      f" = {exe:.3f} s, {other} {m[other]:.3f} s; codec.exe/codec {exe / m['codec']:.3f}"
      f" (target <= 1.15), codec.exe/{other} {exe / m[other]:.3f};"
      f" processor time codec.exe/codec {exe_cpu / c['codec']:.3f}")
PY
  }
  for qb in "0 320" "0 128" "2 128" "7 128" "9 128"; do
    set -- $qb
    compare "$runs" "encode -q $1 -b $2" "windows-q$1-b$2" lame \
      "'$codec' -q $1 -b $2 '$wav' '$out/linux.mp3'" \
      "'$wcodec' -q $1 -b $2 '$(win "$wav")' '$(win "$out/windows.mp3")'" \
      "lame --quiet -q $1 -b $2 '$wav' '$out/lame.mp3'"
  done
  # A decode takes a fifth of a second, as long as Wine's start-up varies: more rounds.
  compare $((runs * 4)) "decode" windows-decode "mpg123 -w" \
    "'$codec' --decode '$mp3' '$out/linux.wav'" \
    "'$wcodec' --decode '$(win "$mp3")' '$(win "$out/windows.wav")'" \
    "mpg123 -q -w '$out/mpg123.wav' '$mp3'"
  rm -f "$out"/linux.* "$out"/windows.mp3 "$out"/windows.wav "$out"/lame.mp3 "$out"/mpg123.wav
  echo "report: $report" >&2
  exit 0
fi
quick=0
damage_only=0
[[ "${1:-}" == "--quick" ]] && quick=1
[[ "${1:-}" == "--damage" ]] && quick=1 && damage_only=1

for tool in hyperfine lame mpg123 ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps --bench)" >&2; exit 1; }
done
[[ -x "$codec" ]] || { echo "run.sh: no codec at $codec; build first" >&2; exit 1; }

# Notes stepping through two octaves, repeating sweeps and a little noise, different in each
# channel: something for the psychoacoustic model to work on, unlike silence.
make_wav() {  # seconds file
  [[ -s "$2" ]] && return
  echo "generating $2" >&2
  ffmpeg -loglevel error -y -f lavfi -i "aevalsrc=exprs='0.3*sin(2*PI*t*220*pow(2,floor(mod(t*4\,24))/12))+0.2*sin(2*PI*(100*mod(t\,7)+700*mod(t\,7)*mod(t\,7)))+0.05*(2*random(0)-1)|0.3*sin(2*PI*t*330*pow(2,floor(mod(t*3\,19))/12))+0.15*sin(2*PI*(3000*mod(t\,5)-250*mod(t\,5)*mod(t\,5)))+0.05*(2*random(1)-1)':s=44100:d=$1" \
    -c:a pcm_s16le -f wav "$2.part" && mv "$2.part" "$2"
}
make_mp3() {  # wav mp3
  [[ -s "$2" ]] || lame --quiet -b 128 "$1" "$2"
}

make_wav 600 "$inputs/ten.wav"
make_mp3 "$inputs/ten.wav" "$inputs/ten.mp3"
if [[ $quick -eq 0 ]]; then
  make_wav 3600 "$inputs/sixty.wav"
  make_mp3 "$inputs/sixty.wav" "$inputs/sixty.mp3"
fi

report=$out/report.txt
: > "$report"
say() { echo "$*" | tee -a "$report"; }
say "codec benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, hyperfine runs: $runs"

ratio() {  # json: prints mean(codec)/mean(other) for each other command
  python3 - "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
ours = r[0]["mean"]
for other in r[1:]:
    print(f"  {r[0]['command']}: {ours:.3f} s; {other['command']}: {other['mean']:.3f} s; ratio {ours / other['mean']:.3f}")
PY
}

wav=$inputs/ten.wav
mp3=$inputs/ten.mp3
if [[ $damage_only -eq 0 ]]; then
for q in 0 2 7 9; do
  hyperfine --style basic --runs "$runs" --export-json "$out/encode-q$q.json" \
    -n "codec -q $q" "'$codec' -q $q -b 128 '$wav' '$out/ours.mp3'" \
    -n "lame -q $q" "lame --quiet -q $q -b 128 '$wav' '$out/lame.mp3'" >/dev/null
  say "encode 10 min, -q $q -b 128 (target: <= 0.95 at q2, <= 0.90 at q7 and q9):"
  ratio "$out/encode-q$q.json" | tee -a "$report"
done
hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$out/decode.json" \
  -n "codec --decode" "'$codec' --decode '$mp3' '$out/ours.wav'" \
  -n "mpg123 -w" "mpg123 -q -w '$out/mpg123.wav' '$mp3'" \
  -n "lame --decode" "lame --quiet --decode '$mp3' '$out/lame.wav'" >/dev/null
say "decode 10 min (target: <= 0.90 of mpg123 -w, <= 1/2.3 = 0.435 of lame --decode):"
ratio "$out/decode.json" | tee -a "$report"

if [[ $quick -eq 0 ]]; then
  peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {printf "%.1f MiB", $2/1024}'; }
  say "peak RSS, 60 min (target: < 8 MiB):"
  say "  codec -q 2 -b 128: $(peak "$codec" -q 2 -b 128 "$inputs/sixty.wav" "$out/sixty.mp3")"
  say "  codec --decode:    $(peak "$codec" --decode "$inputs/sixty.mp3" "$out/sixty.wav")"
  say "  lame -q 2 -b 128:  $(peak lame --quiet -q 2 -b 128 "$inputs/sixty.wav" "$out/sixty-lame.mp3")"
  say "  mpg123 -w:         $(peak mpg123 -q -w "$out/sixty-mpg123.wav" "$inputs/sixty.mp3")"
  rm -f "$out"/sixty*.wav "$out"/sixty*.mp3
fi
fi

# 200 kB of random bytes over the middle of the 10-minute MP3.
damaged=$out/damaged.mp3
python3 - "$mp3" "$damaged" <<'PY'
import random, sys
data = bytearray(open(sys.argv[1], "rb").read())
random.seed(2026)
middle = len(data) // 2
data[middle:middle + 200 * 1024] = random.randbytes(200 * 1024)
open(sys.argv[2], "wb").write(data)
PY
decode() {  # name mp3 wav
  case $1 in
    codec) "$codec" --decode "$2" "$3" 2>/dev/null || true ;;
    ffmpeg) ffmpeg -loglevel quiet -y -i "$2" -c:a pcm_s16le "$3" || true ;;
    lame) lame --quiet --decode "$2" "$3" 2>/dev/null || true ;;
    mpg123) mpg123 -q -w "$3" "$2" 2>/dev/null || true ;;
  esac
}
say "damaged 10-minute stream (200 kB of random bytes in the middle), seconds of output,"
say "and seconds identical to the same decoder's output of the undamaged stream:"
for d in codec ffmpeg lame mpg123; do
  for kind in clean damaged; do
    src=$mp3; [[ $kind == damaged ]] && src=$damaged
    rm -f "$out/$kind-$d.wav" "$out/$kind-$d.raw"
    decode $d "$src" "$out/$kind-$d.wav"
    # Raw 16-bit stereo at 44.1 kHz, whatever header each decoder wrote.
    if [[ -s "$out/$kind-$d.wav" ]]; then
      ffmpeg -loglevel quiet -y -i "$out/$kind-$d.wav" -f s16le -ac 2 -ar 44100 "$out/$kind-$d.raw"
    else
      : > "$out/$kind-$d.raw"
    fi
  done
  say "  $d: $(python3 "$here/recovered.py" "$out/clean-$d.raw" "$out/damaged-$d.raw")"
done
rm -f "$out"/*.wav "$out"/*.raw
echo "report: $report" >&2
