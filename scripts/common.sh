# Shared by the README's commands: picks the build trees and the Wine flavour.
# shellcheck shell=bash
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SHIP_BUILD=$ROOT/build/i686

# The shipped programs are 32-bit. Wine runs them only where the kernel lets
# 32-bit Linux programs run (wine32's loader is one). Some kernels boot with
# that switched off ("32-bit emulation disabled"): there the test bed runs an
# x86_64 build of the same sources under wine64 instead.
can_run_32bit() {
    [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

if [ -n "${QUELLIX_TEST_ARCH:-}" ]; then
    TEST_ARCH=$QUELLIX_TEST_ARCH
elif can_run_32bit; then
    TEST_ARCH=i686
else
    TEST_ARCH=x86_64
fi
TEST_BUILD=$ROOT/build/$TEST_ARCH

configure_and_build() {   # $1 arch, $2 build dir, $3 ON/OFF: with tests
    local arch=$1 dir=$2 tests=$3
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch-mingw.cmake" \
            -DSHIPPED_BUILD_DIR="$SHIP_BUILD" -DQUELLIX_TESTS="$tests" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)"
}

build_all() {
    if [ "$TEST_ARCH" = i686 ]; then
        configure_and_build i686 "$SHIP_BUILD" ON
    else
        configure_and_build i686 "$SHIP_BUILD" OFF
        configure_and_build "$TEST_ARCH" "$TEST_BUILD" ON
    fi
}
