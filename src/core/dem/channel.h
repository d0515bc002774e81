#pragma once
// The channel a RUN modelled, in plan: its outline, and the bed burned into a DEM.

#include <armadillo>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/dem/dem_raster.h"
#include "core/model/settings.h"

// The outline of the channel (rows x, y, a closed ring without the repeated first point):
// down the first points of the modelled cross-sections and the fill lines that join them,
// then back up through their last points. `sections` holds one slice per cross-section (x,
// y, z, station); `site_points` is the site the RUN built with `points_between` fill points.
// Straight fill joins first points by straight lines, so only a curved fill adds its points.
arma::mat channel_outline(const arma::cube& sections, const arma::mat& site_points, site_kind kind,
                          int points_between);

// Whether (x, y) lies inside the ring (even-odd rule).
bool inside_outline(const arma::mat& outline, double x, double y);

// For each cell row, the columns whose centres lie inside the ring or on it (within a
// millionth of the cell): pairs [first, last].
std::vector<std::vector<std::pair<int, int>>> cells_inside(const arma::mat& outline, const raster_geometry& grid);

struct burn_summary
{
    std::size_t channel_cells = 0;   // cells whose centre is inside or on the outline
    std::size_t bed_cells = 0;       // of those, the cells the bed lowered or filled
    std::size_t outside_terrain = 0; // of those, cells where the terrain has no data
    // Under a water level: the water the burned channel holds, and the ground above the
    // level it cut away (cubic metres), with each such cell's centre and its cut.
    double channel_volume = 0, dry_cut_volume = 0;
    arma::mat dry_cuts; // rows x, y, m3
};

// Lowers a DEM's cells to a bed, one at a time, and counts into a burn_summary what it did.
class cell_lowering
{
public:
    cell_lowering(const dem_raster& dem, burn_summary& summary) : dem_(dem), summary_(summary) {}

    // Sets cell (r, c) to `lowered` where that is lower or the cell has no data (a bed cell);
    // under a finite `level`, counts the water the cell then holds and the ground above the
    // level it cut away.
    void lower(int r, int c, float& cell, float lowered, double level);

    // The cuts counted, as the summary's dry_cuts.
    void finish();

private:
    const dem_raster& dem_;
    burn_summary& summary_;
    std::vector<std::array<double, 3>> cuts_;
};

// Lowers each cell whose centre is inside or on the outline to the bed, interpolated
// linearly on a Delaunay triangulation of the site's points (GDAL's linear gridding), and
// never raises one: a cell ends at or below the terrain it replaces and, with `water`
// (x, y, water level: the report's lines), at or below the water level there. Under water a
// cell holds the level less the bed's mean depth over the cell, so that it carries the bed's
// flow area at any cell size; without water, the bed's mean over the cell. There is no
// blending at the banks: the step there is the bed's own.
burn_summary burn_bed(dem_raster& dem, const arma::mat& site_points, const arma::mat& outline,
                      const arma::mat& water = arma::mat());

// What burn_bed gives each cell of `grid` whose centre lies inside or on the outline: the
// bed's value there (NaN: none) and the water level (NaN: none). It needs none of the DEM's
// cells, so that it can be made while they are.
struct bed_cells
{
    raster_geometry grid;
    std::size_t cells = 0;                               // inside or on the outline
    std::vector<std::vector<std::pair<int, int>>> spans; // each row's, first and last column
    std::vector<float> values;                           // in row order; empty: no bed at all
    std::vector<double> levels;
};
bed_cells bed_of_cells(const raster_geometry& grid, const arma::mat& site_points, const arma::mat& outline,
                       const arma::mat& water = arma::mat());
// burn_bed with the bed laid out ahead for the DEM's grid.
burn_summary burn_bed(dem_raster& dem, const bed_cells& bed);

// Beyond the first and the last cross-section (away from their neighbours), each terrain
// cell across the channel runs from the end section's bed, at the section, smoothly up to
// its own terrain `length` metres on (none: the end section's width), and is never raised:
// a transition, not a wall. `sections` are the finished sections (x, y, bed z, station).
// Returns the cells lowered.
std::size_t taper_channel_ends(dem_raster& dem, const arma::cube& sections, std::optional<double> length);

// The terrain points outside the outline (those with finite x, y and z), then the site's
// points: one cloud for models that take points.
arma::mat merged_points(const arma::mat& terrain, const arma::mat& site_points, const arma::mat& outline);
