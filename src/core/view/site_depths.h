#pragma once
// How deep each bed point of the site lies below the water: the water level of the
// cross-section whose middle is nearest in plan, minus the point's elevation.

#include <armadillo>

// `xs_table` is the RUN's cross-section table (bank points in columns 0, 1 and 3, 4; the
// water level in column 8). Points with no elevation, or with no table, get NaN.
arma::vec depths_below_water(const arma::mat& site, const arma::mat& xs_table);
