"""The batch command's jobs as Processing algorithms. Each hands quendal-batch the layers'
files (it reads them itself, so what it computes is what `quendal-batch` computes)."""

import os

from qgis.core import (
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingContext,
    QgsProcessingException,
    QgsProcessingLayerPostProcessorInterface,
    QgsProcessingOutputNumber,
    QgsProcessingOutputString,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterCrs,
    QgsProcessingParameterDefinition,
    QgsProcessingParameterField,
    QgsProcessingParameterFile,
    QgsProcessingParameterFileDestination,
    QgsProcessingParameterMultipleLayers,
    QgsProcessingParameterNumber,
    QgsProcessingParameterRasterDestination,
    QgsProcessingParameterRasterLayer,
    QgsProcessingParameterString,
    QgsProcessingParameterVectorLayer,
    QgsProcessingUtils,
    QgsProviderRegistry,
    QgsVectorLayer,
)

from . import batch


def _number(value):
    # the shortest text that reads back as the same double: the batch command computes with the same Q
    return repr(float(value))


def _loads_results(context):
    # the desktop (and processing.runAndLoadResults) give a project to load into; qgis_process
    # reports the outputs and loads nothing
    return context.project() is not None


class _Arrange(QgsProcessingLayerPostProcessorInterface):
    """Once QGIS has added a result layer, puts the run's layers in their order: QGIS loads them
    in the order of their ids (their names), which would bury the points under the channel."""
    kept = []  # QGIS holds post-processors without a reference: Python must keep them alive

    def __init__(self, ranks):
        super().__init__()
        self.ranks = ranks  # layer id -> rank, higher drawn on top; shared by the run's layers

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802
        node = context.project().layerTreeRoot().findLayer(layer.id()) if context.project() else None
        if node is None:
            return
        parent = node.parent()
        ours = [n for n in parent.children() if getattr(n, "layerId", lambda: None)() in self.ranks]
        at = min(parent.children().index(n) for n in ours)
        for n in sorted(ours, key=lambda n: self.ranks[n.layerId()]):  # each inserted above the last
            parent.insertChildNode(at, n.clone())
            parent.removeChildNode(n)


def _load_on_completion(context, layer, name, output, ranks=None, rank=0):
    if not layer.isValid():
        return
    context.temporaryLayerStore().addMapLayer(layer)
    details = QgsProcessingContext.LayerDetails(name, context.project(), output)
    if ranks is not None:
        ranks[layer.id()] = rank
        arrange = _Arrange(ranks)
        _Arrange.kept.append(arrange)
        details.setPostProcessor(arrange)
    context.addLayerToLoadOnCompletion(layer.id(), details)


def _load_results(context, gpkg, output):
    """The GeoPackage's layers, with the styles it carries: the points at the bottom, the
    lines over them, the channel's outline on top."""
    from osgeo import ogr
    source = ogr.Open(gpkg)
    if source is None:
        return
    rank = {ogr.wkbPoint: 0, ogr.wkbMultiPoint: 0, ogr.wkbLineString: 1, ogr.wkbMultiLineString: 1}
    ranks = {}
    for i in range(source.GetLayerCount()):
        name, kind = source.GetLayer(i).GetName(), source.GetLayer(i).GetGeomType()
        if kind != ogr.wkbNone:
            _load_on_completion(context, QgsVectorLayer(f"{gpkg}|layername={name}", name, "ogr"), name, output,
                                ranks, rank.get(ogr.GT_Flatten(kind), 2))


class _Algorithm(QgsProcessingAlgorithm):
    def group(self):
        return ""

    def groupId(self):  # noqa: N802
        return ""

    def createInstance(self):  # noqa: N802
        return type(self)()

    def _add_sections(self):
        self.addParameter(QgsProcessingParameterVectorLayer(
            "XS", "Cross-sections (lines from bank to bank)", [QgsProcessing.TypeVectorLine]))
        self.addParameter(QgsProcessingParameterField(
            "ORDER_FIELD", "Field giving the cross-sections' order (empty: the layer's order)", None, "XS",
            QgsProcessingParameterField.Numeric, optional=True))

    def _add_flow(self):
        self.addParameter(QgsProcessingParameterNumber(
            "Q", "Flow rate Q (m³/s)", QgsProcessingParameterNumber.Double, minValue=0.0))
        self.addParameter(QgsProcessingParameterNumber(
            "N", "Manning's roughness coefficient n", QgsProcessingParameterNumber.Double, 0.035, minValue=0.0))
        for name, label in (("POINTS_IN_XS", "Points in a cross-section"),
                            ("POINTS_BETWEEN_XS", "Fill: points between cross-sections")):
            parameter = QgsProcessingParameterNumber(name, label, QgsProcessingParameterNumber.Integer, 20, minValue=2)
            parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
            self.addParameter(parameter)

    def _section_arguments(self, parameters, context, feedback):
        layer = self.parameterAsVectorLayer(parameters, "XS", context)
        if layer is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, "XS"))
        if layer.providerType() != "ogr":
            raise QgsProcessingException(
                f"The cross-sections' layer {layer.name()} is not a file (it comes from {layer.providerType()}): "
                "save it as a GeoPackage, Shapefile or GeoJSON first.")
        parts = QgsProviderRegistry.instance().decodeUri("ogr", layer.source())
        arguments = ["--xs", parts["path"]]
        if parts.get("layerName"):
            arguments += ["--layer", str(parts["layerName"])]
        if layer.isModified():
            feedback.pushWarning(f"{layer.name()} has unsaved edits: quendal-batch reads the file as saved.")
        if layer.subsetString():
            feedback.pushWarning(f"{layer.name()}'s filter is not applied: quendal-batch reads every line of the file.")
        order = self.parameterAsString(parameters, "ORDER_FIELD", context)
        if order:
            arguments += ["--order-field", order]
        return arguments

    def _flow_arguments(self, parameters, context):
        return ["--q", _number(self.parameterAsDouble(parameters, "Q", context)),
                "--n", _number(self.parameterAsDouble(parameters, "N", context)),
                "--points-in-xs", str(self.parameterAsInt(parameters, "POINTS_IN_XS", context)),
                "--points-between-xs", str(self.parameterAsInt(parameters, "POINTS_BETWEEN_XS", context))]

    def _optional_output(self, parameters, name, context):
        # an optional output left empty comes back as "" (or, from some callers, a temporary path
        # when the parameter was not given at all, which createByDefault=False prevents)
        path = self.parameterAsFileOutput(parameters, name, context)
        return path or None


class BedDemAlgorithm(_Algorithm):
    def name(self):
        return "beddem"

    def displayName(self):  # noqa: N802
        return "Bed DEM from cross-sections"

    def shortHelpString(self):  # noqa: N802
        return ("Rebuilds the river bed between the cross-sections for the flow Q, along the channel the terrain "
                "shows, and burns it into the terrain: a GeoTIFF DEM of bed and terrain, optionally the hydraulic "
                "report (CSV) and the results as a GeoPackage (cross-sections, channel, bed points with their "
                "depths, thalweg, centre line, fill lines), loaded with their styles. Runs quendal-batch dem.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterRasterLayer(
            "TERRAIN", "Terrain raster layer (or give a terrain file below)", optional=True))
        self.addParameter(QgsProcessingParameterFile(
            "TERRAIN_FILE", "Terrain file: LAS, LAZ, points x y z, a raster, or a list of tiles",
            QgsProcessingParameterFile.File, optional=True))
        self._add_sections()
        self._add_flow()
        self.addParameter(QgsProcessingParameterNumber(
            "CELL", "Cell size (m)", QgsProcessingParameterNumber.Double, 1.0, minValue=0.0))
        corridor = QgsProcessingParameterNumber(
            "CORRIDOR", "Corridor: keep the terrain within this many metres of the cross-sections",
            QgsProcessingParameterNumber.Double, optional=True, minValue=0.0)
        crs = QgsProcessingParameterCrs("CRS", "Coordinate system when the terrain has none", optional=True)
        for parameter in (corridor, crs):
            parameter.setFlags(parameter.flags() | QgsProcessingParameterDefinition.FlagAdvanced)
            self.addParameter(parameter)
        self.addParameter(QgsProcessingParameterRasterDestination("OUTPUT", "Bed DEM"))
        self.addParameter(QgsProcessingParameterFileDestination(
            "REPORT", "Hydraulic report", "CSV files (*.csv)", optional=True, createByDefault=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            "GPKG", "Results GeoPackage", "GeoPackage (*.gpkg)", optional=True, createByDefault=False))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        terrain = self.parameterAsRasterLayer(parameters, "TERRAIN", context)
        terrain_file = self.parameterAsFile(parameters, "TERRAIN_FILE", context)
        if terrain is not None and terrain_file:
            raise QgsProcessingException("Give the terrain as a layer or as a file, not both.")
        if terrain is not None:
            if terrain.providerType() != "gdal":
                raise QgsProcessingException(f"The terrain layer {terrain.name()} is not a raster file.")
            terrain_file = QgsProviderRegistry.instance().decodeUri("gdal", terrain.source()).get("path") \
                or terrain.source()
        if not terrain_file:
            raise QgsProcessingException("Give a terrain: a raster layer or a terrain file.")
        dem = self.parameterAsOutputLayer(parameters, "OUTPUT", context)
        report = self._optional_output(parameters, "REPORT", context)
        gpkg = self._optional_output(parameters, "GPKG", context)

        arguments = ["dem", "--dmt", terrain_file] + self._section_arguments(parameters, context, feedback) \
            + self._flow_arguments(parameters, context) \
            + ["--cell", _number(self.parameterAsDouble(parameters, "CELL", context)), "--out", dem]
        if parameters.get("CORRIDOR") not in (None, ""):
            arguments += ["--corridor", _number(self.parameterAsDouble(parameters, "CORRIDOR", context))]
        crs = self.parameterAsCrs(parameters, "CRS", context)
        if crs.isValid():
            arguments += ["--crs", crs.authid() or crs.toWkt()]
        if report:
            arguments += ["--report", report]
        if gpkg:
            arguments += ["--gpkg", gpkg]
        batch.run(arguments, feedback, batch.DEM_STEPS)

        if gpkg and _loads_results(context):
            _load_results(context, gpkg, "GPKG")
        return {"OUTPUT": dem, "REPORT": report, "GPKG": gpkg}


class HydraulicReportAlgorithm(_Algorithm):
    def name(self):
        return "hydraulicreport"

    def displayName(self):  # noqa: N802
        return "Hydraulic report"

    def shortHelpString(self):  # noqa: N802
        return ("Builds the site from the cross-sections for the flow Q and writes the hydraulic report of every "
                "cross-section and fill line (CSV: water level, slope, width, area, Q, depths, velocity, "
                "Froude number, verdict), optionally the site's points and the results GeoPackage. "
                "Runs quendal-batch run.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self._add_sections()
        self._add_flow()
        self.addParameter(QgsProcessingParameterFileDestination("OUTPUT", "Hydraulic report", "CSV files (*.csv)"))
        self.addParameter(QgsProcessingParameterFileDestination(
            "SITE", "Site points (x y z)", "Text files (*.xyz *.txt)", optional=True, createByDefault=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            "GPKG", "Results GeoPackage", "GeoPackage (*.gpkg)", optional=True, createByDefault=False))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        report = self.parameterAsFileOutput(parameters, "OUTPUT", context)
        site = self._optional_output(parameters, "SITE", context)
        gpkg = self._optional_output(parameters, "GPKG", context)
        arguments = ["run"] + self._section_arguments(parameters, context, feedback) \
            + self._flow_arguments(parameters, context) \
            + ["--out", site or QgsProcessingUtils.generateTempFilename("site.xyz"), "--format", "xyz",
               "--report", report]
        if gpkg:
            arguments += ["--gpkg", gpkg]
        feedback.setProgress(10)
        batch.run(arguments, feedback)
        feedback.setProgress(100)
        if _loads_results(context):
            table = QgsVectorLayer(f"file://{report}?type=csv&detectTypes=yes&geomType=none",
                                   os.path.splitext(os.path.basename(report))[0], "delimitedtext")
            _load_on_completion(context, table, table.name(), "OUTPUT")
            if gpkg:
                _load_results(context, gpkg, "GPKG")
        return {"OUTPUT": report, "SITE": site, "GPKG": gpkg}


class FitShapeAlgorithm(_Algorithm):
    def name(self):
        return "fitshape"

    def displayName(self):  # noqa: N802
        return "Fit shape to surveyed sections"

    def shortHelpString(self):  # noqa: N802
        return ("Fits the shaping parameters' intercept and ST to measured sections together (a and b kept), the "
                "shape mirrored per section to the side of its deepest point. A section is a text file of "
                "distance and depth, or with 'Surveyed' of x y z points across the river. The parameters come "
                "back as INTERCEPT,A,B,ST, ready for the other algorithms' runs. Runs quendal-batch compare --fit.")

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterMultipleLayers(
            "SECTIONS", "Measured sections (text files)", QgsProcessing.TypeFile))
        self.addParameter(QgsProcessingParameterBoolean(
            "SURVEY", "Surveyed: the sections are x y z lines across the river", False))
        self.addParameter(QgsProcessingParameterNumber(
            "WATER_LEVEL", "Water level of the surveyed sections (default: each one's lower end)",
            QgsProcessingParameterNumber.Double, optional=True))
        self.addParameter(QgsProcessingParameterString(
            "DEEP_BANKS", "Deep bank of each section in order, 1 or 2, such as 1,2,1 (default: its deepest point's side)",
            optional=True))
        self.addOutput(QgsProcessingOutputString("PARAMETERS", "Parameters INTERCEPT,A,B,ST"))
        for name, label in (("INTERCEPT", "Intercept"), ("A", "a"), ("B", "b"), ("ST", "ST"),
                            ("ERROR", "Error of the sections together (sum)")):
            self.addOutput(QgsProcessingOutputNumber(name, label))
        self.addOutput(QgsProcessingOutputString("ERRORS", "Error of each section, in their order"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        sections = self.parameterAsFileList(parameters, "SECTIONS", context)
        if not sections:
            raise QgsProcessingException("Give at least one measured section.")
        arguments = ["compare", "--fit"]
        for section in sections:
            arguments += ["--section", section]
        survey = self.parameterAsBoolean(parameters, "SURVEY", context)
        if survey:
            arguments.append("--survey")
        if parameters.get("WATER_LEVEL") not in (None, ""):
            if not survey:
                raise QgsProcessingException("A water level is for surveyed sections: tick 'Surveyed' or leave it empty.")
            arguments += ["--water-level", _number(self.parameterAsDouble(parameters, "WATER_LEVEL", context))]
        deep = self.parameterAsString(parameters, "DEEP_BANKS", context)
        for bank in filter(None, (b.strip() for b in deep.split(","))):
            arguments += ["--deep-bank", bank]
        lines = batch.run(arguments, feedback)
        fitted = [l.split("=", 1)[1].strip() for l in lines if l.startswith("Parameters =")]
        errors = [float(l.split("=", 1)[1]) for l in lines if l.startswith("Error =")]
        if not fitted:
            raise QgsProcessingException("quendal-batch compare printed no parameters.")
        values = [float(v) for v in fitted[-1].split(",")]
        feedback.setProgress(100)
        return {"PARAMETERS": fitted[-1], "INTERCEPT": values[0], "A": values[1], "B": values[2], "ST": values[3],
                "ERROR": sum(errors), "ERRORS": ",".join(f"{e:g}" for e in errors)}
