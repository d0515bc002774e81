/*
 * Turns a project's terrain into per-cell masks of where it has points and where it has water,
 * burns the channel's bed into a DEM with them, and afterwards builds a point set with that bed in
 * it. Both masks come from marks kept while the terrain was summed into cells, if it was read that
 * way on the same grid; otherwise they are worked out from the point matrix and the LAS files. The
 * merged points need the DEM and channel cells of a finished burn.
 */
#include "core/project/project_channel.h"

#include <algorithm>
#include <cmath>

#include "core/dem/terrain_cells.h"
#include "core/dem/wetted_outline.h"
#include "core/io/las_reader.h"
#include "core/quendal_error.h"

namespace
{
// Whether the terrain was read straight into these very cells, marking them as it summed
// them; its matrix then holds only the points near the cross-sections, so cells read without
// their marks are refused.
bool marked_in_cells(const project& p, const raster_geometry& grid)
{
    if (!p.dmt_cells || !(p.dmt_cells->grid == grid))
        return false;
    if (p.dmt_cells->marks.empty())
        throw input_refused("The terrain was read straight into the DEM's cells for the bed between sections "
                            "as the sections give it: load it again for the bed along the channel.");
    return true;
}

// Entry i of `marks` must belong to cell i of the mask, with one for each cell of `grid`. A cell
// is set if it has the `mark` bit, whatever other bits it carries.
cell_mask cells_marked(const std::vector<std::uint8_t>& marks, std::uint8_t mark, const raster_geometry& grid)
{
    cell_mask m(grid);
    for (std::size_t i = 0; i < m.cells.size(); ++i)
        m.cells[i] = (marks[i] & mark) != 0;
    return m;
}
} // namespace

cell_mask scanned_cells_of(const project& p, const raster_geometry& grid)
{
    if (marked_in_cells(p, grid))
        return cells_marked(p.dmt_cells->marks, terrain_sums::held, grid);
    return cells_holding(p.dmt_points, grid);
}

cell_mask water_cells_of(const project& p, const raster_geometry& grid)
{
    if (marked_in_cells(p, grid))
        return p.dmt_cells->water_taken ? cells_marked(p.dmt_cells->marks, terrain_sums::water, grid) : cell_mask();
    const std::vector<int>& classes = p.settings().terrain.las_classes;
    // An empty class list passes as no restriction: {2, 9} or an empty list goes on to the files,
    // while {2} returns an empty mask.
    if (!classes.empty() && std::find(classes.begin(), classes.end(), 9) == classes.end())
        return cell_mask();
    cell_mask water(grid);
    bool any = false;
    for (const std::string& path : p.terrain_paths()) {
        if (!is_las_file(path))
            continue;
        // Read again for its water alone: the terrain keeps no classes.
        const las_points read = load_las_points(path, {9}, {}, p.settings().terrain.keep_flagged);
        const cell_mask here = cells_holding(read.points, grid);
        // Both masks lie on the same grid, so index i is the same cell in each and a cell wet in
        // one file stays wet.
        for (std::size_t i = 0; i < water.cells.size(); ++i)
            water.cells[i] |= here.cells[i];
        any = any || read.points.n_rows > 0;
    }
    return any ? water : cell_mask();
}

channel_bed project_channel_bed(const project& p, dem_raster& dem)
{
    const cell_mask scanned = scanned_cells_of(p, dem.grid);
    const cell_mask water = water_cells_of(p, dem.grid);
    // An empty water mask is handed on as a null pointer, so the burn can tell no water data from
    // a grid without wet cells.
    const channel_bed_inputs in{p.finished_sections(),
                                p.xs_table,
                                p.run_q,
                                p.run_n,
                                p.settings().run.formula,
                                p.run_points_between,
                                p.settings().run.n_points_in_xs,
                                scanned,
                                water.cells.empty() ? nullptr : &water,
                                p.settings().dem.water_tolerance,
                                p.dem_centreline,
                                p.dem_banks};
    return burn_channel_bed(dem, in);
}

arma::mat channel_merged_points(const project& p, const project::dem_made& made)
{
    const cell_mask& channel = made.channel_cells;
    const raster_geometry& g = made.dem.grid;
    std::vector<arma::uword> outside;
    for (arma::uword i = 0; i < p.dmt_points.n_rows; ++i) {
        const double x = p.dmt_points(i, 0), y = p.dmt_points(i, 1), z = p.dmt_points(i, 2);
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && !channel.holds(x, y))
            outside.push_back(i);
    }
    // This is an upper bound, since channel cells without data are skipped below.
    const std::size_t beds = channel.count();
    arma::mat merged(outside.size() + beds, 3);
    for (std::size_t k = 0; k < outside.size(); ++k)
        merged.row(k) = p.dmt_points.row(outside[k]).cols(0, 2);
    arma::uword k = outside.size();
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            if (channel.at(r, c) && made.dem.at(r, c) != made.dem.no_data)
                merged.row(k++) = arma::rowvec{made.dem.centre_x(c), made.dem.centre_y(r), made.dem.at(r, c)};
    // Drops the unfilled rows: 5 points outside and 4 channel cells, one without data, allocate 9
    // rows, fill 8 and return rows 0 to 7.
    return merged.rows(0, k - 1);
}
