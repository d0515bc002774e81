// The project's DEM and merged points: the terrain with the bed of the last RUN in it.

#include <cmath>
#include <sstream>

#include "core/dem/channel.h"
#include "core/project/project.h"

namespace
{
std::string metres(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

void require_terrain_and_site(const project& p, const char* what)
{
    if (p.dmt_points.n_rows == 0)
        throw input_refused(std::string("There is no terrain to make ") + what + " of: load a DMT first.");
    if (p.site_points.n_rows == 0 || !p.run_site_type)
        throw input_refused(std::string("There is no site to put into ") + what + " yet: press RUN first.");
}

arma::mat outline_of(const project& p)
{
    const bool profiles = *p.run_site_type == site_kind::profiles_straight_fill;
    return channel_outline(profiles ? p.xs_profiles : p.xs_resampled, p.site_points, *p.run_site_type,
                           p.run_points_between);
}
} // namespace

project::dem_made project::make_dem(double cell, const std::string& crs_text) const
{
    require_terrain_and_site(*this, "a DEM");
    dem_made made;
    raster_geometry grid;
    if (cell == 0 && dmt_grid)
        grid = *dmt_grid;
    else if (cell == 0)
        throw input_refused("Cell size: the terrain is a cloud of points; give the DEM's cell size in metres.");
    else
        grid = grid_over(dmt_points, cell, "Cell size");

    // The coordinate system is checked before the long work.
    std::string crs_source;
    if (!dmt_crs.empty()) {
        made.dem.crs_wkt = crs_wkt_of(dmt_crs, "The terrain file's coordinate system");
        crs_source = "from the terrain file";
    } else if (!crs_text.empty()) {
        made.dem.crs_wkt = crs_wkt_of(crs_text, "Coordinate system");
        crs_source = "\"" + crs_text + "\" as given";
    } else if (!crs.empty()) {
        made.dem.crs_wkt = crs_wkt_of(crs, "Coordinate system");
        crs_source = "\"" + crs + "\" from the settings";
    }

    const std::string wkt = std::move(made.dem.crs_wkt);
    made.dem = terrain_cells(dmt_points, grid);
    made.dem.crs_wkt = wkt;
    const burn_summary burned = burn_bed(made.dem, site_points, outline_of(*this));
    made.log = "DEM: " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + " cells of " +
               metres(grid.cell_width) + " m; the channel covers " + std::to_string(burned.channel_cells) +
               " cells, " + std::to_string(burned.bed_cells) + " of them set to the bed\n";
    made.log += crs_source.empty() ? "DEM: no coordinate system is known; the file is written without one\n"
                                   : "DEM: coordinate system " + crs_source + "\n";
    if (!dmt_crs.empty() && !crs_text.empty())
        made.log += "DEM: the terrain file carries its own coordinate system; \"" + crs_text + "\" is not used\n";
    return made;
}

arma::mat project::merged_points() const
{
    require_terrain_and_site(*this, "merged points");
    return ::merged_points(dmt_points, site_points, outline_of(*this));
}
