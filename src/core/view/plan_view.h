#pragma once
// The plan view of the plots: terrain metres to pixels of the 1320 x 720 graphics window
// and back. North is up; a margin of 20 m (scaled) lies round the terrain.

#include <armadillo>

struct plan_view
{
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    double scale = 1; // pixels per metre

    // The view of a terrain (first two columns x, y). The scale is the smaller of the two
    // factors that fit the width into 1300 and the height into 700 pixels, and 1 when the
    // terrain fits as it is. Throws QuendalError for a terrain without points or without y.
    static plan_view of_terrain(const arma::mat& terrain);

    double screen_x(double x) const { return (x - min_x + 20) * scale; }
    double screen_y(double y) const { return (max_y - y + 20) * scale; }
    double terrain_x(double sx) const { return sx / scale - 20 + min_x; }
    double terrain_y(double sy) const { return max_y + 20 - sy / scale; }
};

// A pixel coordinate from a screen position: truncated toward zero, and kept within a
// range that cannot overflow an int (far-off points stay off the window).
int to_pixel(double position);
