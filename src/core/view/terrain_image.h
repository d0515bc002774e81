#pragma once
// The terrain as a picture a person can read: every pixel takes the lowest elevation that
// falls in it (or the nearest point's, between points), coloured along a perceptual ramp
// (dark violet through blue and green to yellow, lighter as it rises) stretched between the
// 2nd and 98th percentiles of the terrain's elevations, so that a few outliers do not
// flatten it, and shaded by the slope of those elevations as if lit from the north-west.

#include <array>
#include <vector>

#include <armadillo>

#include "core/view/plan_view.h"

using rgb = std::array<unsigned char, 3>;

// The colour of relative elevation t (0 at the low end of the stretch, 1 at the high end;
// clamped).
rgb ramp_colour(double t);

struct elevation_stretch
{
    double low = 0, high = 1; // metres at the two ends of the ramp

    // The 2nd and 98th percentiles of the terrain's elevations that are numbers.
    static elevation_stretch of_terrain(const arma::mat& terrain);
    double relative(double z) const { return high > low ? (z - low) / (high - low) : 0.5; }
};

// Draws the terrain into `pixels` (width x height, three bytes a pixel, row after row);
// pixels without terrain keep what they had. Each pixel shows the lowest point that falls in
// it; a pixel between points shows the nearest point (near a point, or inside a gap a few
// points wide), so that zoomed in the terrain stays whole while its edge and wide holes stay
// as they are. Terrain points whose elevation is not a number are left out.
// `lowest`, when given, receives each pixel's elevation (NaN where there is none).
void draw_terrain_image(const arma::mat& terrain, const plan_view& view, const elevation_stretch& stretch,
                        unsigned char* pixels, int width, int height, std::vector<float>* lowest = nullptr);
