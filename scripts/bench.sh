#!/usr/bin/env bash
# Builds and runs the benchmarks (under Xvfb: the drawing baseline needs a display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/quendal_bench" "$@"
