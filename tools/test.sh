#!/usr/bin/env bash
# Sets up, builds and runs every test. BUILD_DIR and extra CMake options may be given:
#   BUILD_DIR=build-asan bash tools/test.sh -DQZX_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
