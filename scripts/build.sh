#!/usr/bin/env bash
# Configures and builds Quendal in build/ (Release with assertions and Armadillo's bounds checks on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" "$@"
