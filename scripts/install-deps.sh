#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, and builds
# libmikmod from Debian's source package into .deps/ with only its no-sound
# output driver (Debian's binary package links audio back-ends we must not load).
#
# Safe to run again: packages already installed and a libmikmod already built
# are left alone, so a second run takes seconds.
#
#   scripts/install-deps.sh          build and test dependencies
#   scripts/install-deps.sh --bench  also the optional benchmark peers
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$root/.deps"
mikmod_stamp="$prefix/.libmikmod-built"

want_bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) want_bench=1 ;;
    *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  cmake g++ make pkg-config dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libflac-dev libvorbis-dev libogg-dev libfreetype-dev zlib1g-dev
  flac vorbis-tools fonts-dejavu-core freepats
)
if [ "$want_bench" -eq 1 ]; then
  packages+=(libmad0-dev libavcodec-dev libpixman-1-dev libswscale-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's binary libmikmod must never be on the machine: it would shadow ours.
if dpkg-query -W -f='${Status}' libmikmod3 2>/dev/null | grep -q 'install ok installed'; then
  echo "install-deps: Debian's binary libmikmod3 is installed; remove it first" >&2
  exit 1
fi

if [ -f "$mikmod_stamp" ] && [ -f "$prefix/lib/libmikmod.so" ] && [ -f "$prefix/include/mikmod.h" ]; then
  exit 0
fi

echo "install-deps: building libmikmod from Debian's source package"
work="$prefix/src"
apt_dir="$prefix/apt"
rm -rf "$work" "$apt_dir"
mkdir -p "$work" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"

# A private deb-src list made from the machine's own sources; apt's own
# configuration is never touched.
src_list="$apt_dir/sources.list"
: > "$src_list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >> "$src_list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822 stanzas: Types, URIs, Suites, Components, Signed-By, Enabled.
  awk '
    function flush() {
      if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && uris != "" && enabled != "no") {
        n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
        opt = (signed != "") ? "[signed-by=" signed "] " : ""
        for (i = 1; i <= n; i++) if (u[i] != "") for (j = 1; j <= m; j++) if (s[j] != "")
          print "deb-src " opt u[i] " " s[j] " " comps
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = tolower($1); sub(/:$/, "", key); val = $0; sub(/^[^:]*:[[:space:]]*/, "", val)
      if (key == "types") types = val
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "components") comps = val
      else if (key == "signed-by") signed = val
      else if (key == "enabled") enabled = tolower(val)
    }
    END { flush() }
  ' "$f" >> "$src_list"
done
if ! [ -s "$src_list" ]; then
  echo "install-deps: no apt sources found to derive a deb-src entry from" >&2
  exit 1
fi

apt_opts=(
  -o "Dir::Etc::SourceList=$src_list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_opts[@]}" -qq update
(cd "$work" && apt-get "${apt_opts[@]}" -qq source libmikmod >/dev/null)

srcdir=$(find "$work" -maxdepth 1 -type d -name 'libmikmod-*' | head -n 1)
if [ -z "$srcdir" ] || ! [ -f "$srcdir/CMakeLists.txt" ]; then
  echo "install-deps: libmikmod source not found after apt-get source" >&2
  exit 1
fi

cmake -S "$srcdir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DENABLE_ALSA=OFF -DENABLE_OSS=OFF -DENABLE_PULSE=OFF -DENABLE_SNDIO=OFF \
  -DENABLE_SUNAUDIO=OFF -DENABLE_AIX=OFF -DENABLE_HPUX=OFF \
  -DENABLE_STDOUT=OFF -DENABLE_PIPE=OFF -DENABLE_AIFF=OFF -DENABLE_WAV=OFF \
  -DENABLE_RAW=OFF -DENABLE_DL=OFF -DENABLE_STATIC=OFF > "$work/build.log" 2>&1 \
  || { cat "$work/build.log" >&2; exit 1; }
cmake --build "$work/build" --target mikmod -j "$(nproc)" >> "$work/build.log" 2>&1 \
  || { cat "$work/build.log" >&2; exit 1; }

# Install only the library and its header (the docs target needs makeinfo).
mkdir -p "$prefix/lib" "$prefix/include"
lib=$(find "$work/build" -maxdepth 1 -name 'libmikmod.so.*' -type f | head -n 1)
cp -a "$work/build"/libmikmod.so* "$prefix/lib/"
header=$(find "$work/build" "$srcdir/include" -maxdepth 1 -name mikmod.h | head -n 1)
cp "$header" "$prefix/include/mikmod.h"

needed=$(readelf -d "$lib" | sed -n -E 's/.*\(NEEDED\).*\[(.*)\].*/\1/p' | sort -u | tr '\n' ' ')
for n in $needed; do
  case "$n" in
    libc.so.*|libm.so.*) ;;
    *) echo "install-deps: libmikmod links $n; only libc and libm are allowed" >&2; exit 1 ;;
  esac
done

[ -n "${QEL_KEEP_DEPS_SRC:-}" ] || rm -rf "$work" "$apt_dir"
date -u > "$mikmod_stamp"
echo "install-deps: libmikmod ready in $prefix"
