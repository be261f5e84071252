#!/usr/bin/env bash
# Sets up, builds and runs the example programs: qel-hello (start-up, a
# timer and a thread of the platform core), qel-tone (audio output), which
# takes this script's arguments, then vantu-play, which decodes a tracker
# module with qelvantu and plays it through the disk writer as it would be
# heard (about five seconds), and qel-show, which shows a BMP with a caption
# through the OS/2 display driver on the stand-in's simulated desktop (in a
# DIVE window, then full screen at 8 bits over VMAN) and saves what the
# desktop shows, and movla-view, which plays an MPEG-1 system stream with the
# MPEG player's video on into a window of that desktop (its audio through the
# disk writer) and saves the desktop as chosen pictures are shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target qel-hello qel-tone vantu-play qel-show movla-view
build/examples/qel-hello
(cd build && examples/qel-tone "$@")
(cd build && examples/vantu-play "$root/tests/data/mod/mk_4ch.mod")
show() {
  local name=$1; shift
  (cd build && examples/qel-show "$@" --size 320x240 --bmp "$root/tests/data/bmp/bf32_noalpha_37x23.bmp" \
     --font "$root/tests/data/font/DejaVuSans.ttf" --out "qel-show-$name.bmp")
  echo "demo: the simulated desktop is in $root/build/qel-show-$name.bmp"
}
show window --backend dive --depth 32
show fullscreen-vman --backend vman --fullscreen --depth 8
(cd build && examples/movla-view "$root/tests/data/mpeg/sys_av_l2.mpg" --frames 0,10,20 --scale 2 --out .)
echo "demo: the simulated desktop at pictures 0, 10 and 20 of the film is in $root/build/movla-view-000.bmp," \
     "movla-view-010.bmp and movla-view-020.bmp, its sound in $root/build/movla-view.raw"
