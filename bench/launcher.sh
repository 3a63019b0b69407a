#!/usr/bin/env bash
# Launcher's whole-process time on each of its four roads, against a program
# that does nothing, both run the same way in the same warm Wine prefix; and
# the size of the shipped Launcher.exe. Prints figures only.
#   bench/launcher.sh [RUNS]        (default 7 runs per case)
# BENCH_TEST_BUILD / BENCH_SHIP_BUILD pick other build trees than the test
# bed's (the test build runs the programs: its winerun and its Launcher.exe).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
runs=${1:-7}
test_build=${BENCH_TEST_BUILD:-$TEST_BUILD}
ship_build=${BENCH_SHIP_BUILD:-$SHIP_BUILD}
winerun=$test_build/winerun
launcher=$test_build/launcher/Launcher.exe
[ -x "$winerun" ] && [ -f "$launcher" ] || {
    echo "build the test tree first (Launcher and the test bed): $test_build" >&2; exit 1; }

"$winerun" --prepare
prefix=$("$winerun" --unix-prefix)
work=$prefix/drive_c/qtest/bench
rm -rf "$work" && mkdir -p "$work"
cp "$launcher" "$work/Launcher.exe"

# The do-nothing program: the same kind of image, built here.
case "$TEST_ARCH" in
    i686) cxx=i686-w64-mingw32-g++ ;;
    *) cxx=x86_64-w64-mingw32-g++ ;;
esac
cat >"$work/noop.cpp" <<'SRC'
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
SRC
"$cxx" -O2 -municode -mwindows -static -o "$work/Noop.exe" "$work/noop.cpp"

set_version() {   # $1: winxp, win7 or "" (remove)
    if [ -n "$1" ]; then
        "$winerun" reg add 'HKCU\Software\Wine\AppDefaults\Launcher.exe' /v Version /d "$1" /f >/dev/null 2>&1
    else
        "$winerun" reg delete 'HKCU\Software\Wine\AppDefaults\Launcher.exe' /f >/dev/null 2>&1 || true
    fi
}

# Median wall time in seconds of RUNS runs of a Windows program.
median_time() {   # $1 program (unix path), $2... arguments
    local times=() start end
    "$winerun" "$@" >/dev/null 2>&1 || true          # warm-up, not counted
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$winerun" "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times+=($(( end - start )))
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f\n", m / 1e9 }'
}

noop=$(median_time "$work/Noop.exe")
printf 'runs per case: %d (%s build, prefix %s)\n' "$runs" "$TEST_ARCH" "$prefix"
printf '%-22s %9s %7s\n' case "median s" ratio
printf '%-22s %9s %7s\n' "do-nothing program" "$noop" 1.00
report() {   # $1 label, $2 version, $3... arguments
    local label=$1 version=$2; shift 2
    set_version "$version"
    local t
    t=$(median_time "$work/Launcher.exe" "$@")
    printf '%-22s %9s %7s\n' "$label" "$t" "$(awk -v a="$t" -v b="$noop" 'BEGIN { printf "%.2f", a / b }')"
}
report "Vista+ enable" win7 '"C:\qtest\bench\Quellix.exe"'
report "Vista+ disable" win7
report "XP write Run value" winxp 'C:\qtest\bench\Quellix.exe'
report "XP delete Run value" winxp
set_version ""
"$winerun" reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' /v QuellixTray /f >/dev/null 2>&1 || true
rm -rf "$work"

shipped=$ship_build/launcher/Launcher.exe
if [ -f "$shipped" ]; then
    printf 'shipped Launcher.exe: %d bytes (%s)\n' "$(stat -c %s "$shipped")" "$shipped"
else
    echo "shipped Launcher.exe not built: $shipped"
fi
