#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake
  pybind11-dev python3-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libisal-dev python3-numpy python3-ase python3-spglib python3-gemmi
  libgtest-dev libbenchmark-dev xz-utils zstd
  clang libclang-rt-14-dev
  libcli11-dev libtbb-dev
  python3-pybind11 python3-pytest python3-pip python3-venv python3-setuptools
  python3-dask python3-distributed python3-pandas
  python3-mdanalysis libnetcdf-dev python3-zstandard
  librsvg2-bin chromium inkscape python3-pil
  python3-sphinx furo python3-myst-parser python3-breathe python3-numpydoc doxygen
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
