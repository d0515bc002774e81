/*
 * Chooses the reader of one file and vets what it gives: rasters by extension first, then LAS, and
 * text for whatever remains. Raster and text points are loaded whole and cut to the corridor
 * afterwards, while the LAS loader gets the corridor itself and only counts the points outside it.
 * All three ways end in a terrain_file whose points_read tells how many points there were before
 * the corridor. The check that the file stayed unchanged brackets each read.
 */
#include "core/io/terrain_reader.h"

#include <algorithm>
#include <cmath>

#include "core/io/file_stamp.h"
#include "core/io/las_reader.h"
#include "core/io/open_file.h"
#include "core/io/point_files.h"
#include "core/io/raster_terrain.h"
#include "core/quendal_error.h"


// A coordinate that overflowed (1e400 in a text, a LAS scale of 1e300) is not a position:
// the terrain is refused naming the point, where a value that is not a number is left out.
void refuse_infinite_values(const std::string& path, const arma::mat& points, arma::uword first, arma::uword rows,
                            unsigned long first_line)
{
    constexpr arma::uword block = 4096;
    // Only x, y and z are tested; further columns of a text file may hold anything, and a matrix
    // of fewer columns does not run past its end.
    for (arma::uword c = 0; c < std::min<arma::uword>(points.n_cols, 3); ++c) {
        const double* v = points.colptr(c) + first;
        for (arma::uword start = 0; start < rows; start += block) {
            // A block is tested whole, without a branch a value (the compiler makes it a few
            // wide compares); only a block with an infinity is searched for it.
            const arma::uword end = std::min(rows, start + block);
            // A NaN compares unequal to HUGE_VAL, so it passes here; only the two infinities set
            // the flag.
            bool any = false;
            for (arma::uword i = start; i < end; ++i)
                any |= std::fabs(v[i]) == HUGE_VAL;
            if (!any)
                continue;
            for (arma::uword i = start; i < end; ++i)
                if (std::isinf(v[i]))
                    throw QuendalError("Cannot load \"" + path + "\": " +
                                       (first_line ? "line " + std::to_string(i + first_line)
                                                   : "point " + std::to_string(i + 1)) +
                                       " has " + "xyz"[c] + " = " + (v[i] > 0 ? "" : "-") +
                                       "infinity (a number too large for a coordinate, or a scale that overflows).");
        }
    }
}

void require_las_points(const std::string& path, const las_points& cloud)
{
    // Points passed over by the corridor still prove that the classes chosen exist in the file, so
    // an empty result is then no error here.
    if (cloud.taken > 0 || cloud.outside > 0)
        return;
    throw QuendalError("Cannot load \"" + path + "\": " +
                       (cloud.in_file == 0 ? std::string("it holds no points")
                                           : "none of its " + std::to_string(cloud.in_file) +
                                                 " points is of the classes chosen (" + cloud.classes + ")" +
                                                 (cloud.left_out ? " and neither withheld nor overlap" : "")) +
                       (cloud.left_out ? ". " + std::to_string(cloud.left_out) +
                                             " of them are flagged withheld or overlap, which are left out: give "
                                             "--keep-flagged (in the window, Settings' \"Keep withheld and overlap "
                                             "points\") to take them"
                                       : std::string()) +
                       ".");
}

terrain_file read_terrain_file(const std::string& path, const std::vector<int>& las_classes,
                               const load_progress& progress, const corridor* within, bool keep_flagged)
{
    // A FIFO would keep every reader (and the raster library) waiting for a writer.
    if (const std::string why = not_a_regular_file(path); !why.empty())
        throw QuendalError("Cannot load \"" + path + "\": " + why + ".");
    // Made before any reader opens the file, so that check() covers the whole read.
    const unchanged_while_read same(path);
    const auto through_corridor = [within, &same](terrain_file t) {
        same.check();
        // Counted before keep_rows drops rows, or the log would give the kept points as the points
        // read.
        t.points_read = t.points.n_rows;
        if (within)
            within->keep_rows(t.points);
        return t;
    };
    if (is_raster_path(path))
        return through_corridor(load_raster_terrain(path));
    if (is_las_file(path)) {
        las_points cloud = load_las_points(path, las_classes, progress, keep_flagged, within);
        same.check();
        require_las_points(path, cloud);
        refuse_infinite_values(path, cloud.points, 0, cloud.points.n_rows, 0);
        // Must be taken before the return moves cloud.points away.
        const arma::uword read = cloud.points.n_rows + cloud.outside;
        return terrain_file{std::move(cloud.points), std::move(cloud.crs), std::nullopt, std::move(cloud.note), read};
    }
    unsigned long first_line = 1;
    arma::mat points = load_matrix(path, progress, &first_line);
    refuse_infinite_values(path, points, 0, points.n_rows, first_line);
    return through_corridor(terrain_file{std::move(points), {}, std::nullopt, {}});
}


arma::mat load_terrain_file(const std::string& path, const load_progress& progress)
{
    return read_terrain_file(path, {}, progress).points;
}
