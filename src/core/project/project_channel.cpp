#include "core/project/project_channel.h"

#include <algorithm>

#include "core/dem/wetted_outline.h"
#include "core/io/las_reader.h"

cell_mask water_cells_of(const project& p, const raster_geometry& grid)
{
    const std::vector<int>& classes = p.settings().terrain.las_classes;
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
        for (std::size_t i = 0; i < water.cells.size(); ++i)
            water.cells[i] |= here.cells[i];
        any = any || read.points.n_rows > 0;
    }
    return any ? water : cell_mask();
}

channel_bed project_channel_bed(const project& p, dem_raster& dem)
{
    const cell_mask scanned = cells_holding(p.dmt_points, dem.grid);
    const cell_mask water = water_cells_of(p, dem.grid);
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
