#pragma once
// A surveyed cross-section (x y z points in order across the river) turned into the
// comparison's section (distance across, depth).
//
// The wetted stretch is the run of points below the water level that holds the deepest
// point; distances are measured along the line from where the water level crosses the bed
// on the first side; the depth is the water level minus z; the two crossings are added as
// points of depth 0.

#include <optional>

#include <armadillo>

// `water_level` defaults to the lower of the line's two end points. Throws QuendalError for
// a line of fewer than two points or three columns, a level that is not a finite number,
// fewer than two points below the level, or a wetted stretch that reaches an end of the
// line (the line stops in the water).
arma::mat section_from_survey(const arma::mat& line, std::optional<double> water_level = std::nullopt);
