#include "core/view/plan_view.h"

#include <algorithm>
#include <cmath>

#include "core/quendal_error.h"

plan_view plan_view::of_terrain(const arma::mat& terrain)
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
    const double width = v.max_x - v.min_x, height = v.max_y - v.min_y;
    // The whole terrain fits: the tighter of the two fits wins.
    if (width > 1300)
        v.scale = std::min(v.scale, 1300 / width);
    if (height > 700)
        v.scale = std::min(v.scale, 700 / height);
    return v;
}

int to_pixel(double position)
{
    if (!(std::fabs(position) < 1e8))
        return position > 0 ? 100000000 : -100000000;
    return static_cast<int>(position);
}
