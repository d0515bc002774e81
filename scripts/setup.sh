#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quendal need.
# Safe to run again: it asks apt only for what is missing, and runs `apt-get update` once.
set -euo pipefail

packages=(
  g++ cmake make pkg-config dpkg-dev file
  libarmadillo-dev libcli11-dev libgdal-dev
  libwxgtk3.2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3 python3-xlib python3-numpy python3-gdal
  clang libclang-rt-14-dev hyperfine libfast-float-dev libnlopt-dev libnlopt-cxx-dev
  gdal-bin time
  qgis python3-qgis qgis-providers
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
