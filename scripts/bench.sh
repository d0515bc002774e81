#!/usr/bin/env bash
# Builds and runs the benchmarks, each beside its baseline, then the two memory checks, then
# whole processes in turns (bench/alternate.py): the DEM against a numpy script, the start-up,
# the loaders against Armadillo's and a fast_float program.
# The first run writes the 5-million-point terrain (about 140 MB) into build/bench-data.
# Runs under Xvfb: drawing needs a display. Arguments go to Google Benchmark
# (for example --benchmark_filter=load). QUENDAL_BENCH_POINTS=N uses a terrain of N points
# instead (a quick check that everything runs; the figures then mean little);
# QUENDAL_BENCH_ROUNDS=N sets the rounds of whole processes (7).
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
data="$root/build/bench-data"
rounds=${QUENDAL_BENCH_ROUNDS:-7}
echo "Whole processes, as a user starts them, warm file cache, $rounds rounds in turns (bench/alternate.py);"
echo "the machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"
printf '512100 1043100\n512100 1043150\n' >"$data/two_clicks.txt"
printf '1 1 1\n2 2 2\n3 1 2\n' >"$data/three_points.xyz"
# 50 cross-sections 20 m wide across the benchmark terrain, as the in-process DEM benchmark has them.
python3 -c '
import math, sys
with open(sys.argv[1], "w") as f:
    for k in range(50):
        x, y, level = 514900 - 57.0 * k, 1044000 + 300 * math.sin(k / 8.0), 215 - 0.05 * k
        f.write("%.2f %.2f %.2f\n%.2f %.2f %.2f\n" % (x, y + 10, level, x + 2, y - 10, level))
' "$data/fifty_xs.txt"
batch="$root/build/quendal-batch"
# The sections' fill: the benchmark terrain shows no channel of water along the cross-sections
# (its water leaks out of the valley, which the bed along the channel refuses).
dem="dem --xs $data/fifty_xs.txt --q 40 --n 0.035 --cell 1 --bed-between sections"
/usr/bin/python3 "$root/bench/alternate.py" "$rounds" "$data/whole.json" \
    "dem 1 m, LAS (quendal-batch)" "$batch $dem --dmt ${terrain%.xyz}.las --out $data/ours.tif" \
    "dem 1 m, LAS (numpy script, 1 core + GDAL)" "/usr/bin/python3 $root/bench/dem_numpy.py ${terrain%.xyz}.las 1 $data/numpy.tif" \
    "dem 1 m, text (quendal-batch)" "$batch $dem --dmt $terrain --out $data/ours.tif" \
    "dem 1 m, text (numpy script)" "/usr/bin/python3 $root/bench/dem_numpy.py $terrain 1 $data/numpy.tif" \
    "info, 3-point terrain (start-up)" "$batch info --dmt $data/three_points.xyz" \
    "info (our loader, 2 threads)" "$batch info --dmt $terrain" \
    "arma::mat::load(auto_detect) (1 thread)" "$root/build/quendal_arma_load $terrain" \
    "fast_float on 2 threads, 2 MB pages" "$root/build/quendal_fast_float_load $terrain" \
    "info, the same points as LAS" "$batch info --dmt ${terrain%.xyz}.las" \
    "elevations, 2 points" "$batch elevations --dmt $terrain --points $data/two_clicks.txt --radius 10 --out /dev/null"
python3 - "$data/whole.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
m = lambda name: r[name]["median"]
print("dem, LAS: %.1f times faster than the numpy script" % (m("dem 1 m, LAS (numpy script, 1 core + GDAL)") / m("dem 1 m, LAS (quendal-batch)")))
print("dem, text: %.1f times faster than the numpy script" % (m("dem 1 m, text (numpy script)") / m("dem 1 m, text (quendal-batch)")))
print("start-up: %.0f ms" % (m("info, 3-point terrain (start-up)") * 1e3))
print("our loader: %.1f times faster than arma::mat::load, %.2f times the time of the fast_float program"
      % (m("arma::mat::load(auto_detect) (1 thread)") / m("info (our loader, 2 threads)"),
         m("info (our loader, 2 threads)") / m("fast_float on 2 threads, 2 MB pages")))
print("elevations with 2 points: %.2f times the load" % (m("elevations, 2 points") / m("info (our loader, 2 threads)")))
PY
/usr/bin/time -o "$data/faults.txt" -f "page faults of quendal-batch info on it: %R" \
    "$batch" info --dmt "$terrain" >/dev/null 2>&1
cat "$data/faults.txt"
echo "the machine's load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
