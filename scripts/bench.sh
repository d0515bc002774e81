#!/usr/bin/env bash
# Builds and runs the benchmarks, each beside its baseline, then the two memory checks, then
# whole-process timings of loading the big terrain (hyperfine) against Armadillo's loader.
# The first run writes the 5-million-point terrain (about 140 MB) into build/bench-data.
# Runs under Xvfb: drawing needs a display. Arguments go to Google Benchmark
# (for example --benchmark_filter=load). QUENDAL_BENCH_POINTS=N uses a terrain of N points
# instead (a quick check that everything runs; the figures then mean little).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
points=${QUENDAL_BENCH_POINTS:-5000000}
if ((points % 1000000 == 0)); then label="$((points / 1000000))M"; else label=$points; fi
terrain="$root/build/bench-data/terrain_$label.xyz"
xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/quendal_bench" "$@"
echo
echo "Peak memory of loading the $label-point terrain:"
"$root/build/quendal_load_peak"
echo "Peak memory of a session (load, Show DMT, Define XS) on it:"
QUENDAL_SESSION_TERRAIN="$terrain" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$root/build/tests/quendal_gui_tests" --gtest_filter='SessionPeak.*' | grep -E 'terrain matrix|OK|FAILED'
echo
echo "Whole processes, as a user starts them (hyperfine, warm file cache):"
printf '512100 1043100\n512100 1043150\n' >"$root/build/bench-data/two_clicks.txt"
hyperfine --warmup 1 --runs 7 --export-json "$root/build/bench-data/whole.json" \
    -n "quendal-batch info (our loader)" "$root/build/quendal-batch info --dmt $terrain" \
    -n "arma::mat::load(auto_detect)" "$root/build/quendal_arma_load $terrain" \
    -n "fast_float on two threads" "$root/build/quendal_fast_float_load $terrain" \
    -n "quendal-batch info, the same points as LAS" "$root/build/quendal-batch info --dmt ${terrain%.xyz}.las" \
    -n "quendal-batch elevations, 2 points" \
       "$root/build/quendal-batch elevations --dmt $terrain --points $root/build/bench-data/two_clicks.txt --radius 10 --out /dev/null"
python3 - "$root/build/bench-data/whole.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, base = runs["quendal-batch info (our loader)"], runs["arma::mat::load(auto_detect)"]
parse = runs["fast_float on two threads"]
two = runs["quendal-batch elevations, 2 points"]
print("median: ours %.0f ms (system %.0f ms), baseline %.0f ms: %.1f times faster"
      % (ours["median"] * 1e3, ours["system"] * 1e3, base["median"] * 1e3, base["median"] / ours["median"]))
print("the two-thread fast_float parse %.0f ms: ours takes %.2f times its time"
      % (parse["median"] * 1e3, ours["median"] / parse["median"]))
print("elevations with 2 points %.0f ms: %.2f times the load" % (two["median"] * 1e3, two["median"] / ours["median"]))
las = runs["quendal-batch info, the same points as LAS"]
print("the same points as LAS %.0f ms: %.1f times faster than the text" % (las["median"] * 1e3, ours["median"] / las["median"]))
PY
/usr/bin/time -f "page faults of quendal-batch info on it: %R" "$root/build/quendal-batch" info --dmt "$terrain" >/dev/null
