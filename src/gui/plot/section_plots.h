#pragma once
// The cross-section plots of the last run: one page per cross-section with the terrain's
// ground line, the water level and the modelled bed; the arrow keys turn the pages and any
// other key (or closing the window) ends the plot.

#include <armadillo>

// xs_table: the run's cross-section table; sections: one slice per cross-section with the
// bed elevation in column 2 and the station in column 3; terrain may be empty.
void show_section_profiles(const arma::mat& xs_table, const arma::cube& sections,
                           const arma::mat& terrain, double Q);
