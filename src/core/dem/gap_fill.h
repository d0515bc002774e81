#pragma once
// The DEM's small gaps filled without GDAL: each cell without data within `distance` cells
// of cells with data takes, of the four cones about it (east, north, west, south, each a
// quarter turn wide), the nearest cell with data in each, weighted by the inverse of its
// distance. That is the inverse-distance rule of GDAL's fill (its "four direction
// conic search"), without its smoothing passes; only the cells that had data are sources,
// so the rows are filled on all cores at once.

#include "core/dem/dem_raster.h"

// Fills dem's no_data cells; `steps` hears the share of rows done and may cancel it
// (job_cancelled).
void fill_gaps_within(dem_raster& dem, double distance, const step_progress& steps = {});
