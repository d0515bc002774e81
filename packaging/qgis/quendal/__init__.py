"""Quendal's batch command as a QGIS Processing provider."""


def classFactory(iface):  # noqa: N802 (QGIS's name)
    from .plugin import QuendalPlugin
    return QuendalPlugin(iface)
