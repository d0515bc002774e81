#pragma once
// The elevation raster a 2D flow model takes: the terrain everywhere, the modelled bed in
// the channel. Cells are north-up, row 0 at the top; a cell's value is an elevation in
// metres or `no_data` where nothing is known.

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <armadillo>

#include "core/dem/dem_settings.h"
#include "core/io/terrain_file.h"
#include "core/progress.h"

struct dem_raster
{
    static constexpr float default_no_data = -9999.0f;

    float no_data = default_no_data; // a value no elevation of the DEM's inputs has

    raster_geometry grid;
    std::vector<float> cells; // grid.rows * grid.columns, row by row from the top
    std::string crs_wkt;      // empty: the file is written without a coordinate system

    float& at(int row, int column) { return cells[static_cast<std::size_t>(row) * grid.columns + column]; }
    float at(int row, int column) const { return cells[static_cast<std::size_t>(row) * grid.columns + column]; }
    double centre_x(int column) const { return grid.left + (column + 0.5) * grid.cell_width; }
    double centre_y(int row) const { return grid.top - (row + 0.5) * grid.cell_height; }
};

// Cells of `cell` metres over the terrain's extent, at whole multiples of the cell size so
// that DEMs of one terrain line up. Refuses a cell that is not finite and positive, or a
// grid of more than 250 million cells, with input_refused naming `field`.
// It also refuses more than 100 cells for each terrain point (a DEM of gaps).
//
// Where the cells lie: `centre` (the default), when the terrain's points lie on a lattice
// whose spacing the cell is a whole multiple of, puts the cells' edges halfway between the
// lattice's points, so that the points a cell averages have their centroid at its centre (a
// cell of the lattice's spacing holds the point measured at its centre); for other
// terrains, and with `edge`, the cells' edges lie on whole multiples of the cell. No row or
// column lies beyond the outermost points.
raster_geometry grid_over(const arma::mat& terrain, double cell, const std::string& field,
                          cell_alignment align = cell_alignment::centre);

// The common remainders of the terrain's x and y modulo `cell` when its points lie on such
// a lattice (judged from up to 4,096 points spread over the matrix); none otherwise.
std::optional<std::pair<double, double>> lattice_offset(const arma::mat& terrain, double cell);

// The lattice under a terrain whose spacing divides `cell` a whole number of times (1 to 8),
// the widest such: spacing and the common remainders of x and y modulo it; none when the
// points lie on no such lattice.
struct terrain_lattice
{
    double spacing, offset_x, offset_y;
};
std::optional<terrain_lattice> lattice_under(const arma::mat& terrain, double cell);

// The grid grid_over makes from what it judges of the points: their extent (of those with
// finite x, y and an elevation), their number, and the lattice under them (none: scattered,
// or `edge`).
raster_geometry grid_for_points(double min_x, double max_x, double min_y, double max_y, double points,
                                const std::optional<terrain_lattice>& lattice, double cell, const std::string& field);

// The same grid from an extent alone (a LAS header's), with the same refusals but the one
// per point: checked before the points are read. Cell edges lie at edge_x + k * cell (and
// edge_y + k * cell).
raster_geometry grid_for_extent(double min_x, double max_x, double min_y, double max_y, double cell,
                                const std::string& field, double edge_x = 0, double edge_y = 0);

// The terrain in the cells: each cell the mean elevation of the points in it, a point on
// an edge counted half in each cell beside it (a quarter on a corner), so that with `edge`
// too a lattice's points have their centroid at the cell's centre; cells without
// points but with data within two cells are filled from their neighbours (GDAL's fill of
// gaps), the rest stay no_data. A raster terrain in its own grid gives its own cells back.
// `steps` hears the steps "cells" and "gaps"; it may cancel them (job_cancelled). `fill`
// says who fills the gaps.
dem_raster terrain_cells(const arma::mat& terrain, const raster_geometry& grid,
                         float no_data = dem_raster::default_no_data, step_progress steps = {},
                         gap_filler fill = gap_filler::gdal);

// The terrain in cells summed elsewhere (each a mean elevation, NaN where no point fell):
// those without a point become no_data and are filled as terrain_cells fills them. `steps`
// hears the steps "cells" and "gaps".
dem_raster terrain_cells_of_means(std::vector<float> means, const raster_geometry& grid, float no_data,
                                  step_progress steps = {}, gap_filler fill = gap_filler::gdal);

// The NoData value for a DEM of these points: -9999, unless an elevation is -9999 (as a
// Float32), then the lowest Float32, which no elevation that fits the type can be but that
// one; such an elevation is refused.
float no_data_for(const arma::mat& terrain, const arma::mat& site);

// Refuses a point whose elevation is finite but does not fit a Float32 DEM (above 3.4e38 in
// size), naming `what` ("Terrain") and the point.
void require_float32_elevations(const arma::mat& points, const std::string& what);

// The coordinate system as WKT from what a user typed or a file carried: an EPSG code
// ("5514", "EPSG:5514") or WKT; "" stays "". Neither files nor the network are consulted.
// Throws input_refused naming `field` when it is none of those.
std::string crs_wkt_of(const std::string& text, const std::string& field);

// A coordinate system (WKT, or anything crs_wkt_of takes) as a user would type it:
// "EPSG:5514" when it is one of EPSG's, else the text as given.
std::string crs_as_typed(const std::string& text);

enum class dem_format
{
    gtiff, // tiled, compressed GeoTIFF
    cog    // Cloud Optimized GeoTIFF
};

// Writes band 1 as Float32 with its NoData value and coordinate system. The file is
// replaced only once the new one is complete. Throws QuendalError "Cannot write ...".
// `steps` hears the step "GeoTIFF"; when it cancels (job_cancelled) the file is as it was.
void write_dem(const dem_raster& dem, const std::string& path, dem_format format, step_progress steps = {});
