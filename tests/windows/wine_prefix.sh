# Sourced by the Windows tests that install: a new Wine prefix at WORK_FOLDER/wineprefix, in a
# work folder emptied first, whose server ends with the test.
#   fresh_wine_prefix WORK_FOLDER
fresh_wine_prefix() {
    rm -rf "$1"
    mkdir -p "$1"
    export WINEPREFIX=$1/wineprefix
    wineserver -k 2>/dev/null
    trap 'wineserver -k 2>/dev/null' EXIT
    wineboot --init >/dev/null 2>&1
    wineserver -w
}
