#!/usr/bin/env bash
# scripts/check-layers against the map's own table, one file at a time in a repository of its
# own: each kind of break fails with the file's line, and what the table allows passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS FILE LINE [SAID]: a repository holding only FILE with LINE in it; a break
# names the offending line (or SAID).
expect() {
  local status=$1 file=$2 line=$3 said=${4:-$2:1:$3} repo
  repo=$(mktemp -d "$work/repo.XXXXXX")
  mkdir -p "$repo/scripts" "$repo/docs" "$repo/$(dirname "$file")"
  cp "$root/scripts/check-layers" "$repo/scripts/"
  cp "$root/docs/ARCHITECTURE.md" "$repo/docs/"
  printf '%s\n' "$line" >"$repo/$file"
  git -C "$repo" init -q && git -C "$repo" add -A
  local got=0 output
  output=$("$repo/scripts/check-layers" 2>&1) || got=$?
  if [[ $got -ne $status ]] || { [[ $status -ne 0 ]] && ! grep -qF "$said" <<<"$output"; }; then
    echo "FAIL: $file with '$line': status $got, expected $status"
    echo "$output"
    failures=$((failures + 1))
  fi
}

# Breaks.
expect 1 conversion/run.cpp '#include "../platform/files.h"'
expect 1 conversion/run.cpp '#include "conversion/../platform/files.h"'
expect 1 conversion/run.cpp '#include "platform/files.h"'
expect 1 conversion/run.cpp '#include <QString>'
expect 1 codec/decode/part.cpp '#include "codec/encode/wav_encoder.h"'
expect 1 codec/encode/part.cpp '#include "codec/decode/mp3_decoder.h"'
expect 1 codec/system/part.cpp '#include "codec/input_file.h"'
expect 1 codec/tags/part.cpp '#include "codec/system/output_files.h"'
expect 1 codec/decode/part.cpp '#include "platform/files.h"'
expect 1 common/rule.cpp '#include "codec/input_file.h"'
expect 1 common/rule.cpp '#include <unistd.h>'
expect 1 ui/main_window.cpp '#include <windows.h>'
expect 1 codec/decode/wav_writer.cpp '#include <mpg123.h>'
expect 1 stray/file.cpp '#include <string>' 'stray/file.cpp lies in no room'
# What the table allows.
expect 0 ui/folder_chooser_win32.cpp '#include <windows.h>'
expect 0 common/posix/process_owner.cpp '#include <unistd.h>'
expect 0 common/win32/utf16.cpp '#include "common/utf16.h"'
expect 0 codec/decode/mpg123_stream.h '#include <sys/types.h>'
expect 0 codec/encode/part.cpp '#include "codec/system/system_calls.h"'
expect 0 codec/main.cpp '#include "decode/mp3_decoder.h"'
expect 0 platform/posix/files.cpp '#include "common/temporary_names.h"'
expect 0 wiring/adapters.cpp '#include "common/codec_environment.h"'

if [[ $failures -ne 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "check-layers: every case as expected"
