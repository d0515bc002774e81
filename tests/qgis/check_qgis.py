"""Quendal's results and plugin in real QGIS, headless: the GeoPackage's layers load valid, in
the DEM's coordinate system, the bed points with their graduated style; the plugin's
Processing algorithms run through qgis_process and give what quendal-batch gives (the same
DEM cell for cell, the same report, the README's fitted parameters) and QGIS's own error on
a refusal. Everything is written in a temporary folder, QGIS's profile included.

usage: check_qgis.py QUENDAL_BATCH EXAMPLES_DIR PLUGINS_DIR   (exits 77, skipped, without QGIS)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

BATCH, EXAMPLES, PLUGINS = (os.path.abspath(a) for a in sys.argv[1:4])
QGIS_PROCESS = "/usr/bin/qgis_process.bin"  # Debian 12's qgis_process wrapper script fails
SKIP = 77

WORK = tempfile.mkdtemp(prefix="quendal-qgis-")
# QGIS writes its profile and runtime files under these: keep them in the work folder
for name, folder in (("HOME", "home"), ("XDG_RUNTIME_DIR", "run"), ("XDG_CONFIG_HOME", "config"),
                     ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache")):
    os.environ[name] = os.path.join(WORK, folder)
    os.makedirs(os.environ[name], mode=0o700)
os.environ["QT_QPA_PLATFORM"] = "offscreen"

try:
    from osgeo import gdal, ogr
    from qgis.core import QgsApplication, QgsCoordinateReferenceSystem, QgsProject, QgsRasterLayer, QgsVectorLayer
except ImportError as e:
    print(f"skipped: QGIS's or GDAL's Python bindings are not installed ({e}); "
          "scripts/setup.sh installs python3-qgis and python3-gdal")
    shutil.rmtree(WORK)
    sys.exit(SKIP)
if not os.access(QGIS_PROCESS, os.X_OK):
    print(f"skipped: {QGIS_PROCESS} is not installed; scripts/setup.sh installs qgis")
    shutil.rmtree(WORK)
    sys.exit(SKIP)

FAILURES = []


def check(condition, message):
    print(("ok: " if condition else "FAIL: ") + message)
    if not condition:
        FAILURES.append(message)
    return condition


def path(name):
    return os.path.join(WORK, name)


def batch(*arguments):
    done = subprocess.run([BATCH, *arguments], capture_output=True, text=True, cwd=WORK)
    assert done.returncode == 0, done.stdout + done.stderr
    return done


def qgis_process(*arguments):
    env = dict(os.environ, QGIS_PLUGINPATH=PLUGINS, PATH=os.path.dirname(BATCH) + os.pathsep + os.environ["PATH"])
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # nothing written beside the plugin's sources
    env.pop("QUENDAL_BATCH", None)  # found on PATH, as the .deb installs it
    return subprocess.run([QGIS_PROCESS, *arguments], capture_output=True, text=True, cwd=WORK, env=env,
                          stdin=subprocess.DEVNULL, timeout=300)


def raster(file):
    source = gdal.Open(file)
    band = source.GetRasterBand(1)
    return source.GetGeoTransform(), source.GetProjection(), band.GetNoDataValue(), band.ReadAsArray()


def check_layers(qgs):
    """The results as a QGIS user opens them."""
    dem = QgsRasterLayer(path("dem.tif"), "dem")
    check(dem.isValid() and dem.crs().authid() == "EPSG:32633", f"the DEM loads, in {dem.crs().authid()}")
    source = ogr.Open(path("results.gpkg"))
    names = [source.GetLayer(i).GetName() for i in range(source.GetLayerCount())
             if source.GetLayer(i).GetGeomType() != ogr.wkbNone]
    check(len(names) >= 4, f"the GeoPackage has its layers: {', '.join(names)}")
    for name in names:
        layer = QgsVectorLayer(f"{path('results.gpkg')}|layername={name}", name, "ogr")
        check(layer.isValid() and layer.featureCount() > 0 and layer.crs() == dem.crs(),
              f"{name} loads valid, {layer.featureCount()} features, in {layer.crs().authid()}")
    points = next((n for n in ("bed_points", "site") if n in names), None)
    if check(points is not None, f"the bed points' layer is there ({points})"):
        layer = QgsVectorLayer(f"{path('results.gpkg')}|layername={points}", points, "ogr")
        message, loaded = layer.loadDefaultStyle()
        check(loaded and layer.renderer().type() == "graduatedSymbol",
              f"{points} takes its stored style: {layer.renderer().type()} ({message})")


def check_processing():
    """The plugin's algorithms through qgis_process, against quendal-batch's own results."""
    enable = qgis_process("plugins", "enable", "quendal")
    listed = qgis_process("plugins")
    check(enable.returncode == 0 and "* quendal" in listed.stdout,
          "qgis_process enables the plugin from QGIS_PLUGINPATH and loads its provider")
    algorithms = qgis_process("list").stdout
    for algorithm in ("quendal:beddem", "quendal:hydraulicreport", "quendal:fitshape"):
        check(algorithm in algorithms, f"{algorithm} is in the Processing toolbox")

    # the lines as QGIS draws them (GeoPackage, ordered by a field), the DEM's CRS taken from it
    xs = os.path.join(EXAMPLES, "valley_xs.gpkg")
    run = qgis_process("--json", "run", "quendal:beddem", "--", f"TERRAIN_FILE={EXAMPLES}/valley_dmt.las",
                       f"XS={xs}", "ORDER_FIELD=chainage", "Q=40", "N=0.035", "CELL=1",
                       f"OUTPUT={path('plugin.tif')}", f"REPORT={path('plugin.csv')}", f"GPKG={path('plugin.gpkg')}")
    if not check(run.returncode == 0, "quendal:beddem runs" + ("" if run.returncode == 0 else ":\n" + run.stdout
                                                               + run.stderr[-2000:])):
        return
    results = json.loads(run.stdout)["results"]
    check(results["OUTPUT"] == path("plugin.tif") and results["GPKG"] == path("plugin.gpkg"),
          f"it returns its outputs: {results}")
    ours, theirs = raster(path("dem.tif")), raster(path("plugin.tif"))
    check(ours[0] == theirs[0] and ours[2] == theirs[2], f"the same grid and NoData: {theirs[0]}, {theirs[2]}")
    check(ours[3].shape == theirs[3].shape and (ours[3] == theirs[3]).all(),
          "the same DEM as quendal-batch dem, cell for cell")
    crs = QgsCoordinateReferenceSystem.fromWkt(theirs[1])
    check(crs.authid() == "EPSG:32633", f"in the cross-sections' coordinate system: {crs.authid()}")
    check(open(path("plugin.csv"), "rb").read() == open(path("report.csv"), "rb").read(),
          "the same hydraulic report")

    report = qgis_process("run", "quendal:hydraulicreport", "--", f"XS={xs}", "ORDER_FIELD=chainage", "Q=40",
                          "N=0.035", f"OUTPUT={path('run.csv')}", f"SITE={path('run.xyz')}")
    check(report.returncode == 0 and open(path("run.csv"), "rb").read() == open(path("site.csv"), "rb").read()
          and open(path("run.xyz"), "rb").read() == open(path("site.xyz"), "rb").read(),
          "quendal:hydraulicreport writes the report and the site of quendal-batch run")

    fit = qgis_process("--json", "run", "quendal:fitshape", "--", f"SECTIONS={EXAMPLES}/surveyed_xs.txt",
                       "SURVEY=true", "WATER_LEVEL=244.14")
    fitted = json.loads(fit.stdout)["results"] if fit.returncode == 0 else {}
    check(fitted.get("PARAMETERS") == "0.841447,-0.081520,0.110970,2.016372" and fitted.get("ST") == 2.016372
          and fitted.get("ERROR") == 0.004628, f"quendal:fitshape returns the fitted parameters: {fitted}")

    refused = qgis_process("run", "quendal:beddem", "--", f"TERRAIN_FILE={path('missing.las')}", f"XS={xs}",
                           "Q=40", "N=0.035", f"OUTPUT={path('refused.tif')}")
    error = [l for l in (refused.stdout + refused.stderr).splitlines() if l.startswith("ERROR:")]
    check(refused.returncode != 0 and error and "missing.las" in error[0] and "quendal-batch dem:" in error[0],
          f"a refusal is QGIS's error with the batch command's message: {error[:1]}")


def check_loading():
    """Run as from the desktop, the algorithm leaves the GeoPackage's layers to load, styled,
    the points first (under the lines) and the channel last (on top)."""
    from qgis.core import QgsProcessingContext, QgsProcessingFeedback, QgsProject
    sys.path.insert(0, PLUGINS)
    os.environ["QUENDAL_BATCH"] = BATCH
    import quendal
    plugin = quendal.classFactory(None)
    plugin.initProcessing()
    algorithm = QgsApplication.processingRegistry().algorithmById("quendal:beddem")
    context = QgsProcessingContext()
    context.setProject(QgsProject.instance())
    results, ok = algorithm.run({"TERRAIN_FILE": f"{EXAMPLES}/valley_dmt.las", "XS": f"{EXAMPLES}/valley_xs.gpkg",
                                 "ORDER_FIELD": "chainage", "Q": 40, "N": 0.035, "CELL": 1,
                                 "OUTPUT": path("loaded.tif"), "GPKG": path("loaded.gpkg")},
                                context, QgsProcessingFeedback())
    loading = context.layersToLoadOnCompletion()
    layers = {context.temporaryLayerStore().mapLayer(i).name(): context.temporaryLayerStore().mapLayer(i)
              for i in loading}
    # the bed along the channel, the batch command's default: its centre line and fill lines too
    lines = {"cross_sections", "thalweg", "centre_line", "fill_lines"}
    check(ok and lines | {"channel"} <= set(layers) and len(layers) == 6,
          f"from the desktop the GeoPackage's layers are left to load: {sorted(layers)}")
    points = layers.get("bed_points") or layers.get("site")
    check(points is not None and points.renderer().type() == "graduatedSymbol",
          "the bed points come with their stored style")
    # as QGIS's Processing loads results: by id, each layer's post-processor after it
    project = QgsProject.instance()
    for layer_id in sorted(loading):
        layer = context.temporaryLayerStore().takeMapLayer(context.temporaryLayerStore().mapLayer(layer_id))
        project.addMapLayer(layer)
        context.layerToLoadOnCompletionDetails(layer_id).postProcessor().postProcessLayer(
            layer, context, QgsProcessingFeedback())
    order = [node.name() for node in project.layerTreeRoot().children()]
    check(order[0] == "channel" and set(order[1:-1]) == lines and order[-1] == points.name() and len(order) == 6,
          f"loaded top to bottom: {', '.join(order)}")
    plugin.unload()


def check_project():
    """The QGIS project beside the results opens with every layer, each styled, in order."""
    project = QgsProject.instance()
    check(project.read(path("results.qgz")), "the .qgz project opens")
    check(project.crs().authid() == "EPSG:32633", f"the project is in the results' system: {project.crs().authid()}")
    nodes = project.layerTreeRoot().findLayers()
    names = [node.name() for node in nodes]
    check(len(nodes) == 6 and all(node.layer() is not None and node.layer().isValid() for node in nodes),
          f"every layer of the project loads: {names}")
    renderers = [node.layer().renderer().type() if node.layer() is not None else None for node in nodes]
    check(renderers == ["singleSymbol", "singleSymbol", "singleSymbol", "graduatedSymbol", "singlebandpseudocolor",
                        "hillshade"],
          f"outline, thalweg and cross-sections over the bed points, the DEM's colours over its hillshade: {renderers}")
    project.clear()


def main():
    batch("dem", "--dmt", f"{EXAMPLES}/valley_dmt.las", "--xs", f"{EXAMPLES}/valley_xs.txt", "--q", "40",
          "--n", "0.035", "--cell", "1", "--crs", "32633", "--out", "dem.tif", "--gpkg", "results.gpkg",
          "--report", "report.csv", "--qgis-project", "results.qgz")
    batch("run", "--xs", f"{EXAMPLES}/valley_xs.txt", "--q", "40", "--n", "0.035", "--out", "site.xyz",
          "--format", "xyz", "--report", "site.csv")
    QgsApplication.setPrefixPath("/usr", True)
    qgs = QgsApplication([], False)
    qgs.initQgis()
    check_layers(qgs)
    check_project()
    check_processing()
    check_loading()
    qgs.exitQgis()
    print(f"{len(FAILURES)} failed" if FAILURES else "all passed")
    return 1 if FAILURES else 0


try:
    status = main()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
sys.exit(status)
