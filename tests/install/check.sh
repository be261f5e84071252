#!/usr/bin/env bash
# Builds the libraries as a user or a packager would: Release with the default
# options, with g++ and with clang where it is installed, and runs the suite in
# each build. A g++ warning fails the check: the default build does not make
# warnings errors, so this is where one that only the optimiser reports is
# caught. clang's warnings are listed but do not fail it, since the landing
# builds use g++ alone and would let them through unseen. The g++ build is then installed into a fresh prefix,
# and the consumer program beside this script is built against that prefix
# and run: through pkg-config, through the CMake package, and through
# pkg-config again once the prefix has been moved.
#
#   tests/install/check.sh      build dirs build-release/ and build-release-clang/
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/install"
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)

fail() { echo "install-check: $*" >&2; exit 1; }

# release_build DIR CC CXX strict|lenient: configure, build, test; a strict
# build fails on a warning.
release_build() {
  local dir=$1 log=$1/build.log
  echo "install-check: Release build with $3 in $dir"
  CC=$2 CXX=$3 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" -j "$jobs" >"$log" 2>&1 || { tail -50 "$log"; fail "the Release build with $3 failed"; }
  if grep -E -A8 '(^|: )warning:' "$log"; then
    [ "$4" = lenient ] || fail "the Release build with $3 has warnings (above; the whole log is $log)"
    echo "install-check: the Release build with $3 has the warnings above (not failing the check)"
  fi
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

release_build build-release gcc g++ strict
if command -v clang++ >/dev/null && command -v clang >/dev/null; then
  release_build build-release-clang clang clang++ lenient
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
echo "install-check: installing into $prefix"
cmake --install build-release --prefix "$prefix" >"$work/install.log"

[ -z "$(find "$prefix" -name '*.a')" ] || fail "static libraries were installed: $(find "$prefix" -name '*.a')"

# Each public header stands on its own, in C and in C++.
for h in "$prefix"/include/qel/*.h; do
  name=$(basename "$h")
  for lang in c c++; do
    printf '#include <%s>\n' "$name" |
      cc -x "$lang" -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include/qel" - ||
      fail "$name does not compile on its own as $lang"
  done
done

# run_consumer PROGRAM: runs it and checks that it reports the versions the
# pkg-config files give and that every library of ours it loads comes from the
# prefix (not from the build tree or .deps/).
run_consumer() {
  local program=$1 out
  out=$("$program") || fail "$program failed"
  for lib in qel12 qelvantu qelkrt; do
    grep -qxF "$lib $(pkg-config --modversion "$lib")" <<<"$out" ||
      fail "$program reports another version of $lib than $lib.pc: $out"
  done
  ldd "$program" | grep -E 'libqel|libos2emu|libmikmod' | grep -v "=> $prefix/" &&
    fail "$program loads the libraries above from outside $prefix"
  echo "install-check: $program runs: $(tr '\n' ' ' <<<"$out")"
}

pcdir=$(dirname "$(find "$prefix" -name qel12.pc)")
libdir=$(dirname "$pcdir")

# Through pkg-config, as the README tells: the prefix is not one the loader
# searches, so the program finds the libraries through LD_LIBRARY_PATH.
export PKG_CONFIG_PATH="$pcdir"
(cd "$work" && cc "$here/consumer.c" $(pkg-config --cflags --libs qel12 qelvantu qelkrt) -o consumer-pc) ||
  fail "the consumer does not build through pkg-config"
LD_LIBRARY_PATH="$libdir" run_consumer "$work/consumer-pc"

# Through the CMake package; CMake gives the program the prefix's run path.
cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/cmake-build" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the consumer does not build through find_package(qel)"; }
run_consumer "$work/cmake-build/qel-consumer"

# A moved prefix still serves: the .pc files and the libraries' run paths are
# relative to where they stand.
mv "$prefix" "$work/moved"
prefix="$work/moved"
export PKG_CONFIG_PATH="$prefix/${pcdir#"$work/prefix/"}"
libdir="$prefix/${libdir#"$work/prefix/"}"
(cd "$work" && cc "$here/consumer.c" $(pkg-config --cflags --libs qel12 qelvantu qelkrt) -o consumer-moved) ||
  fail "the consumer does not build against the moved prefix"
LD_LIBRARY_PATH="$libdir" run_consumer "$work/consumer-moved"

echo "install-check: ok"
