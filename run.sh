#!/usr/bin/env bash
# Builds a release build of Korvane and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF >/dev/null
cmake --build build-release --target korvane
exec build-release/korvane "$@"
