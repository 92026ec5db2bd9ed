#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each on its seed corpus.
# Usage: fuzz/run.sh <build-dir> <seconds-per-target>
# Exits non-zero when a target finds a fault; the input that found it is left in
# <build-dir>/fuzz-artifacts/. New inputs go to <build-dir>/fuzz-corpus/, never to the repo.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <build-dir> <seconds-per-target>" >&2
  exit 2
fi
build=$1
seconds=$2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=(fuzz_cif_tokens fuzz_pdbx_reader)

cmake -S "$source_dir" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
  -DTARVELO_WITH_FUZZ=ON -DTARVELO_WITH_TESTS=OFF -DTARVELO_WITH_BENCH=OFF \
  -DTARVELO_WITH_PYTHON=OFF -DTARVELO_SANITIZER=address,undefined >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "$corpus" "$source_dir/fuzz/corpus/$target" \
      -dict="$source_dir/fuzz/cif.dict" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" -print_final_stats=1; then
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-artifacts)" >&2
  exit 1
fi
echo "fuzzing found no fault"
