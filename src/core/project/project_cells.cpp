// A LAS or LAZ terrain read straight into a DEM's cells, without its point matrix.

#include <new>

#include "core/dem/las_cells.h"
#include "core/io/terrain_sources.h"
#include "core/model/checks.h"
#include "core/quendal_error.h"
#include "core/project/project.h"

void project::load_terrain_into_cells(const std::vector<std::string>& paths, double cell, double keep,
                                      const load_progress& progress)
try {
    std::vector<std::string> notes;
    const std::vector<std::string> files = terrain_files_of(paths, &notes);
    std::optional<corridor> near;
    if (xs_points.n_rows >= 4 && xs_points.n_cols >= 2)
        near.emplace(corridor::outline_of_sections(xs_points), keep);
    // A bed along the channel needs to know where the points and the water lie everywhere.
    const bool marked = settings_.dem.between == bed_between::channel;
    double reached = 0; // of the progress, for the matrix's load to go on from
    const load_progress noted = [&](double f) { return !progress || progress(reached = f); };
    std::optional<las_terrain_cells> cells =
        las_into_cells(files, settings_.terrain.las_classes, settings_.terrain.keep_flagged, cell,
                       settings_.dem.alignment, "Cell size", near ? &*near : nullptr, marked, noted);
    if (!cells) {
        load_terrain_files(paths, [&](double f) { return !progress || progress(reached + (1 - reached) * f); });
        return;
    }
    terrain_file read;
    read.points = std::move(cells->file.points);
    read.crs = std::move(cells->file.crs);
    read.note = with_source_notes(std::move(cells->file.note), notes);
    take_terrain_of(paths, std::move(read));
    dmt_cells = std::move(cells);
} catch (const std::bad_alloc&) {
    throw QuendalError("Cannot load " + terrain_files_named(paths) + " into cells of " + checks::num(cell) +
                       " m: there is not enough memory for them; choose larger cells.");
}
