// The project's DEM and merged points: the terrain with the bed of the last RUN in it.

#include <cmath>

#include "core/dem/channel.h"
#include "core/model/checks.h"
#include "core/project/project.h"

namespace
{
arma::mat outline_of(const project& p)
{
    return channel_outline(p.finished_sections(), p.site_points, *p.run_site_type, p.run_points_between);
}
} // namespace

void project::require_terrain_and_site(const char* what) const
{
    if (dmt_points.n_rows == 0)
        throw input_refused(std::string("There is no terrain to make ") + what + " of: load a DMT first.");
    if (site_points.n_rows == 0 || !run_site_type)
        throw input_refused(std::string("There is no site to put into ") + what + " yet: press RUN first.");
}

project::dem_made project::make_dem(double cell, const std::string& crs_text) const
{
    require_terrain_and_site("a DEM");
    dem_made made;
    raster_geometry grid;
    if (cell == 0 && dmt_grid)
        grid = *dmt_grid;
    else if (cell == 0)
        throw input_refused("Cell size: the terrain is a cloud of points; give the DEM's cell size in metres.");
    else
        grid = grid_over(dmt_points, cell, "Cell size");

    // The coordinate system is checked before the long work.
    std::string wkt, crs_source;
    if (!dmt_crs.empty()) {
        wkt = crs_wkt_of(dmt_crs, "The terrain file's coordinate system");
        crs_source = "from the terrain file";
    } else if (!crs_text.empty()) {
        wkt = crs_wkt_of(crs_text, "Coordinate system");
        crs_source = "\"" + crs_text + "\" as given";
    } else if (!crs.empty()) {
        wkt = crs_wkt_of(crs, "Coordinate system");
        crs_source = "\"" + crs + "\" from the settings";
    }

    made.dem = terrain_cells(dmt_points, grid);
    made.dem.crs_wkt = std::move(wkt);
    const burn_summary burned = burn_bed(made.dem, site_points, outline_of(*this));
    made.log = "DEM: " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + " cells of " +
               checks::num(grid.cell_width) + " m; the channel covers " + std::to_string(burned.channel_cells) +
               " cells, " + std::to_string(burned.bed_cells) + " of them set to the bed\n";
    made.log += crs_source.empty() ? "DEM: no coordinate system is known; the file is written without one\n"
                                   : "DEM: coordinate system " + crs_source + "\n";
    if (!dmt_crs.empty() && !crs_text.empty())
        made.log += "DEM: the terrain file carries its own coordinate system; \"" + crs_text + "\" is not used\n";
    return made;
}

arma::mat project::merged_points() const
{
    require_terrain_and_site("merged points");
    return ::merged_points(dmt_points, site_points, outline_of(*this));
}
