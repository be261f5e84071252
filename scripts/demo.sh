#!/usr/bin/env bash
# Sets up, builds and runs the example programs: qel-hello (start-up, a
# timer and a thread of the platform core), qel-tone (audio output), which
# takes this script's arguments, then vantu-play, which decodes a tracker
# module with qelvantu and plays it through the disk writer as it would be
# heard (about five seconds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target qel-hello qel-tone vantu-play
build/examples/qel-hello
(cd build && examples/qel-tone "$@")
(cd build && examples/vantu-play "$root/tests/data/mod/mk_4ch.mod")
