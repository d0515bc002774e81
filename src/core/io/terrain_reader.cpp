#include "core/io/terrain_reader.h"

#include "core/io/las_reader.h"
#include "core/io/open_file.h"
#include "core/io/project_files.h"
#include "core/io/raster_terrain.h"
#include "core/quendal_error.h"

terrain_file read_terrain_file(const std::string& path, const std::vector<int>& las_classes,
                               const load_progress& progress)
{
    // A FIFO would keep every reader (and the raster library) waiting for a writer.
    if (const std::string why = not_a_regular_file(path); !why.empty())
        throw QuendalError("Cannot load \"" + path + "\": " + why + ".");
    if (is_raster_path(path))
        return load_raster_terrain(path);
    if (is_las_file(path)) {
        las_points cloud = load_las_points(path, las_classes, progress);
        if (cloud.points.n_rows == 0)
            throw QuendalError("Cannot load \"" + path + "\": " +
                               (cloud.in_file == 0 ? std::string("it holds no points")
                                                   : "none of its " + std::to_string(cloud.in_file) +
                                                         " points is of the classes chosen (" + cloud.classes + ")") +
                               ".");
        return terrain_file{std::move(cloud.points), std::move(cloud.crs), std::nullopt, std::move(cloud.note)};
    }
    return terrain_file{load_matrix(path, progress), {}, std::nullopt, {}};
}

arma::mat load_terrain_file(const std::string& path, const load_progress& progress)
{
    return read_terrain_file(path, {}, progress).points;
}
