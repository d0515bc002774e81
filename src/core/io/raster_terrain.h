#pragma once
// Terrain rasters (GeoTIFF, ESRI ASCII grid) read through GDAL: every cell with data becomes
// a terrain point at the cell's centre; cells without data are left out.

#include <armadillo>
#include <optional>
#include <string>
#include <vector>

#include "core/io/whitespace_loader.h"

// Whether a path names a raster by its extension: .tif, .tiff or .asc.
bool is_raster_path(const std::string& path);

// The cells of a north-up raster: the top-left corner and the cell sizes in metres.
struct raster_geometry
{
    double left = 0, top = 0, cell_width = 1, cell_height = 1;
    int columns = 0, rows = 0;
};

// A terrain as its file gives it: the points, and what a DEM made from it keeps.
struct terrain_file
{
    arma::mat points;                    // rows x, y, z
    std::string crs;                     // the file's coordinate system (WKT or "EPSG:n"); empty if none
    std::optional<raster_geometry> grid; // a north-up raster's own cells
    std::string note;                    // a line for the log about what was read, or empty
};

// The points of band 1 of a raster, rows x, y, z. Throws QuendalError with GDAL's reason.
arma::mat load_raster_points(const std::string& path);
terrain_file load_raster_terrain(const std::string& path);

// A terrain from a file: rasters through GDAL, LAS point clouds (of `las_classes`; empty:
// ground and water), everything else as load_matrix reads it.
terrain_file read_terrain_file(const std::string& path, const std::vector<int>& las_classes = {},
                               const load_progress& progress = {});
arma::mat load_terrain_file(const std::string& path, const load_progress& progress = {});
