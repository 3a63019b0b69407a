#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test
# under Wine in a fresh prefix inside the build folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$ROOT/scripts/bootstrap.sh"
build_all
echo "Test programs: $TEST_ARCH build in $TEST_BUILD (shipped images: $SHIP_BUILD)"
# A fresh prefix for every run; the first test program to start prepares it.
"$TEST_BUILD/winerun" --reset
status=0
(cd "$TEST_BUILD" && ctest --output-on-failure "$@") || status=$?
"$TEST_BUILD/winerun" --stop
exit $status
