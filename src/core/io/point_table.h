#pragma once
// What every table of points (terrain, cross-section points, site) must have before it is
// used: at least one point, with x, y and z.

#include <armadillo>
#include <string>

// Throws QuendalError unless `points` has rows and at least three columns. `what` names the
// points as the user knows them ("terrain points", "cross-section points"); `path`, when
// given, is the file they came from.
void require_xyz(const arma::mat& points, const std::string& what, const std::string& path = {});
