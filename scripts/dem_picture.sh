#!/usr/bin/env bash
# The README's pictures of a DEM: the example valley with the modelled bed burned in,
# hillshaded by GDAL's own tools (gdal-bin), written to docs/dem-hillshade.png; and the bed
# between every fourth cross-section (200 m apart) made both ways, the sections' fill above
# and the channel the scan saw below, side by side in docs/dem-bed-between.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batch="$root/build/quendal-batch"
"$batch" dem --dmt "$root/examples/valley_dmt.las" --xs "$root/examples/valley_xs.txt" \
    --q 40 --n 0.035 --cell 1 --crs 32633 --out "$work/dem.tif" >/dev/null
gdaldem hillshade -q -z 4 -combined "$work/dem.tif" "$work/shade.tif"
gdal_translate -q -of PNG -outsize 1000 402 "$work/shade.tif" "$docs/dem-hillshade.png"
rm -f "$docs/dem-hillshade.png.aux.xml"
echo "$docs/dem-hillshade.png written"

# Every fourth cross-section: the sections' fill cuts across the meanders (its dry cut is
# allowed here, which dem would refuse), the channel follows them.
awk 'NR % 8 == 1 || NR % 8 == 2' "$root/examples/valley_xs.txt" >"$work/xs4.txt"
for way in sections channel; do
    "$batch" dem --dmt "$root/examples/valley_dmt.las" --xs "$work/xs4.txt" --q 40 --n 0.035 --cell 1 \
        --crs 32633 --bed-between "$way" --max-dry-cut 1e9 --out "$work/$way.tif" >/dev/null 2>&1
    gdaldem hillshade -q -z 4 -combined "$work/$way.tif" "$work/$way-shade.tif"
done
/usr/bin/python3 - "$work/sections-shade.tif" "$work/channel-shade.tif" "$docs/dem-bed-between.png" <<'PY'
import sys
from osgeo import gdal
import numpy as np
gdal.UseExceptions()
top, bottom = (gdal.Open(p).ReadAsArray() for p in sys.argv[1:3])
gap = np.full((8, top.shape[1]), 255, dtype=top.dtype)
both = np.vstack([top, gap, bottom])
memory = gdal.GetDriverByName("MEM").Create("", both.shape[1], both.shape[0], 1, gdal.GDT_Byte)
memory.GetRasterBand(1).WriteArray(both)
gdal.GetDriverByName("PNG").CreateCopy(sys.argv[3], memory)
PY
rm -f "$docs/dem-bed-between.png.aux.xml"
echo "$docs/dem-bed-between.png written"
