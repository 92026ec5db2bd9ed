#!/usr/bin/env bash
# Fails when a header that is installed includes something its users may not have or must not
# see: pybind11, Python.h, a detail/ header, a header that is not installed, or any header
# outside the C++ standard library (system headers such as <sys/mman.h>, zlib, TBB, ...).
#
#   check-public-headers.sh            checks the headers that would be installed
#                                      (core/<module>/*.hpp outside detail/)
#   check-public-headers.sh BUILD_DIR  installs that build into a temporary prefix and checks
#                                      what was installed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ge 1 ]; then
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$1" --prefix "$prefix" >/dev/null
  include_root="$prefix/include"
  mapfile -t headers < <(cd "$include_root" && find tarvelo -name '*.hpp' | sort)
else
  mapfile -t headers < <(cd "$root/core" && find . -mindepth 2 -maxdepth 2 -name '*.hpp' | sed 's|^\./|tarvelo/|' | sort)
fi

installed=" ${headers[*]} "
failures=0
for header in "${headers[@]}"; do
  if [ $# -ge 1 ]; then file="$include_root/$header"; else file="$root/core/${header#tarvelo/}"; fi
  case "$header" in */detail/*)
    echo "$header: a detail/ header is installed"
    failures=$((failures + 1))
    continue ;;
  esac
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$line")
    reason=""
    case "$line" in
      *'"'*)
        if [[ "$target" == */detail/* ]]; then reason="includes a detail/ header"
        elif [[ "$installed" != *" $target "* ]]; then reason="includes a header that is not installed"
        fi ;;
      *)
        # The standard library's headers have plain names: <vector>, <cstdint>.
        if [[ "$target" == pybind11/* || "$target" == Python.h ]]; then reason="includes Python or pybind11"
        elif [[ "$target" == */* || "$target" == *.* ]]; then reason="includes a header outside the C++ standard library"
        fi ;;
    esac
    if [ -n "$reason" ]; then
      echo "$header: $reason: $line"
      failures=$((failures + 1))
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done

if [ "$failures" -gt 0 ]; then
  echo "$failures problem(s) in the public headers."
  exit 1
fi
echo "The ${#headers[@]} public headers include only the standard library and each other."
