#!/usr/bin/env bash
# Builds and runs the "<Add Folder" benchmark (target: under 300 ms for 20,000 files).
#   bench/add_folder/run.sh [FILES] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../../build-bench}
cmake -S "$here/../.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEMBREL_TESTS=OFF -DTEMBREL_BENCH=ON >/dev/null
cmake --build "$build" --target add_folder_bench -j "${JOBS:-2}" >/dev/null
"$build/bench/add_folder_bench" "$@"
