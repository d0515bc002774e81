#!/usr/bin/env bash
# The README's picture of the results as QGIS draws them: the example valley's DEM hillshaded,
# the results GeoPackage's layers over it with the styles the file carries (the bed points by
# depth), rendered headless by PyQGIS to docs/qgis-results.png. Needs qgis and python3-qgis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/quendal-batch" dem --dmt "$root/examples/valley_dmt.las" --xs "$root/examples/valley_xs.txt" \
    --q 40 --n 0.035 --cell 1 --crs 32633 --out "$work/dem.tif" --gpkg "$work/results.gpkg" >/dev/null 2>&1
# QGIS keeps a profile and runtime files: here, in the temporary folder
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PYTHONDONTWRITEBYTECODE=1
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
rm -f "$docs/qgis-results.png"
/usr/bin/python3 - "$work" "$docs/qgis-results.png" >"$work/log" 2>&1 <<'EOF' || { cat "$work/log" >&2; exit 1; }
import sys
from osgeo import ogr
from qgis.core import (QgsApplication, QgsFillSymbol, QgsHillshadeRenderer, QgsLineSymbol, QgsMapRendererParallelJob,
                       QgsMapSettings, QgsRasterLayer, QgsSingleSymbolRenderer, QgsVectorLayer)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor

# where the file carries no style for a layer, the colours of the GDAL picture
FALLBACK = {
    "channel": lambda: QgsFillSymbol.createSimple({"style": "no", "outline_color": "250,250,250",
                                                   "outline_width": "0.5"}),
    "cross_sections": lambda: QgsLineSymbol.createSimple({"color": "220,40,40", "width": "0.6"}),
    "thalweg": lambda: QgsLineSymbol.createSimple({"color": "255,200,0", "width": "0.5"}),
}


def render(work, picture):
    dem = QgsRasterLayer(f"{work}/dem.tif", "DEM")
    assert dem.isValid()
    shade = QgsHillshadeRenderer(dem.dataProvider(), 1, 315, 45)
    shade.setZFactor(4)
    shade.setMultiDirectional(True)  # a valley side not lost in shadow
    dem.setRenderer(shade)
    source = ogr.Open(f"{work}/results.gpkg")
    layers = []
    for i in range(source.GetLayerCount()):
        name, kind = source.GetLayer(i).GetName(), ogr.GT_Flatten(source.GetLayer(i).GetGeomType())
        if kind == ogr.wkbNone:
            continue
        layer = QgsVectorLayer(f"{work}/results.gpkg|layername={name}", name, "ogr")
        assert layer.isValid(), name
        if not layer.loadDefaultStyle()[1] and name in FALLBACK:
            layer.setRenderer(QgsSingleSymbolRenderer(FALLBACK[name]()))
        layers.append(({ogr.wkbPoint: 0, ogr.wkbLineString: 1}.get(kind, 2), layer))
    settings = QgsMapSettings()
    # on top first: the outline, the lines, the points, then the DEM under them
    settings.setLayers([l for _, l in sorted(layers, key=lambda r: -r[0])] + [dem])
    settings.setDestinationCrs(dem.crs())
    settings.setExtent(dem.extent())
    settings.setOutputSize(QSize(1000, round(1000 * dem.height() / dem.width())))
    settings.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    assert job.renderedImage().save(picture, "png"), picture


QgsApplication.setPrefixPath("/usr", True)
qgs = QgsApplication([], False)
qgs.initQgis()
render(sys.argv[1], sys.argv[2])  # its layers gone before QGIS exits, which crashes otherwise
qgs.exitQgis()
EOF
grep -v -e setapi -e 'Application path' "$work/log" || true
test -s "$docs/qgis-results.png"
echo "$docs/qgis-results.png written"
