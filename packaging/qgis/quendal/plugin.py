"""The plugin: registers the provider, both for the desktop and for qgis_process (which calls
initProcessing only, as the plugin declares hasProcessingProvider)."""

from qgis.core import QgsApplication

from .provider import QuendalProvider


class QuendalPlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            self.provider = QuendalProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
