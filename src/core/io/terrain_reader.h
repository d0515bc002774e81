#pragma once
// A terrain from whatever file holds it: points as text, a raster through GDAL, or a LAS
// point cloud; with what a DEM made from it keeps (its coordinate system, a raster's cells).

#include <armadillo>
#include <string>
#include <vector>

#include "core/reach/corridor.h"
#include "core/io/terrain_file.h"
#include "core/progress.h"

// A terrain from a file: rasters through GDAL, LAS point clouds (of `las_classes`; empty:
// ground and water), everything else as load_matrix reads it. A LAS file whose chosen
// classes leave no point is refused. Through `within`, only the points it keeps (a LAS
// file's others are passed over as they are read). `keep_flagged`: a LAS file's withheld and
// overlap points are taken too.
terrain_file read_terrain_file(const std::string& path, const std::vector<int>& las_classes = {},
                               const load_progress& progress = {}, const corridor* within = nullptr,
                               bool keep_flagged = false);
arma::mat load_terrain_file(const std::string& path, const load_progress& progress = {});

struct las_points;
// Refuses a LAS file that gave no point (none of the classes chosen, or none at all) unless
// a corridor passed over them.
void require_las_points(const std::string& path, const las_points& cloud);

// Refuses, naming the point (or the line from `first_line`), an infinite coordinate among the
// `rows` rows of `points` from `first`.
void refuse_infinite_values(const std::string& path, const arma::mat& points, arma::uword first, arma::uword rows,
                            unsigned long first_line);
