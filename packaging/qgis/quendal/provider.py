"""The "Quendal" Processing provider and its algorithms."""

import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .algorithms import BedDemAlgorithm, FitShapeAlgorithm, HydraulicReportAlgorithm


class QuendalProvider(QgsProcessingProvider):
    def id(self):
        return "quendal"

    def name(self):
        return "Quendal"

    def longName(self):  # noqa: N802
        return "Quendal: river beds rebuilt from cross-sections"

    def icon(self):
        # the .deb's icon; from a source tree, the one beside packaging/qgis
        for icon in ("/usr/share/icons/hicolor/scalable/apps/quendal.svg",
                     os.path.join(os.path.dirname(__file__), "..", "..", "quendal.svg")):
            if os.path.exists(icon):
                return QIcon(icon)
        return QgsProcessingProvider.icon(self)

    def loadAlgorithms(self):  # noqa: N802
        for algorithm in (BedDemAlgorithm(), HydraulicReportAlgorithm(), FitShapeAlgorithm()):
            self.addAlgorithm(algorithm)

    # quendal-batch writes GeoTIFF only, so a raster output must be one.
    def supportedOutputRasterLayerExtensions(self):  # noqa: N802
        return ["tif"]

    def defaultRasterFileExtension(self):  # noqa: N802
        return "tif"
