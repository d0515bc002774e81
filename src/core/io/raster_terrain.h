#pragma once
// Terrain rasters (GeoTIFF, ESRI ASCII grid) read through GDAL: every cell with data becomes
// a terrain point at the cell's centre; cells without data are left out.

#include <armadillo>
#include <string>

#include "core/io/terrain_file.h"

// Whether a path names a raster by its extension (see terrain_formats).
bool is_raster_path(const std::string& path);

// The points of band 1 of a raster, rows x, y, z. Throws QuendalError with GDAL's reason.
arma::mat load_raster_points(const std::string& path);
terrain_file load_raster_terrain(const std::string& path);
