#!/usr/bin/env bash
# Sets up, builds and runs the example programs: qel-hello (start-up, a
# timer and a thread of the platform core), then qel-tone (audio output),
# which takes this script's arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target qel-hello qel-tone
build/examples/qel-hello
(cd build && examples/qel-tone "$@")
