#pragma once
// LiDAR point clouds in the LAS format, versions 1.0 to 1.4, point formats 0 to 10,
// uncompressed or compressed (LAZ, chunks decoded on all cores): a fixed header, variable-length records (one of them may carry the
// coordinate system) and fixed-size point records whose integer x, y, z become metres
// through the header's scale and offset (x = X * scale_x + offset_x).

#include <armadillo>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/reach/corridor.h"
#include "core/progress.h"

// The classes a terrain is made of by default: ground (2) and water (9).
inline const std::vector<int> default_las_classes{2, 9};

struct las_points
{
    arma::mat points;        // rows x, y, z of the chosen classes, in file order
    std::string crs;         // "EPSG:n" or WKT from the file; empty when it has none
    std::string note;        // which points were taken, for the log
    std::string classes;     // the classes asked for, as a list ("2, 9")
    std::uint64_t in_file = 0;
    std::uint64_t left_out = 0; // of the chosen classes, flagged withheld or overlap
    std::uint64_t outside = 0;  // of the others, outside the corridor
    std::uint64_t taken = 0;    // the points taken (the rows of `points`, or written elsewhere)
};

// Whether the file is LAS or LAZ: by its extension or by its first four bytes "LASF".
bool is_las_file(const std::string& path);

// Reads the points of `classes` (empty: ground and water, or every point when the file has
// neither), leaving out points flagged withheld or overlap (class 12 in the formats before
// 6, unless `classes` names it) unless `keep_flagged`, and the points outside `within`. Throws QuendalError "Cannot load "path": why." for a
// truncated or malformed file, a compression it cannot decode or a damaged chunk (named), and load_cancelled when `progress` returns
// false.
las_points load_las_points(const std::string& path, const std::vector<int>& classes = {},
                           const load_progress& progress = {}, bool keep_flagged = false,
                           const corridor* within = nullptr);

// The same, the points written into rows `at` on of `into` (columns x, y, z; room for every
// record of the file from `at` on, see las_point_count) instead of the result's matrix, which
// stays empty: a terrain of many files gathers them in one matrix.
las_points load_las_points_into(const std::string& path, arma::mat& into, arma::uword at,
                                const std::vector<int>& classes = {}, const load_progress& progress = {},
                                bool keep_flagged = false, const corridor* within = nullptr);

// The number of points a LAS or LAZ file's header declares. Throws as load_las_points does.
std::uint64_t las_point_count(const std::string& path);

// Reads a list of classes such as "2,9" or "2 6 9" (whole numbers 0 to 255). Throws
// input_refused naming `field`.
std::vector<int> read_las_classes(const std::string& text, const std::string& field);

// The extent a LAS file's header declares (min x, max x, min y, max y), when `path` is a LAS
// file whose header can be read and holds finite bounds; nothing otherwise.
std::optional<std::array<double, 4>> las_header_extent(const std::string& path);
