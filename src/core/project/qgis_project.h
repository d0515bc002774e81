#pragma once
// The results as a QGIS project (.qgz, a zipped .qgs): the DEM as a hillshade under a colour
// ramp stretched to the reach, the results GeoPackage's layers above it (bed points under the
// lines, the channel's outline on top without fill), in the results' coordinate system, so
// that the project opens ready to read.

#include <optional>
#include <string>

struct qgis_project_inputs
{
    std::string gpkg;                 // the results GeoPackage
    std::string dem;                  // the DEM (GeoTIFF), or empty
    std::string crs_wkt;              // the project's coordinate system, or empty
    double low = 0, high = 0;         // the elevations the colour ramp spans (the reach's)
};

// Writes the project, replacing `path` only once it is complete. Paths below the project's
// folder are written relative to it, so the folder can be moved whole.
void write_qgis_project(const qgis_project_inputs& in, const std::string& path);

// The project's .qgs text for `path` (what the .qgz holds).
std::string qgis_project_text(const qgis_project_inputs& in, const std::string& path);
