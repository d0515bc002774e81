#include "core/view/plan_view.h"

#include <algorithm>
#include <cmath>

#include "core/quendal_error.h"

plan_view plan_view::of_terrain(const arma::mat& terrain, int width, int height)
{
    if (terrain.n_rows == 0)
        throw QuendalError("The terrain holds no points; load a terrain first.");
    if (terrain.n_cols < 2)
        throw QuendalError("The terrain has " + std::to_string(terrain.n_cols) +
                           " column; x and y are needed to plot it.");
    plan_view v;
    const arma::rowvec lo = arma::min(terrain.cols(0, 1), 0);
    const arma::rowvec hi = arma::max(terrain.cols(0, 1), 0);
    v.min_x = lo(0);
    v.min_y = lo(1);
    v.max_x = hi(0);
    v.max_y = hi(1);
    constexpr double margin = 20;
    const double room_x = width - 2 * margin, room_y = height - 2 * margin;
    const double extent_x = v.max_x - v.min_x, extent_y = v.max_y - v.min_y;
    // The tighter of the two fits wins, so the whole terrain shows; a terrain without extent
    // (one point) keeps one pixel a metre.
    double scale = INFINITY;
    if (extent_x > 0)
        scale = std::min(scale, room_x / extent_x);
    if (extent_y > 0)
        scale = std::min(scale, room_y / extent_y);
    v.scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    v.left = margin + (room_x - extent_x * v.scale) / 2;
    v.top = margin + (room_y - extent_y * v.scale) / 2;
    return v;
}

void plan_view::zoom_at(double px, double py, double factor)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    // Neither so far out that the terrain is a dot, nor so far in that a millimetre fills the window.
    const double new_scale = std::clamp(scale * factor, 1e-6, 1e4);
    const double x = terrain_x(px), y = terrain_y(py);
    scale = new_scale;
    left = px - (x - min_x) * scale;
    top = py - (max_y - y) * scale;
}

int to_pixel(double position)
{
    if (!(std::fabs(position) < 1e8))
        return position > 0 ? 100000000 : -100000000;
    return static_cast<int>(position);
}
