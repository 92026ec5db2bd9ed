#!/usr/bin/env bash
# Builds examples/consumer the ways another project would use tarvelo: against the package
# installed from each BUILD_DIR into a temporary prefix, and with tarvelo's sources built
# alongside (FetchContent). Runs them all and checks they print the same analysis. The builds
# given must cover both kinds of library: one static (BUILD_SHARED_LIBS=OFF) and one shared.
# Of a shared install it also checks that the libraries carry a SONAME and export no detail
# names: those are the libraries' own machinery.
# Usage: scripts/check-consumer.sh BUILD_DIR [BUILD_DIR...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: check-consumer.sh BUILD_DIR [BUILD_DIR...]" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

results=()
kinds=" "
number=0
for build_dir in "$@"; do
  number=$((number + 1))
  prefix="$scratch/prefix-$number"
  cmake --install "$build_dir" --prefix "$prefix" >/dev/null
  libdir=$(find "$prefix" -name 'libtarvelo_core.*' -printf '%h\n' | head -n 1)
  if [ -e "$libdir/libtarvelo_core.so" ]; then
    kind=shared
    for library in "$libdir"/libtarvelo_*.so; do
      # grep reads to the end: a grep -q that stops early would fail objdump under pipefail.
      if ! objdump -p "$library" | grep SONAME >/dev/null; then
        echo "$library has no SONAME." >&2
        exit 1
      fi
      detail_names=$(nm -DC --defined-only "$library" | grep -E 'tarvelo::([A-Za-z_]+::)*detail::' || true)
      if [ -n "$detail_names" ]; then
        echo "$library exports detail names:" >&2
        echo "$detail_names" | head -n 20 >&2
        exit 1
      fi
    done
  else
    kind=static
  fi
  kinds+="$kind "
  consumer="$scratch/installed-$number"
  cmake -S "$root/examples/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$consumer" -j"$(nproc)" >/dev/null
  results+=("installed $kind package ($build_dir): $("$consumer/analyze_sheet")")
  if [ -x "$consumer/find_interpreter" ]; then "$consumer/find_interpreter"; fi
done

cmake -S "$root/examples/consumer" -B "$scratch/fetched" -DTARVELO_SOURCE_DIR="$root" >/dev/null
cmake --build "$scratch/fetched" -j"$(nproc)" >/dev/null
results+=("FetchContent: $("$scratch/fetched/analyze_sheet")")

status=0
first=${results[0]#*: }
for result in "${results[@]}"; do
  echo "$result"
  if [ "${result#*: }" != "$first" ]; then status=1; fi
done
if [ "$status" -ne 0 ]; then
  echo "The builds of the consumer example disagree." >&2
  exit 1
fi
for kind in static shared; do
  if [[ "$kinds" != *" $kind "* ]]; then
    echo "No $kind install was checked: give a build with BUILD_SHARED_LIBS=$([ $kind = shared ] && echo ON || echo OFF) too." >&2
    exit 1
  fi
done
