#include "core/dem/dem_conveyance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/site_tarvel.h"

namespace
{
// The depth below `level` at (x, y): bilinear between the depths of the four cells whose
// centres surround it (a dry cell 0), so that the line's flow area is what the cells it
// crosses hold; a cell without data, or outside the DEM, is dry.
double depth_at(const dem_raster& dem, double level, double x, double y)
{
    const double fc = (x - dem.grid.left) / dem.grid.cell_width - 0.5;
    const double fr = (dem.grid.top - y) / dem.grid.cell_height - 0.5;
    const double c0 = std::floor(fc), r0 = std::floor(fr);
    const double tc = fc - c0, tr = fr - r0;
    double sum = 0;
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            const double w = (dr ? tr : 1 - tr) * (dc ? tc : 1 - tc);
            if (w == 0)
                continue;
            const double r = std::clamp(r0 + dr, 0.0, dem.grid.rows - 1.0), c = std::clamp(c0 + dc, 0.0, dem.grid.columns - 1.0);
            if (!(fr > -1 && fc > -1 && fr < dem.grid.rows && fc < dem.grid.columns))
                return 0;
            const float v = dem.at(static_cast<int>(r), static_cast<int>(c));
            if (v != dem.no_data && v < level)
                sum += w * (level - v);
        }
    return sum;
}
} // namespace

void add_dem_conveyance(std::vector<hydraulic_line>& lines, const dem_raster& dem, double Q, double n,
                        discharge_formula formula)
{
    const site_tarvel site;
    const double step = std::min(dem.grid.cell_width, dem.grid.cell_height);
    for (hydraulic_line& l : lines) {
        l.dem_q_run_formula = l.dem_q_manning = l.dem_ratio = NAN;
        const arma::mat& plan = l.plan;
        if (plan.n_rows < 2 || !(step > 0))
            continue;
        std::vector<double> along(plan.n_rows, 0.0); // each plan point's distance from the first
        for (arma::uword i = 1; i < plan.n_rows; ++i)
            along[i] = along[i - 1] + std::hypot(plan(i, 0) - plan(i - 1, 0), plan(i, 1) - plan(i - 1, 1));
        const double length = along.back();
        std::vector<double> stations, depths;
        arma::uword i = 0;
        for (double at = 0;; at = std::min(at + step, length)) {
            while (i + 2 < plan.n_rows && along[i + 1] < at)
                ++i;
            const double piece = along[i + 1] - along[i];
            const double t = piece > 0 ? std::clamp((at - along[i]) / piece, 0.0, 1.0) : 0;
            stations.push_back(at);
            depths.push_back(depth_at(dem, l.water_level, plan(i, 0) + t * (plan(i + 1, 0) - plan(i, 0)),
                                      plan(i, 1) + t * (plan(i + 1, 1) - plan(i, 1))));
            if (at >= length)
                break;
        }
        const arma::vec s(stations), d(depths);
        l.dem_q_run_formula = site.discharge(s, d, n, l.slope);
        l.dem_q_manning = site.manning_discharge(s, d, n, l.slope);
        if (Q > 0)
            l.dem_ratio = (formula == discharge_formula::manning ? l.dem_q_manning : l.dem_q_run_formula) / Q;
    }
}

std::vector<std::string> dem_conveyance_warnings(const std::vector<hydraulic_line>& lines, double cell)
{
    std::vector<std::string> warnings;
    char text[256];
    for (const hydraulic_line& l : lines)
        if (std::isfinite(l.dem_ratio) && (l.dem_ratio < dem_ratio_low || l.dem_ratio > dem_ratio_high)) {
            std::snprintf(text, sizeof text,
                          "Warning: %s: the DEM's cells of %g m carry %.2f Q there, outside %.2f to %.2f Q at its "
                          "water level %.2f m.",
                          l.name.c_str(), cell, l.dem_ratio, dem_ratio_low, dem_ratio_high, l.water_level);
            warnings.emplace_back(text);
        }
    return warnings;
}
