#!/usr/bin/env bash
# Builds Korvane twice, with AddressSanitizer and UndefinedBehaviorSanitizer and as a plain Release
# build, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
# Test discovery runs the test programs during the build, so the headless setup comes first.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

run_suite() { # build folder, then CMake options
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 120 "${ctest_args[@]}")
}

ctest_args=("$@")
run_suite build-test -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON
run_suite build-test-release -DCMAKE_BUILD_TYPE=Release -DKORVANE_SANITIZE=OFF
