#!/usr/bin/env bash
# The DEM at LiDAR scale: writes a LAS terrain of QUENDAL_BIG_POINTS points (100 million,
# 2.8 GB, by default) into build/bench-data, then times `quendal-batch dem` at 1 m on it as a
# user starts it and prints its steps, its time and its peak memory against the point
# matrix (24 bytes a point). The terrain is the benchmarks' one, made larger: the same
# 3 x 2 km with more points.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
points=${QUENDAL_BIG_POINTS:-100000000}
if ((points % 1000000 == 0)); then label="$((points / 1000000))M"; else label=$points; fi
data="$root/build/bench-data"
# The benchmark binary writes the LAS file on its first use of it (and times its load).
QUENDAL_BENCH_POINTS=$points xvfb-run -a "$root/build/quendal_bench" --benchmark_filter='BM_load_las/' \
    --benchmark_repetitions=1 >/dev/null 2>&1
python3 -c '
import math, sys
with open(sys.argv[1], "w") as f:
    for k in range(50):
        x, y, level = 514900 - 57.0 * k, 1044000 + 300 * math.sin(k / 8.0), 215 - 0.05 * k
        f.write("%.2f %.2f %.2f\n%.2f %.2f %.2f\n" % (x, y + 10, level, x + 2, y - 10, level))
' "$data/fifty_xs.txt"
echo "the machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"
/usr/bin/time -o "$data/big_time.txt" -f "%e %M" "$root/build/quendal-batch" dem --dmt "$data/terrain_$label.las" \
    --xs "$data/fifty_xs.txt" --q 40 --n 0.035 --cell 1 --out "$data/big_dem.tif" 2>&1 >/dev/null
read -r seconds peak_kb <"$data/big_time.txt"
python3 -c '
import sys
points, seconds, peak = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]) * 1024
matrix = 24 * points
print("dem at 1 m on %d points: %.1f s, peak memory %.2f GB, %.2f times the %.2f GB point matrix"
      % (points, seconds, peak / 1e9, peak / matrix, matrix / 1e9))
' "$points" "$seconds" "$peak_kb"
rm -f "$data/big_dem.tif"
