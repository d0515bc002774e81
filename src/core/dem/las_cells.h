#pragma once
// A LAS terrain (one file, or tiles) read straight into a DEM's cells, for a DEM that needs
// no point matrix. The files are read from the page cache for the grid (the extent of the
// points taken, the lattice under them) and for each point summed into its cell as it is
// scaled. Where the headers' extents and every record taken would make the grid the reading
// makes, as they do for usual files of ground points, one reading does both: it sums into
// that grid as it learns, and reads again only when what it learnt makes another. LAZ
// points are taken to be scattered until the reading has caught those the lattice is judged
// from; when some were left out, the chunks holding those are decoded once more, up to the
// last of them. Only the points near the cross-sections are kept as points. The cells are
// those terrain_cells makes of the loaded matrix, to the bit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dem/dem_settings.h"
#include "core/io/las_reader.h"
#include "core/io/terrain_file.h"

struct las_terrain_cells
{
    las_points file;          // what the load took; `points`: those kept
    raster_geometry grid;
    std::vector<float> means; // each cell's mean elevation, NaN where no point fell
    // When asked, each cell's terrain_sums marks: whether a point taken lies in it as
    // cells_holding places points (a point on an edge shares its elevation with the cells
    // beside it, but lies in one), and whether a water point (class 9) does. Empty otherwise.
    std::vector<std::uint8_t> marks;
    bool water_taken = false; // with the marks: a point of class 9 was taken
    bool on_lattice = false;  // the cells' edges lie halfway between the points' lattice
    int readings = 0;         // of the files' points: 1 when the grid was known before, else 2
    // Among the elevations taken: -9999 and the lowest Float32, as Float32 (no_data_for).
    bool holds_default_no_data = false, holds_lowest = false;
};

// The points of the LAS or LAZ files `paths` (tiles of one terrain, in order) that
// load_las_points takes (classes, flags), in cells of `cell` metres placed as grid_over
// places them (refusing as it refuses, naming `field`), as read_terrain_files refuses them;
// the points inside `keep` (none: none) are kept in the files' order; with `marked`, the
// cells are marked as they are summed. None when a coordinate is infinite or an elevation
// too large for a Float32 (the matrix's load and the DEM refuse those, naming the point), or
// when one of several files cannot be read as LAS (the matrix's load refuses the files in
// its own order).
// `progress` runs from 0 to 1; when it cancels, load_cancelled is thrown.
std::optional<las_terrain_cells> las_into_cells(const std::vector<std::string>& paths, const std::vector<int>& classes,
                                                bool keep_flagged, double cell, cell_alignment align,
                                                const std::string& field, const corridor* keep, bool marked,
                                                const load_progress& progress = {});
inline std::optional<las_terrain_cells> las_into_cells(const std::string& path, const std::vector<int>& classes,
                                                       bool keep_flagged, double cell, cell_alignment align,
                                                       const std::string& field, const corridor* keep, bool marked,
                                                       const load_progress& progress = {})
{
    return las_into_cells(std::vector<std::string>{path}, classes, keep_flagged, cell, align, field, keep, marked,
                          progress);
}
