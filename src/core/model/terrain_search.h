#pragma once
// Finding the lowest terrain elevation within a radius of many points. A uniform grid of
// cells over the terrain lets each point look only at the terrain near it; the plain scan
// of every terrain point is kept as the reference the grid must match exactly.

#include <armadillo>

// For each point (columns x, y), the lowest z of the terrain points (columns x, y, z)
// strictly closer than `radius`; NaN elevations count only when nothing else is near.
// Throws QuendalError naming the first point that has no terrain point within the radius.
arma::mat lowest_points_by_grid(const arma::mat& points, const arma::mat& terrain, double radius);
arma::mat lowest_points_by_scan(const arma::mat& points, const arma::mat& terrain, double radius);

// The same by whichever is quicker for the work: the scan for a few points, the grid for many.
arma::mat lowest_points(const arma::mat& points, const arma::mat& terrain, double radius);
