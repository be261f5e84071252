#!/usr/bin/env bash
# Sets up, builds and runs the main example program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target qel-tone
(cd build && examples/qel-tone "$@")
