#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each on its seed corpus (the native reader targets for the optional third time).
# Usage: fuzz/run.sh <build-dir> <seconds-per-target> [native-reader-seconds]
# Exits non-zero when a target finds a fault; the input that found it is left in
# <build-dir>/fuzz-artifacts/. New inputs go to <build-dir>/fuzz-corpus/, never to the repo.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 <build-dir> <seconds-per-target> [native-reader-seconds]" >&2
  exit 2
fi
build=$1
seconds=$2
native_seconds=${3:-$2}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=(fuzz_cif_tokens fuzz_pdbx_reader fuzz_analyzer_options)
native_targets=(fuzz_extxyz_reader fuzz_xyz_reader fuzz_lammps_dump_text_reader fuzz_lammps_data_reader
  fuzz_vasp_reader fuzz_vasp_xdatcar_reader fuzz_gromacs_reader fuzz_dcd_reader fuzz_xtc_reader fuzz_trr_reader
  fuzz_netcdf_reader)

cmake -S "$source_dir" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
  -DTARVELO_WITH_FUZZ=ON -DTARVELO_WITH_TESTS=OFF -DTARVELO_WITH_BENCH=OFF \
  -DTARVELO_WITH_PYTHON=OFF -DTARVELO_SANITIZER=address,undefined >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" "${native_targets[@]}"

failed=()
for target in "${targets[@]}" "${native_targets[@]}"; do
  dict="$source_dir/fuzz/cif.dict"
  time=$seconds
  if [[ $target == fuzz_analyzer_options ]]; then
    dict="$source_dir/fuzz/options.dict"
  elif [[ $target == fuzz_dcd_reader || $target == fuzz_xtc_reader || $target == fuzz_trr_reader ||
          $target == fuzz_netcdf_reader ]]; then
    dict="$source_dir/fuzz/binary.dict"
    time=$native_seconds
  elif [[ $target != fuzz_cif_tokens && $target != fuzz_pdbx_reader ]]; then
    dict="$source_dir/fuzz/native.dict"
    time=$native_seconds
  fi
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${time}s"
  if ! "$build/fuzz/$target" "$corpus" "$source_dir/fuzz/corpus/$target" \
      -dict="$dict" -max_total_time="$time" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" -print_final_stats=1; then
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-artifacts)" >&2
  exit 1
fi
echo "fuzzing found no fault"
