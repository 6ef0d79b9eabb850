#!/usr/bin/env bash
# Sets up, builds, and runs the application form in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target apply intro
exec build/apply
