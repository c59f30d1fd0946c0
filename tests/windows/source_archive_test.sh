#!/usr/bin/env bash
# The source archive beside the Windows program: scripts/check-windows-source accepts a whole
# archive and fails one that lacks a part (the tree's recipe, a source package's .dsc or a file
# it names); the archive the build made names the commit its tree is, or says it is none.
#   source_archive_test.sh SOURCE_DIR BUILD_DIR VERSION WORK_FOLDER
set -uo pipefail
source_dir=$1
build=$2
version=$3
work=$4
check=$source_dir/scripts/check-windows-source
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"

# A small archive as the packaging script lays one out: two source packages, one with an epoch.
top=$work/whole/Tembrel-$version-source
mkdir -p "$top/tembrel/scripts" "$top/debian-sources/liba_1.0-1" "$top/debian-sources/libz_2.0-3"
touch "$top/README.txt" "$top/tembrel/CMakeLists.txt" "$top/tembrel/scripts/build-windows-deps" \
    "$top/tembrel/scripts/package-windows"
dsc() {  # folder name files...
    local folder=$1 name=$2
    shift 2
    {
        echo "Format: 3.0 (quilt)"
        echo "Source: ${name%%_*}"
        echo "Files:"
        for file in "$@"; do echo " 0123456789abcdef0123456789abcdef 1 $file"; done
    } >"$folder/$name.dsc"
    for file in "$@"; do [[ $file == *.asc ]] || touch "$folder/$file"; done
}
dsc "$top/debian-sources/liba_1.0-1" liba_1.0-1 liba_1.0.orig.tar.gz liba_1.0-1.debian.tar.xz
dsc "$top/debian-sources/libz_2.0-3" libz_2.0-3 libz_2.0.orig.tar.xz libz_2.0.orig.tar.xz.asc \
    libz_2.0-3.debian.tar.xz
printf '%s\n' "liba liba 1.0-1" "runtime libz 1:2.0-3" >"$work/required.txt"

# Each case: what is taken out of the whole archive, and what the check must name.
cases=(
    "|"
    "tembrel/scripts/build-windows-deps|no tembrel/scripts/build-windows-deps"
    "debian-sources/liba_1.0-1/liba_1.0-1.dsc|liba: no source package liba 1.0-1"
    "debian-sources/libz_2.0-3/libz_2.0.orig.tar.xz|runtime: libz lacks libz_2.0.orig.tar.xz"
    "debian-sources/libz_2.0-3|runtime: no source package libz 1:2.0-3"
)
for case in "${cases[@]}"; do
    removed=${case%%|*}
    expected=${case#*|}
    rm -rf "$work/case" && cp -r "$work/whole" "$work/case"
    [[ -z $removed ]] || rm -r "$work/case/Tembrel-$version-source/$removed"
    tar -C "$work/case" -cJf "$work/case.tar.xz" "Tembrel-$version-source"
    status=0
    output=$("$check" "$work/case.tar.xz" "$work/required.txt" 2>&1) || status=$?
    if [[ -z $expected ]]; then
        [[ $status -eq 0 ]] || fail "the whole archive was refused: $output"
    else
        [[ $status -ne 0 ]] || fail "without $removed the archive passed"
        grep -qF "$expected" <<<"$output" || fail "without $removed: $output"
    fi
done

# The archive of this build: its tree is the commit it names, file for file.
archive=$(ls "$build/Tembrel-$version-source.tar.xz" "$build/Tembrel-$version-source-incomplete.tar.xz" 2>/dev/null | head -n 1)
if [[ -z $archive ]]; then
    fail "the build made no source archive"
else
    readme=$(tar -xJOf "$archive" "Tembrel-$version-source/README.txt")
    commit=$(sed -n 's/.*at commit \([0-9a-f]\{40\}\),.*/\1/p' <<<"$readme")
    listed=$(tar -tJf "$archive" | sed -n "s|^Tembrel-$version-source/tembrel/||p" | grep -v '/$\|^$' | sort)
    if [[ -n $commit ]]; then
        committed=$(git -C "$source_dir" ls-tree -r --name-only "$commit" | sort)
        [[ $listed == "$committed" ]] ||
            fail "the tree differs from commit $commit: $(diff <(echo "$committed") <(echo "$listed") | head)"
    else
        grep -q "changes that were not" <<<"$readme" || fail "the README names no commit and no changes: $readme"
        tar -tJf "$archive" | grep -qx "Tembrel-$version-source/tembrel-changes.txt" ||
            fail "the tree has changes but the archive does not list them"
    fi
    status=0
    "$check" "$archive" "$build/source-packages.txt" >/dev/null 2>&1 || status=$?
    if [[ $archive == *-incomplete.tar.xz ]]; then
        [[ $status -ne 0 ]] || fail "$(basename "$archive") is whole but named incomplete"
    else
        [[ $status -eq 0 ]] || fail "$(basename "$archive") does not pass its check"
    fi
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "source archive: all checks passed"
