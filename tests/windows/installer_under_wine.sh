#!/usr/bin/env bash
# The installer under Wine, silently, in a Wine prefix of its own: /D chooses the folder, a
# second install upgrades the copy where it is (one copy, one entry) and a /D elsewhere moves
# it, install and uninstall are
# refused while the program runs (exit code not 0, nothing changed), and uninstalling leaves the
# prefix as it was before installing (folders and the entries' parent key included).
#   installer_under_wine.sh SETUP_EXE WORK_FOLDER
set -uo pipefail
setup=$1
work=$2
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
export DISPLAY=${TEMBREL_WINE_DISPLAY:-${DISPLAY:-}}
[[ -n $DISPLAY ]] || { echo "SKIP: no X server (scripts/test-windows starts one)"; exit 77; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
source "$(dirname "$0")/wine_prefix.sh"
fresh_wine_prefix "$work"
cp "$setup" "$WINEPREFIX/drive_c/setup.exe"
cd "$WINEPREFIX/drive_c" || exit 1

entries='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
local_data=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local)
# Everything an install may touch, as text: the files of drive C: (but Wine's own) with their
# sums, and the uninstall entries.
state() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path ./setup.exe -prune \
        -o -path './users/*/AppData/Local/Temp' -prune -o -path './users/*/Temp' -prune \
        -o -print | sort | while IFS= read -r path; do
        if [[ -f $path ]]; then echo "$path $(md5sum <"$path" | cut -c1-32)"; else echo "$path"; fi
    done)
    wine reg query "$entries" /s 2>/dev/null | tr -d '\r' || echo "no $entries"
}
entry_count() {
    wine reg query "$entries" 2>/dev/null | tr -d '\r' | grep -ic '\\Uninstall\\Tembrel$'
}
installed_location() {
    wine reg query "$entries\\Tembrel" /v InstallLocation 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ *//p'
}
# The command line as a Windows user types it: /D's folder takes the rest of it, unquoted, which
# wine's own quoting of an argument with a space would not give; cmd passes on the exit code.
install() {  # [arguments]; prints the exit code
    local status=0
    wine cmd /c "C:\\setup.exe /S${1:+ $1}" >/dev/null 2>&1 || status=$?
    wineserver -w
    echo "$status"
}
before=$(state)

# Into a folder of the user's choice, a name with a space in it.
custom="$WINEPREFIX/drive_c/Custom Dir/Tembrel"
status=$(install '/D=C:\Custom Dir\Tembrel')
[[ $status -eq 0 ]] || fail "the install with /D exited $status"
[[ -e $custom/Tembrel.exe ]] || fail "/D was not honoured: no Tembrel.exe in C:\\Custom Dir\\Tembrel"
[[ ! -e $local_data/Programs/Tembrel ]] || fail "/D: a copy in the default folder as well"
[[ $(installed_location) == 'C:\Custom Dir\Tembrel' ]] ||
    fail "the entry names $(installed_location), not C:\\Custom Dir\\Tembrel"

# The upgrade, with no folder given: where the installed copy is; a user's own file stays.
echo "mine" >"$custom/notes.txt"
status=$(install)
[[ $status -eq 0 ]] || fail "the upgrade exited $status"
[[ -e $custom/Tembrel.exe && -e $custom/Uninstall.exe ]] || fail "the upgrade left no copy in C:\\Custom Dir\\Tembrel"
[[ $(cat "$custom/notes.txt" 2>/dev/null) == mine ]] || fail "the upgrade took the user's file"
copies=$(find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/windows" -prune -o -name Tembrel.exe -print | wc -l)
[[ $copies -eq 1 ]] || fail "$copies copies of Tembrel.exe after the upgrade"
[[ $(entry_count) -eq 1 ]] || fail "$(entry_count) uninstall entries after the upgrade"
[[ $(installed_location) == 'C:\Custom Dir\Tembrel' ]] || fail "the upgrade's entry names $(installed_location)"
rm "$custom/notes.txt"

# A /D elsewhere moves the copy: the old folder goes with what the install made of it.
status=$(install '/D=C:\Moved Here\Tembrel')
[[ $status -eq 0 ]] || fail "the move exited $status"
[[ ! -e "$WINEPREFIX/drive_c/Custom Dir" ]] || fail "the move left C:\Custom Dir"
custom="$WINEPREFIX/drive_c/Moved Here/Tembrel"
[[ -e $custom/Tembrel.exe ]] || fail "the move left no copy in C:\Moved Here\Tembrel"
[[ $(entry_count) -eq 1 && $(installed_location) == 'C:\Moved Here\Tembrel' ]] ||
    fail "after the move the entry names $(installed_location)"

# While the program runs, neither the installer nor the uninstaller changes anything. The
# uninstaller runs in place (_?=), so that its own exit code is seen.
wine 'C:\Moved Here\Tembrel\Tembrel.exe' >/dev/null 2>&1 &
pid=$!
window=
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Tembrel v1\.3 Reloaded$' 2>/dev/null | head -n 1)
    [[ -n $window ]] && break
    sleep 0.2
done
if [[ -n $window ]]; then
    running=$(state)
    status=0
    wine 'C:\setup.exe' /S >/dev/null 2>&1 || status=$?
    [[ $status -ne 0 ]] || fail "the install while the program runs exited 0"
    [[ $(state) == "$running" ]] || fail "the install while the program runs changed: $(diff <(echo "$running") <(state))"
    status=0
    wine cmd /c '"C:\Moved Here\Tembrel\Uninstall.exe" /S _?=C:\Moved Here\Tembrel' >/dev/null 2>&1 ||
        status=$?
    [[ $status -ne 0 ]] || fail "the uninstall while the program runs exited 0"
    [[ $(state) == "$running" ]] || fail "the uninstall while the program runs changed: $(diff <(echo "$running") <(state))"
else
    fail "the installed Tembrel.exe showed no window"
fi
kill "$pid" 2>/dev/null
wineserver -k
wait "$pid" 2>/dev/null

# Uninstalling leaves what was there before: no folder of its making, the entries' parent key
# as it was.
wine 'C:\Moved Here\Tembrel\Uninstall.exe' /S >/dev/null 2>&1
wineserver -w
after=$(state)
[[ $after == "$before" ]] || fail "the uninstall left: $(diff <(echo "$before") <(echo "$after"))"

# The same for the default folder, whose parent (Programs) the install may have made.
status=$(install)
[[ $status -eq 0 ]] || fail "the install into the default folder exited $status"
[[ -e $local_data/Programs/Tembrel/Tembrel.exe ]] || fail "no copy in the default folder"
wine "$(installed_location)\\Uninstall.exe" /S >/dev/null 2>&1
wineserver -w
after=$(state)
[[ $after == "$before" ]] || fail "the uninstall from the default folder left: $(diff <(echo "$before") <(echo "$after"))"

if [[ $failures -ne 0 ]]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "installer under Wine: all checks passed"
