#!/usr/bin/env bash
# The Windows codec under Wine on generated audio, checked with the Linux peers: its MP3s
# decode with mpg123 to the input's length, it decodes lame's MP3s to mpg123's sample counts,
# bad inputs exit 1 and leave nothing, Ctrl+C leaves nothing either, a name outside the ANSI
# code page goes through whole (to a console too), tags go from MP3 to WAV and back, outputs
# named relative to the current folder or root replace what is there, and the temporary is
# hidden while the output is not.
#   codec_under_wine.sh CODEC_EXE WORK_FOLDER
set -euo pipefail
codec=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Wine's own name for a Linux path: drive Z: is the root.
win() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}
frames() {
    python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getnframes())' "$1"
}
# A sweep with a little noise, so that the encoder has something to do.
tone() {  # PATH SECONDS RATE CHANNELS
    python3 - "$@" <<'PY'
import math, random, struct, sys, wave
path, seconds, rate, channels = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
random.seed(1)
n = int(seconds * rate)
with wave.open(path, "wb") as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    data = bytearray()
    for i in range(n):
        for c in range(channels):
            v = 9000 * math.sin(2 * math.pi * (200 + 300 * c + 400 * i / n) * i / rate)
            data += struct.pack("<h", int(v + random.uniform(-300, 300)))
    w.writeframes(bytes(data))
PY
}
# Wine keeps a file's DOS attributes in an extended attribute (0x2: hidden), where the file
# system has them.
xattrs=yes
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.probe", b"1")' "$work" 2>/dev/null ||
    xattrs=
hidden() {
    python3 - "$1" <<'PY'
import os, sys
try:
    value = os.getxattr(sys.argv[1], "user.DOSATTRIB")
except OSError:
    value = b"0"
sys.exit(0 if int(value, 16) & 2 else 1)
PY
}
run() {  # expected-exit codec-arguments...
    local expected=$1
    shift
    local status=0
    wine "$codec" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    if [[ $status -ne $expected ]]; then
        fail "codec $* exited $status, not $expected: $(cat "$work/err.txt")"
    fi
}

# Encoding, at two rates and both channel counts, one of them under the unusual name.
unusual='Ĳsselmeer – 東京'
mkdir -p "$work/enc"
tone "$work/enc/$unusual.wav" 2.5 44100 2
tone "$work/enc/mono 22k.wav" 1.3 22050 1
for name in "$unusual" "mono 22k"; do
    run 0 -q 2 -b 128 "$(win "$work/enc/$name.wav")" "$(win "$work/enc/$name.mp3")"
    if [[ ! -s "$work/enc/$name.mp3" ]]; then
        fail "no MP3 for $name"
        continue
    fi
    mpg123 -q -w "$work/enc/$name.back.wav" "$work/enc/$name.mp3"
    want=$(frames "$work/enc/$name.wav")
    got=$(frames "$work/enc/$name.back.wav")
    [[ $got -eq $want ]] || fail "$name.mp3 decodes to $got samples, not $want"
done
if [[ -n $xattrs ]] && hidden "$work/enc/$unusual.mp3"; then
    fail "the output is hidden"
fi

# Outputs named from the current folder and from its root, over files that are there: Wine's
# current folder is the Linux one, on drive Z:.
mkdir -p "$work/relative"
cp "$work/enc/mono 22k.wav" "$work/relative/in.wav"
echo "older" >"$work/relative/bare.mp3"
echo "older" >"$work/relative/rooted.mp3"
rooted=$(win "$work/relative/rooted.mp3")
for output in bare.mp3 "${rooted#Z:}"; do
    status=0
    (cd "$work/relative" && wine "$codec" -q 2 -b 128 in.wav "$output") 2>"$work/err.txt" ||
        status=$?
    [[ $status -eq 0 ]] || fail "replacing $output exited $status: $(cat "$work/err.txt")"
done
for name in bare rooted; do
    mpg123 -q -w "$work/relative/$name.back.wav" "$work/relative/$name.mp3" 2>/dev/null ||
        fail "$name.mp3 was not replaced by an MP3"
done
[[ -z $(find "$work/relative" -name '.*') ]] || fail "relative names left a temporary"
# Decoding lame's MP3s, over an existing output too.
mkdir -p "$work/dec"
tone "$work/dec/source.wav" 3.1 44100 2
tone "$work/dec/source mono.wav" 0.7 32000 1
lame --quiet -b 192 "$work/dec/source.wav" "$work/dec/$unusual.mp3"
lame --quiet -b 64 "$work/dec/source mono.wav" "$work/dec/mono.mp3"
echo "older" >"$work/dec/mono.wav"
for name in "$unusual" mono; do
    run 0 --decode "$(win "$work/dec/$name.mp3")" "$(win "$work/dec/$name.wav")"
    mpg123 -q -w "$work/dec/$name.peer.wav" "$work/dec/$name.mp3"
    want=$(frames "$work/dec/$name.peer.wav")
    got=$(frames "$work/dec/$name.wav" 2>/dev/null || echo none)
    [[ $got == "$want" ]] || fail "$name.mp3 decodes to $got samples, mpg123 to $want"
done

# Tags, read by the statically linked TagLib: an MP3's ID3v2 tag into the WAV's LIST/INFO, and
# those on into an MP3 again, as ffprobe reads them.
mkdir -p "$work/tags"
lame --quiet --id3v2-only --tt "$unusual" --ta "Wine Artist" --ty 1999 \
    "$work/dec/source mono.wav" "$work/tags/in.mp3"
run 0 --decode "$(win "$work/tags/in.mp3")" "$(win "$work/tags/out.wav")"
run 0 -q 7 -b 96 "$(win "$work/tags/out.wav")" "$(win "$work/tags/again.mp3")"
for file in out.wav again.mp3; do
    probed=$(ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 \
        "$work/tags/$file")
    for want in "TAG:title=$unusual" "TAG:artist=Wine Artist" "TAG:date=1999"; do
        grep -qxF "$want" <<<"$probed" || fail "$file lacks $want: $probed"
    done
done

# The input is never its own output: its own path, another spelling of it, a hard link (the
# same volume and file index).
mkdir -p "$work/same"
cp "$work/dec/source.wav" "$work/same/in.wav"
ln "$work/same/in.wav" "$work/same/link.wav"
sum=$(md5sum <"$work/same/in.wav")
for output in in.wav IN.WAV link.wav; do
    run 1 -q 2 -b 128 "$(win "$work/same/in.wav")" "$(win "$work/same/$output")"
    grep -q "input and output are the same file" "$work/err.txt" ||
        fail "$output as the output of in.wav: $(cat "$work/err.txt")"
done
[[ $(md5sum <"$work/same/in.wav") == "$sum" ]] || fail "the input was changed"
[[ $(ls -A "$work/same" | tr '\n' ' ') == "in.wav link.wav " ]] ||
    fail "same file left: $(ls -A "$work/same")"

# Bad inputs: exit 1, one line naming the file, the output path as it was, no temporary.
mkdir -p "$work/bad"
head -c 5000 /dev/urandom >"$work/bad/noise.mp3"
head -c 5000 /dev/urandom >"$work/bad/noise.wav"
: >"$work/bad/empty.mp3"
echo "keep me" >"$work/bad/kept.wav"
cp "$work/dec/mono.mp3" "$work/bad/ok.mp3"
before=$(ls -A "$work/bad")
for arguments in "--decode noise.mp3 out.wav" "--decode empty.mp3 out.wav" \
    "-q 2 -b 128 noise.wav out.mp3" "--decode missing.mp3 out.wav" \
    "--decode noise.mp3 kept.wav" "--decode ok.mp3 no-folder/out.wav"; do
    read -r -a words <<<"$arguments"
    converted=()
    for word in "${words[@]}"; do
        if [[ $word == *.* ]]; then
            converted+=("$(win "$work/bad/$word")")
        else
            converted+=("$word")
        fi
    done
    run 1 "${converted[@]}"
    grep -q "^codec: " "$work/err.txt" || fail "$arguments: no failure line"
done
[[ $(ls -A "$work/bad") == "$before" ]] || fail "bad inputs left: $(ls -A "$work/bad")"
[[ $(cat "$work/bad/kept.wav") == "keep me" ]] || fail "a failed run changed the output"
# A malformed RF64 header on which libsndfile loops for ever: the processor-time watchdog (a
# thread of its own on Windows) ends the codec with exit 1, and the temporary goes with it.
mkdir -p "$work/endless"
python3 - "$work/endless/in.wav" <<'PY'
import sys
hex = ("52463634ffffffff57415645647336341c0000003a8a000000000000d0890000000000007422000000000000"
       "00000000666d7420100000000100020044ac000010b10200040010004c4953541affffffffffffffffffffff"
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
       "efffffffffffffffffffffffffffffffffffffffffff000000494e464f495346540e0000004c6176663539ae"
       "32372e3130300064617461ffffffff00000000b500b50069011d0232372e3130300064617461d4ad3f000000"
       "c0c0d4ad3f65061e0600")
open(sys.argv[1], "wb").write(bytes.fromhex(hex))
PY
status=0
TEMBREL_CODEC_HEADER_LIMIT_MS=300 timeout 60 wine "$codec" -q 2 -b 128 \
    "$(win "$work/endless/in.wav")" "$(win "$work/endless/out.mp3")" >/dev/null \
    2>"$work/err.txt" || status=$?
[[ $status -eq 1 ]] || fail "endless header: exit $status, not 1"
grep -q "not a WAV file (its header cannot be read)" "$work/err.txt" ||
    fail "endless header: $(cat "$work/err.txt")"
[[ $(ls -A "$work/endless") == in.wav ]] || fail "endless header left: $(ls -A "$work/endless")"

# Ctrl+C during an encode (Wine hands SIGINT to the console handler): the codec ends with a
# console program's Ctrl+C exit code and takes its temporary with it, the output path empty.
mkdir -p "$work/interrupted"
sox -n -r 44100 -c 2 -b 16 "$work/interrupted/in.wav" synth 300 sine 440
wine "$codec" -q 0 -b 320 "$(win "$work/interrupted/in.wav")" \
    "$(win "$work/interrupted/out.mp3")" >/dev/null 2>"$work/err.txt" &
pid=$!
for _ in $(seq 300); do
    [[ $(ls -A "$work/interrupted" | wc -l) -gt 1 ]] && break
    sleep 0.1
done
if [[ $(ls -A "$work/interrupted" | wc -l) -gt 1 ]]; then
    if [[ -n $xattrs ]]; then
        temporary=$(find "$work/interrupted" -name '.*' | head -n 1)
        hidden "$temporary" || fail "the temporary ${temporary##*/} is not hidden"
    fi
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    # STATUS_CONTROL_C_EXIT, 0xC000013A, of which a Linux parent sees the low byte.
    [[ $status -eq 58 ]] || fail "Ctrl+C: exit $status, not 58"
    [[ $(ls -A "$work/interrupted") == in.wav ]] ||
        fail "Ctrl+C left: $(ls -A "$work/interrupted")"
else
    fail "Ctrl+C: the encode wrote no temporary within 30 s"
    kill "$pid" 2>/dev/null || true
fi

# A failure line names the file as it is: in UTF-8 into a file or pipe, and as text to a console,
# whose code page could not hold the name's bytes. script gives the codec a terminal, which
# Wine makes its console; what Wine draws there is the console's text in the locale's UTF-8,
# with cursor moves for spaces, and lines wrapped at the console's width.
missing=$(win "$work/$unusual missing.mp3")
run 1 --decode "$missing" "$(win "$work/out.wav")"
grep -qxF "codec: $missing: no such file" "$work/err.txt" || fail "to a file: $(cat "$work/err.txt")"
if command -v script >/dev/null; then
    printf -v quoted '%q ' wine "$codec" --decode "$missing" "$(win "$work/out.wav")"
    shown=$(LC_ALL=C.UTF-8 script -qec "$quoted" /dev/null </dev/null 2>&1 |
        sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r\n' || true)
    grep -qF "codec: $missing: no such file" <<<"$shown" || fail "to a console: $shown"
else
    echo "no script(1): the console's text is not checked"
fi

run 2 --decode only-one-path
run 1 --decode "$(win "$work/dec/mono.mp3")" "$(win "$work/bad")"
grep -q "output path is a folder" "$work/err.txt" || fail "folder as output: $(cat "$work/err.txt")"

if [[ $failures -ne 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "codec under Wine: all checks passed"
