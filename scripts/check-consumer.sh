#!/usr/bin/env bash
# Builds examples/consumer the two ways another project would use tarvelo: against the package
# installed from BUILD_DIR into a temporary prefix, and with tarvelo's sources built alongside
# (FetchContent). Runs both and checks they print the same analysis.
# Usage: scripts/check-consumer.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
cmake -S "$root/examples/consumer" -B "$scratch/installed" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/installed" -j"$(nproc)" >/dev/null
installed=$("$scratch/installed/analyze_sheet")
if [ -x "$scratch/installed/find_interpreter" ]; then "$scratch/installed/find_interpreter"; fi

cmake -S "$root/examples/consumer" -B "$scratch/fetched" -DTARVELO_SOURCE_DIR="$root" >/dev/null
cmake --build "$scratch/fetched" -j"$(nproc)" >/dev/null
fetched=$("$scratch/fetched/analyze_sheet")

echo "installed package: $installed"
echo "FetchContent:      $fetched"
if [ "$installed" != "$fetched" ]; then
  echo "The two builds of the consumer example disagree." >&2
  exit 1
fi
