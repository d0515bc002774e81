#!/usr/bin/env bash
# The README's picture of the results GeoPackage: the example valley's DEM hillshaded, the
# bed points coloured by their depth below the water, the channel's outline, the
# cross-sections and the thalweg drawn over it by GDAL's own tools (gdal-bin), written to
# docs/gis-results.png. QGIS shows the same layers; this draws them without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/quendal-batch" dem --dmt "$root/examples/valley_dmt.las" --xs "$root/examples/valley_xs.txt" \
    --q 40 --n 0.035 --cell 1 --crs 32633 --out "$work/dem.tif" --gpkg "$work/results.gpkg" >/dev/null 2>&1
gdaldem hillshade -q -z 4 -combined "$work/dem.tif" "$work/shade.tif"
gdal_translate -q -b 1 -b 1 -b 1 "$work/shade.tif" "$work/picture.tif"
draw() { # red green blue, then which features (gdal_rasterize's options)
  local r=$1 g=$2 b=$3
  shift 3
  gdal_rasterize -q "$@" -b 1 -b 2 -b 3 -burn "$r" -burn "$g" -burn "$b" "$work/results.gpkg" "$work/picture.tif"
}
# depth classes of the bed points, light to dark blue, as the GeoPackage's QGIS style has them
classes=("0 0.5 198 219 239" "0.5 1 107 174 214" "1 1.5 66 146 198" "1.5 2 33 113 181" "2 100 8 69 148")
for c in "${classes[@]}"; do
  read -r low high r g b <<<"$c"
  draw "$r" "$g" "$b" -l bed_points -where "depth_m >= $low AND depth_m < $high"
done
draw 250 250 250 -dialect SQLite -sql "SELECT ST_Boundary(geom) FROM channel"
draw 220 40 40 -l cross_sections
draw 255 200 0 -l thalweg
gdal_translate -q -of PNG -outsize 1000 402 -r nearest "$work/picture.tif" "$docs/gis-results.png"
rm -f "$docs/gis-results.png.aux.xml"
echo "$docs/gis-results.png written"
