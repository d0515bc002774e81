#pragma once
// A terrain as a reader hands it over, whichever reader it was: what the DEM, the plots and
// the project keep of it.

#include <armadillo>
#include <optional>
#include <string>

// The cells of a north-up raster: the top-left corner and the cell sizes in metres.
struct raster_geometry
{
    double left = 0, top = 0, cell_width = 1, cell_height = 1;
    int columns = 0, rows = 0;
    bool operator==(const raster_geometry&) const = default;
};

// A terrain as its file gives it: the points, and what a DEM made from it keeps.
struct terrain_file
{
    arma::mat points;                    // rows x, y, z
    std::string crs;                     // the file's coordinate system (WKT or "EPSG:n"); empty if none
    std::optional<raster_geometry> grid; // a north-up raster's own cells
    std::string note;                    // a line for the log about what was read, or empty
    arma::uword points_read = 0;         // before a corridor kept its points
};
