#pragma once
// A cross-section drawn in elevation: station across the window, elevation up, and the
// terrain's ground line along the section.

#include <armadillo>

struct section_view
{
    double width = 1;                // metres from bank point 1 to bank point 2
    double low = 0, high = 1;        // elevations at the bottom and top of the plot area
    int left = 90, right = 1290;     // pixels of stations 0 and `width`
    int top = 90, bottom = 630;      // pixels of elevations `high` and `low`

    // A view that shows the bed, the water level and the ground, with half a metre to spare.
    static section_view fitting(double width, const arma::vec& bed, double water_level,
                                const arma::vec& ground);

    double pixel_x(double station) const { return left + station / width * (right - left); }
    double pixel_y(double elevation) const
    {
        return bottom - (elevation - low) / (high - low) * (bottom - top);
    }
};

// The terrain points within `band` metres of the section line from (x1, y1) to (x2, y2) and
// between its ends, as rows (station, z) sorted by station.
arma::mat ground_along_section(const arma::mat& terrain, double x1, double y1, double x2, double y2,
                               double band = 1.0);
