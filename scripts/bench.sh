#!/usr/bin/env bash
# Builds and runs the benchmarks, each beside its baseline, then the two memory checks.
# The first run writes the 5-million-point terrain (about 140 MB) into build/bench-data.
# Runs under Xvfb: drawing needs a display. Arguments go to Google Benchmark
# (for example --benchmark_filter=load).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/quendal_bench" "$@"
echo
echo "Peak memory of loading the 5-million-point terrain:"
"$root/build/quendal_load_peak"
echo "Peak memory of a session (load, Show DMT, Define XS) on it:"
QUENDAL_SESSION_TERRAIN="$root/build/bench-data/terrain_5M.xyz" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$root/build/tests/quendal_gui_tests" --gtest_filter='SessionPeak.*' | grep -E 'terrain matrix|OK|FAILED'
