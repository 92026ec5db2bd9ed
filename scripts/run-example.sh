#!/usr/bin/env bash
# Installs what is missing, builds, and analyses the shipped example trajectory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-dependencies.sh"
"$root/scripts/build.sh" "$root/build" -DTARVELO_WITH_TESTS=OFF
"$root/build/tools/tarvelo-ring-percolation-analyze" "${1:-$root/examples/graphene-oxide-sheet.extxyz}"
