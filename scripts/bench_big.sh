#!/usr/bin/env bash
# The DEM at LiDAR scale: writes a LAS terrain of QUENDAL_BIG_POINTS points (100 million,
# 2.8 GB, by default) into build/bench-data, then times, in QUENDAL_BIG_ROUNDS rounds in
# turns (bench/alternate.py, 3 by default), `quendal-batch dem` at 1 m on it as a user starts
# it, the numpy script (bench/dem_numpy.py) on the same file, and the floor: the file's bytes
# read on every core, and gdal_translate writing the same grid with the same creation
# options. Prints our steps, the ratio to the numpy script, both peaks, and our time as a
# multiple of the floor. The terrain is the benchmarks' one, made larger: the same 3 x 2 km
# with more points.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
points=${QUENDAL_BIG_POINTS:-100000000}
rounds=${QUENDAL_BIG_ROUNDS:-3}
if ((points % 1000000 == 0)); then label="$((points / 1000000))M"; else label=$points; fi
data="$root/build/bench-data"
las="$data/terrain_$label.las"
batch="$root/build/quendal-batch"
# The benchmark binary writes the LAS file on its first use of it (and times its load).
if [[ ! -f "$las" ]]; then
    QUENDAL_BENCH_POINTS=$points xvfb-run -a "$root/build/quendal_bench" --benchmark_filter='BM_load_las/' \
        --benchmark_repetitions=1 >/dev/null 2>&1
fi
python3 -c '
import math, sys
with open(sys.argv[1], "w") as f:
    for k in range(50):
        x, y, level = 514900 - 57.0 * k, 1044000 + 300 * math.sin(k / 8.0), 215 - 0.05 * k
        f.write("%.2f %.2f %.2f\n%.2f %.2f %.2f\n" % (x, y + 10, level, x + 2, y - 10, level))
' "$data/fifty_xs.txt"
echo "the machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"
# The sections' fill: the benchmark terrain shows no channel of water along the cross-sections.
dem="$batch dem --dmt $las --xs $data/fifty_xs.txt --q 40 --n 0.035 --cell 1 --bed-between sections --out $data/big_dem.tif"
echo "dem's steps in a first run:"
$dem 2>&1 >/dev/null | grep -E '^(load|cells|gaps|bed|GeoTIFF) ' | tr '\n' ',' | sed 's/,$/\n/; s/,/, /g'
# The floor's grid: the same cells, uncompressed, for gdal_translate to compress as we do.
gdal_translate -q -co TILED=YES "$data/big_dem.tif" "$data/big_raw.tif"
options="-co TILED=YES -co COMPRESS=DEFLATE -co PREDICTOR=3 -co BIGTIFF=IF_SAFER -co NUM_THREADS=ALL_CPUS"
/usr/bin/python3 "$root/bench/alternate.py" "$rounds" "$data/big.json" \
    "dem 1 m (quendal-batch)" "$dem" \
    "dem 1 m (numpy script, 1 core + GDAL)" "/usr/bin/python3 $root/bench/dem_numpy.py $las 1 $data/big_numpy.tif" \
    "floor: the file's bytes read on every core" "$root/build/quendal_read_bytes $las" \
    "floor: gdal_translate of the grid, same options" "gdal_translate -q $options $data/big_raw.tif $data/big_floor.tif"
/usr/bin/python3 - "$data/big.json" "$data/big_dem.tif" "$points" <<'PY'
import json, sys
from osgeo import gdal
r = json.load(open(sys.argv[1]))
m = lambda name: r[name]["median"]
ours, numpy = m("dem 1 m (quendal-batch)"), m("dem 1 m (numpy script, 1 core + GDAL)")
floor = m("floor: the file's bytes read on every core") + m("floor: gdal_translate of the grid, same options")
d = gdal.Open(sys.argv[2])
cells = d.RasterXSize * d.RasterYSize
points = int(sys.argv[3])
peak = r["dem 1 m (quendal-batch)"]["peak_bytes"]
print("dem: %.1f times faster than the numpy script; %.2f times the floor (%.2f s: the bytes read, then "
      "gdal_translate)" % (numpy / ours, ours / floor, floor))
print("peaks: ours %.2f GB, the numpy script's %.2f GB; the grid %d x %d = %.1f million cells (%.2f GB as Float32), "
      "the point matrix would be %.2f GB" % (peak / 1e9, r["dem 1 m (numpy script, 1 core + GDAL)"]["peak_bytes"] / 1e9,
      d.RasterXSize, d.RasterYSize, cells / 1e6, 4 * cells / 1e9, 24 * points / 1e9))
PY
echo "the machine's load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$data/big_dem.tif" "$data/big_raw.tif" "$data/big_floor.tif" "$data/big_numpy.tif"
