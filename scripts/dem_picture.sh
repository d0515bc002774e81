#!/usr/bin/env bash
# The README's picture of a DEM: the example valley with the modelled bed burned in,
# hillshaded by GDAL's own tools (gdal-bin), written to docs/dem-hillshade.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/quendal-batch" dem --dmt "$root/examples/valley_dmt.las" --xs "$root/examples/valley_xs.txt" \
    --q 40 --n 0.035 --cell 1 --crs 32633 --out "$work/dem.tif" >/dev/null
gdaldem hillshade -q -z 4 -combined "$work/dem.tif" "$work/shade.tif"
gdal_translate -q -of PNG -outsize 1000 402 "$work/shade.tif" "$docs/dem-hillshade.png"
rm -f "$docs/dem-hillshade.png.aux.xml"
echo "$docs/dem-hillshade.png written"
