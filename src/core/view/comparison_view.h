#pragma once
// The comparison's plot: relative position 0 to 1 across the panel, unit-area depth growing
// downward, scaled so that both curves fit inside the axes.

#include <armadillo>

struct comparison_view
{
    double deepest = 1;            // the depth at the bottom of the plot area
    int left = 90, right = 1280;   // pixels of positions 0 and 1
    int top = 100, bottom = 680;   // pixels of depths 0 and `deepest`

    // A view in which every finite point of the curves (column 0 position, column 1 depth)
    // lies inside, with 5 % to spare below the deepest.
    static comparison_view fitting(const arma::mat& measured, const arma::mat& modelled);

    double pixel_x(double position) const { return left + position * (right - left); }
    double pixel_y(double depth) const { return top + depth / deepest * (bottom - top); }
};
