#!/usr/bin/env bash
# Builds the HTML manual, offline, into BUILD_DIR/docs/html (default: build-docs/), with every
# warning an error. Builds the project in BUILD_DIR first unless it holds a built analyzer and
# Python module already (the test command hands over its Release build). Then checks the manual:
# its Python examples run as doctests, its shell examples are run against the analyzer and their
# output compared, and every public header, Python name and command-line option is in it. A
# public C++ declaration without its Doxygen comment fails the build.
#
#   scripts/build-docs.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-docs}")
"$root/scripts/install-dependencies.sh"

analyzer="$build/tools/tarvelo-ring-percolation-analyze"
if [ ! -x "$analyzer" ] || ! ls "$build"/python/tarvelo/_native*.so >/dev/null 2>&1; then
  "$root/scripts/build.sh" "$build" -DTARVELO_WITH_TESTS=OFF
fi

generated="$root/docs/_generated"
rm -rf "$generated"
mkdir -p "$generated"
export TARVELO_DOCS_BUILD="$build/docs"
export TARVELO_PYTHON_PATH="$build/python"
export TARVELO_SOURCE_DIR="$root"
export TARVELO_DOXYGEN_OUTPUT="$build/docs/doxygen"
mkdir -p "$TARVELO_DOXYGEN_OUTPUT"

echo "== C++ API (Doxygen XML)"
(cd "$root/docs" && doxygen Doxyfile)
# Doxygen reports an undocumented public declaration as a warning and goes on: the log decides.
if [ -s "$TARVELO_DOXYGEN_OUTPUT/warnings.log" ]; then
  cat "$TARVELO_DOXYGEN_OUTPUT/warnings.log" >&2
  echo "Doxygen warned about the public headers: every public declaration needs a comment that Doxygen reads." >&2
  exit 1
fi

echo "== Pages made from the program: help text, C++ reference, figures"
/usr/bin/python3 "$root/docs/make_generated.py" --analyzer "$analyzer" --output "$generated" \
  --doxygen-xml "$TARVELO_DOXYGEN_OUTPUT/xml"

echo "== HTML manual"
/usr/bin/python3 -m sphinx -W --keep-going -q -b html "$root/docs" "$build/docs/html"

echo "== Python examples of the manual, as doctests"
/usr/bin/python3 -m sphinx -W --keep-going -q -b doctest "$root/docs" "$build/docs/doctest"

echo "== Shell examples and completeness of the reference"
/usr/bin/python3 "$root/docs/check_manual.py" --analyzer "$analyzer" --python-path "$build/python"

echo "The manual is in $build/docs/html/index.html"
