#pragma once
// The plan view of the plots: terrain metres to pixels of the 1320 x 720 graphics window
// and back. North is up and x and y share one scale; the first view fits the whole terrain
// into the window inside a margin of 20 pixels, enlarging a small terrain as well as
// shrinking a large one, centred.

#include <armadillo>

struct plan_view
{
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0; // the terrain's extent
    double scale = 1;                                   // pixels per metre
    double left = 20, top = 20;                         // the pixel of (min_x, max_y)

    // The view of a terrain (first two columns x, y) in a window of width x height pixels.
    // Throws QuendalError for a terrain without points or without y.
    static plan_view of_terrain(const arma::mat& terrain, int width = 1320, int height = 720);

    double screen_x(double x) const { return left + (x - min_x) * scale; }
    double screen_y(double y) const { return top + (max_y - y) * scale; }
    double terrain_x(double sx) const { return (sx - left) / scale + min_x; }
    double terrain_y(double sy) const { return max_y - (sy - top) / scale; }

    // Zooms by `factor` (above 1 enlarges) keeping the terrain point under pixel (px, py)
    // where it is; moves the picture by (dx, dy) pixels.
    void zoom_at(double px, double py, double factor);
    void pan(double dx, double dy)
    {
        left += dx;
        top += dy;
    }
};

// A pixel coordinate from a screen position: truncated toward zero, and kept within a
// range that cannot overflow an int (far-off points stay off the window).
int to_pixel(double position);
