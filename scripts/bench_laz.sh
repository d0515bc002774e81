#!/usr/bin/env bash
# LAZ against laz-perf (the LAZ decoder compiled to WebAssembly, from the npm registry,
# installed into build/bench-data on first use), and a delivery of tiles through a corridor:
#  1. each real sample file (../shared/las-samples, or the folder given as the first
#     argument) decoded QUENDAL_LAZ_ROUNDS times (2000) by each, one core, in turns,
#     QUENDAL_LAZ_TURNS times (5): medians and their ratio;
#  2. a tile of a generated delivery (QUENDAL_TILE_POINTS points, 5 million; point format 6,
#     chunks of 50,000), and one in point format 3: ours and laz-perf on one core (the same
#     points: a checksum of coordinates, returns, flags and classes), and ours on every core
#     against one;
#  3. twelve such tiles and a reach whose 25 m corridor keeps about 5 % of their points:
#     `quendal-batch info` through the corridor against reading the four tiles it touches
#     alone (bench/alternate.py, in turns), with the peak memory against the kept points'
#     matrix (24 bytes a point): the largest resident set, and the private memory at its
#     peak (bench/private_peak.py), which leaves out the mapped program and libraries;
#  4. the format 6 tile's 1 m cells as `quendal-batch dem` makes them (gaps filled), one way
#     against the other (build/bench/quendal_laz_cells, whole processes in turns, pinned
#     with taskset to 2, 4, 6, 8 and every core): straight into the cells (every chunk
#     decoded once for the grid and the sums, and up to the lattice's points again as the
#     tile's other classes are left out, on every core) against through the point matrix
#     (decoded once, on every core), with both peaks and the cells' checksum, which must
#     agree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
samples=${1:-$root/../shared/las-samples}
bash "$root/scripts/setup.sh"
# Node.js and npm run the baseline only: installed here, not by setup.sh.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
bash "$root/scripts/build.sh" >/dev/null
data="$root/build/bench-data"
mkdir -p "$data"
if [ ! -d "$data/node_modules/laz-perf" ]; then
  (cd "$data" && npm install --no-audit --no-fund laz-perf@0.0.7 >/dev/null)
fi
rounds=${QUENDAL_LAZ_ROUNDS:-2000}
turns=${QUENDAL_LAZ_TURNS:-5}
tile_points=${QUENDAL_TILE_POINTS:-5000000}
ours="$root/build/quendal_laz_decode"
theirs() { NODE_PATH="$data/node_modules" node "$root/bench/laz_perf_decode.js" "$@"; }
rate() { cut -d' ' -f1; }
median_ratio() { # NAME "OURS..." "THEIRS..." LABEL
  python3 - "$@" <<'PY'
import statistics, sys
name, a, b, label = sys.argv[1], [float(v) for v in sys.argv[2].split()], [float(v) for v in sys.argv[3].split()], sys.argv[4]
x, y = statistics.median(a), statistics.median(b)
print("%s: ours %.2f M points/s, %s %.2f M points/s: %.1f times (medians of %d turns)" % (name, x / 1e6, label, y / 1e6, x / y, len(a)))
PY
}
echo "the machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"

echo "1. The sample files, both decoders on one core:"
for file in "$samples"/*.laz; do
  a=() b=()
  for ((t = 0; t < turns; ++t)); do
    a+=("$("$ours" "$file" "$rounds" | rate)")
    b+=("$(theirs "$file" "$rounds" | rate)")
  done
  median_ratio "$(basename "$file")" "${a[*]}" "${b[*]}" laz-perf
done

tiles="$data/laz_$tile_points"
"$root/build/quendal_laz_files" "$tiles" "$tile_points"
for tile in "$tiles/tiles/tile_0_1.laz" "$tiles/tile_format3.laz"; do
  format=$([ "$tile" = "$tiles/tile_format3.laz" ] && echo "3, every field decoded" || echo "6, four layers decoded")
  echo "2. A tile of $tile_points points (point format $format):"
  ours_sum=$("$ours" "$tile" 1 sum | grep -o 'sum [0-9]*')
  theirs_sum=$(theirs "$tile" 1 sum | grep -o 'sum [0-9]*')
  [ "$ours_sum" = "$theirs_sum" ] && echo "  the same points as laz-perf's ($ours_sum)" || { echo "  DIFFERENT points: ours $ours_sum, laz-perf $theirs_sum"; exit 1; }
  a=() b=() c=()
  for ((t = 0; t < turns; ++t)); do
    a+=("$("$ours" "$tile" 1 1 | rate)")
    b+=("$(theirs "$tile" 1 | rate)")
    c+=("$("$ours" "$tile" 1 "$(nproc)" | rate)")
  done
  median_ratio "  one core" "${a[*]}" "${b[*]}" laz-perf
  median_ratio "  $(nproc) cores" "${c[*]}" "${a[*]}" "ours on one core"
done

echo "3. Twelve tiles, a corridor of 25 m (whole processes, in turns):"
batch="$root/build/quendal-batch"
# One string: alternate.py splits it on spaces (the paths have none).
through="$batch info --dmt $tiles/tiles --xs $tiles/corridor_xs.txt --corridor 25"
told=$($through 2>&1)
kept=$(grep -m1 -o '^[0-9]* points' <<<"$told" | cut -d' ' -f1)
grep corridor <<<"$told"
printf '1 1 1\n2 2 2\n3 1 2\n' >"$data/three_points.xyz"
/usr/bin/python3 "$root/bench/alternate.py" "$turns" "$data/corridor.json" \
    "info through the corridor (12 tiles)" "$through" \
    "info of the 4 tiles it touches, alone" "$batch info --dmt $tiles/kept_tiles.lst" \
    "info of 3 points (the process alone)" "$batch info --dmt $data/three_points.xyz"
# The private memory at its peak (the load's own), and the mapped files beside it.
/usr/bin/python3 "$root/bench/private_peak.py" $through >"$data/corridor_private.json"
python3 - "$data/corridor.json" "$kept" "$data/corridor_private.json" <<'PY'
import json, sys
r, kept = json.load(open(sys.argv[1])), int(sys.argv[2])
private = json.load(open(sys.argv[3]))
ours, alone = r["info through the corridor (12 tiles)"], r["info of the 4 tiles it touches, alone"]
start = r["info of 3 points (the process alone)"]["peak_bytes"]
print("  corridor: %.2f times the time of the kept tiles alone; peak memory %.2f times the kept points' matrix (%d points),"
      " %.2f times above the process's own %.0f MB"
      % (ours["median"] / alone["median"], ours["peak_bytes"] / (kept * 24.0), kept,
         (ours["peak_bytes"] - start) / (kept * 24.0), start / 1e6))
print("  private memory at its peak %.0f MB: %.2f times the kept points' matrix (the program's and libraries' mapped"
      " files %.0f MB beside it)"
      % (private["private_peak_bytes"] / 1e6, private["private_peak_bytes"] / (kept * 24.0),
         private["mapped_files_bytes"] / 1e6))
PY

echo "4. The format 6 tile's cells straight from the file against through its matrix (whole processes, in turns):"
cells="$root/build/bench/quendal_laz_cells"
tile="$tiles/tiles/tile_0_1.laz"
[ "$("$cells" "$tile" cells)" = "$("$cells" "$tile" matrix)" ] && echo "  the same cells either way" || { echo "  DIFFERENT cells"; exit 1; }
for cores in 2 4 6 8 "$(nproc)"; do
  ((cores <= $(nproc))) || continue
  pin="taskset -c 0-$((cores - 1))"
  /usr/bin/python3 "$root/bench/alternate.py" "$turns" "$data/laz_cells_$cores.json" \
      "cells" "$pin $cells $tile cells" "matrix" "$pin $cells $tile matrix" >/dev/null
  python3 - "$data/laz_cells_$cores.json" "$cores" "$turns" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
c, m = r["cells"], r["matrix"]
print("  %s cores: straight into the cells %.0f ms, %.0f MB; through the matrix %.0f ms, %.0f MB (medians of %d turns)"
      % (sys.argv[2], c["median"] * 1e3, c["peak_bytes"] / 1e6, m["median"] * 1e3, m["peak_bytes"] / 1e6, int(sys.argv[3])))
PY
done
