#include "core/view/section_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

section_view section_view::fitting(double width, const arma::vec& bed, double water_level,
                                   const arma::vec& ground, double beyond)
{
    section_view v;
    v.width = width > 0 ? width : 1;
    beyond = std::isfinite(beyond) && beyond > 0 ? beyond : 0;
    v.from = -beyond * v.width;
    v.to = (1 + beyond) * v.width;
    double low = water_level, high = water_level;
    for (const arma::vec* values : {&bed, &ground})
        for (double e : *values)
            if (std::isfinite(e)) {
                low = std::min(low, e);
                high = std::max(high, e);
            }
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
    }
    v.low = low - 0.5;
    v.high = high + 0.5;
    return v;
}

arma::mat ground_along_section(const arma::mat& terrain, double x1, double y1, double x2, double y2,
                               double band, double beyond)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || terrain.n_cols < 3)
        return arma::mat(0, 2);
    const double ux = dx / length, uy = dy / length;
    const double past = std::isfinite(beyond) && beyond > 0 ? beyond * length : 0;
    std::vector<std::pair<double, double>> found;
    const double* tx = terrain.colptr(0);
    const double* ty = terrain.colptr(1);
    const double* tz = terrain.colptr(2);
    for (arma::uword i = 0; i < terrain.n_rows; ++i) {
        const double px = tx[i] - x1, py = ty[i] - y1;
        const double station = px * ux + py * uy;
        const double off = std::fabs(px * uy - py * ux);
        if (station >= -past && station <= length + past && off <= band)
            found.emplace_back(station, tz[i]);
    }
    std::sort(found.begin(), found.end());
    arma::mat ground(found.size(), 2);
    for (std::size_t k = 0; k < found.size(); ++k) {
        ground(k, 0) = found[k].first;
        ground(k, 1) = found[k].second;
    }
    return ground;
}
