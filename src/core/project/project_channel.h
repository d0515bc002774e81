#pragma once
// The bed of a project's last RUN between its cross-sections shaped along the channel the
// terrain shows (or the banks given), into a DEM of its terrain.

#include "core/dem/channel_bed.h"
#include "core/project/project.h"

// The cells holding a point of the terrain (cells_holding of all its points).
cell_mask scanned_cells_of(const project& p, const raster_geometry& grid);

// The cells of the terrain's LAS files that hold a water point (class 9), when the terrain is
// read with that class and has such points; empty otherwise.
cell_mask water_cells_of(const project& p, const raster_geometry& grid);

// Burns the bed into `dem` (the terrain's cells); refuses (input_refused) as burn_channel_bed.
channel_bed project_channel_bed(const project& p, dem_raster& dem);

// For models that take points, with a DEM whose bed followed the channel: the terrain points
// outside the channel's cells, then each of those cells' centres at the DEM's bed (rows x,
// y, z).
arma::mat channel_merged_points(const project& p, const project::dem_made& made);
