#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: in a Release
# build with the default compiler (gcc), and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer compiled by clang, so that neither compiler breaks the build
# unnoticed. Between the two it
# checks the installed headers and builds another project against a static and a shared
# install and through FetchContent. Then checks that
# the Python-free library builds and passes its tests without libpython, and ends with a short
# fuzzing run of the PDBx/mmCIF reader and the native trajectory readers. The manual is built
# (warnings as errors) and checked after the Release tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-dependencies.sh"

echo "== Release build and tests"
"$root/scripts/build.sh" "$root/build" -DTARVELO_WITH_TESTS=ON -DTARVELO_WITH_BENCH=ON
ctest --no-tests=error --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== The manual, built from the Release build, its examples run and its references checked"
bash "$root/scripts/build-docs.sh" "$root/build"

echo "== Public headers of the installed library"
bash "$root/scripts/check-public-headers.sh" "$root/build"

echo "== The installed packages (static and shared libraries) and FetchContent, used by another project"
"$root/scripts/build.sh" "$root/build-shared" -DBUILD_SHARED_LIBS=ON -DTARVELO_WITH_TESTS=OFF \
  -DTARVELO_WITH_PYTHON_MODULE=OFF
bash "$root/scripts/check-consumer.sh" "$root/build" "$root/build-shared"

echo "== Sanitizer build and tests, with clang"
# The extension module is left out here: loaded into an uninstrumented interpreter, an ASan
# build of it would need the runtime preloaded; the Release build tests it.
"$root/scripts/build.sh" "$root/build-sanitize" -DTARVELO_WITH_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DTARVELO_SANITIZER=address,undefined \
  -DCMAKE_CXX_COMPILER="${CXX_SANITIZE:-clang++}" -DTARVELO_WITH_PYTHON_MODULE=OFF
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --no-tests=error --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs"

echo "== Python-free build and tests, gzip through zlib"
"$root/scripts/build.sh" "$root/build-python-free" -DTARVELO_WITH_TESTS=ON -DTARVELO_WITH_PYTHON=OFF \
  -DTARVELO_WITH_ISAL=OFF
ctest --no-tests=error --test-dir "$root/build-python-free" --output-on-failure -j"$jobs"

echo "== Fuzzing the PDBx/mmCIF token rules and reader, 30 s each, and the native readers, 20 s each"
bash "$root/fuzz/run.sh" "$root/build-fuzz" 30 20
echo "All tests passed."
