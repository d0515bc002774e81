#pragma once
// The channel's banks drawn in a GIS: two lines, one along each bank, or one polygon around
// the channel, read as the outline ring a DEM's bed between cross-sections keeps within.

#include <armadillo>
#include <string>

// The ring (rows x, y, not closed) of the first layer of `path`: two line features joined
// end to end (the second in whichever direction continues the first), or one polygon's outer
// ring; in `target_crs` (another coordinate system converted only with `reproject`).
// Refuses (input_refused), naming the file: no such features, a point, more than two lines
// or one polygon, a ring of fewer than three points, another coordinate system.
arma::mat read_bank_outline(const std::string& path, const std::string& target_crs, bool reproject);
