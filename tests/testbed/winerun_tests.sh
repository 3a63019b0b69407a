#!/usr/bin/env bash
# winerun when no wineserver can start: it stops with a message before any
# program runs, and a prefix it was preparing is left unprepared. Otherwise
# the program would start a server of its own, which holds CTest's output.
#   winerun_tests.sh WINERUN SCRATCH-FOLDER
# The server stand-in fails "wineserver -p" and hands every other call to
# Wine's own server, so only the persistent start fails.
set -uo pipefail
winerun=$1
scratch=$2
prefix=$scratch/prefix
real=/usr/lib/wine/wineserver64
[ -x "$real" ] || real=/usr/lib/wine/wineserver32

clean() {
    WINEPREFIX=$prefix "$real" -k 2>/dev/null
    rm -rf "$scratch"
}
clean
mkdir -p "$scratch"
cat >"$scratch/wineserver" <<STANDIN
#!/bin/sh
for arg; do [ "\$arg" = -p ] && exit 1; done
exec "$real" "\$@"
STANDIN
chmod +x "$scratch/wineserver"

failures=0
fail() { echo "FAILED ($case): $*"; failures=$((failures + 1)); }

for case in "fresh prefix" "prepared prefix"; do
    rm -rf "$prefix"
    if [ "$case" = "prepared prefix" ]; then
        mkdir -p "$prefix" && touch "$prefix/.prepared"
    fi
    status=0
    QUELLIX_PREFIX=$prefix WINESERVER=$scratch/wineserver \
        "$winerun" cmd.exe /c echo program ran >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -ne 0 ] || fail "winerun answered 0"
    grep -q "^winerun: no wineserver for $prefix" "$scratch/err" ||
        fail "no message; stderr: $(cat "$scratch/err")"
    ! grep -q "program ran" "$scratch/out" || fail "the program ran"
    if [ "$case" = "fresh prefix" ] && [ -e "$prefix/.prepared" ]; then
        fail "the prefix is marked prepared"
    fi
    echo "$case: exit $status, $(head -n1 "$scratch/err")"
done
clean
exit $((failures > 0))
