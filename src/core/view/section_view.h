#pragma once
// A cross-section drawn in elevation: station across the window, elevation up, and the
// terrain's ground line along the section and a fifth of its width beyond each bank, so that
// the plot shows whether a bank was placed where the ground rises.

#include <armadillo>

struct section_view
{
    // How far the plot reaches beyond each bank, as a share of the bank-to-bank width.
    static constexpr double beyond_banks = 0.2;

    double width = 1;                // metres from bank point 1 to bank point 2
    double from = 0, to = 1;         // the stations at the plot area's left and right edges
    double low = 0, high = 1;        // elevations at the bottom and top of the plot area
    int left = 90, right = 1290;     // pixels of stations `from` and `to`
    int top = 90, bottom = 630;      // pixels of elevations `high` and `low`

    // A view that shows the bed, the water level and the ground, with half a metre to spare,
    // from `beyond` of the width before bank 1 to as far past bank 2.
    static section_view fitting(double width, const arma::vec& bed, double water_level,
                                const arma::vec& ground, double beyond = beyond_banks);

    double pixel_x(double station) const { return left + (station - from) / (to - from) * (right - left); }
    double pixel_y(double elevation) const
    {
        return bottom - (elevation - low) / (high - low) * (bottom - top);
    }
};

// The terrain points within `band` metres of the section line from (x1, y1) to (x2, y2) and
// between its ends, or `beyond` of its length past them, as rows (station from the first
// end, negative before it; z) sorted by station.
arma::mat ground_along_section(const arma::mat& terrain, double x1, double y1, double x2, double y2,
                               double band = 1.0, double beyond = 0);
