#pragma once
// The results of a RUN as a GeoPackage for GIS: the cross-sections with their hydraulics,
// the channel's outline, the site's bed points with their depth below the water, and the
// thalweg, in the project's coordinate system, the site styled by depth for QGIS.

#include <string>

#include "core/project/project.h"

// Writes the layers "cross_sections", "channel", "site" and "thalweg". Refuses (input_refused)
// before a RUN; the file is replaced only once it is complete.
void write_results_gpkg(const project& p, const std::string& path);
