#include "core/dem/dem_conveyance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace
{
// The DEM's elevation at (x, y): bilinear between the four cells whose centres surround it,
// as a model that samples the raster sees it; cells without data leave it to the others,
// NaN where none has data or (x, y) lies outside the DEM.
double elevation_at(const dem_raster& dem, double x, double y)
{
    const double fc = (x - dem.grid.left) / dem.grid.cell_width - 0.5;
    const double fr = (dem.grid.top - y) / dem.grid.cell_height - 0.5;
    if (!(fr > -1 && fc > -1 && fr < dem.grid.rows && fc < dem.grid.columns))
        return NAN;
    const double c0 = std::floor(fc), r0 = std::floor(fr);
    const double tc = fc - c0, tr = fr - r0;
    double sum = 0, weights = 0, plain = 0;
    int valid = 0;
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            const double w = (dr ? tr : 1 - tr) * (dc ? tc : 1 - tc);
            const double r = std::clamp(r0 + dr, 0.0, dem.grid.rows - 1.0), c = std::clamp(c0 + dc, 0.0, dem.grid.columns - 1.0);
            const float v = dem.at(static_cast<int>(r), static_cast<int>(c));
            if (v == dem.no_data)
                continue;
            sum += w * v;
            weights += w;
            plain += v;
            ++valid;
        }
    // At the centre of a cell without data its neighbours' weights are nought: their mean.
    return weights > 0 ? sum / weights : valid > 0 ? plain / valid : NAN;
}

struct wet_section
{
    double area = 0, perimeter = 0;
};

// Flow area and wetted perimeter of depths (positive: under water) at stations, between
// samples linear; where the depth changes sign the wet part ends where it reaches zero, and
// dry stretches count in neither.
wet_section wet_part(const std::vector<double>& stations, const std::vector<double>& depths)
{
    wet_section w;
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        // Without data (NaN) a sample is dry, the water's edge halfway to its neighbour.
        const double width = stations[i + 1] - stations[i];
        const double a = std::isnan(depths[i]) ? -INFINITY : depths[i], b = std::isnan(depths[i + 1]) ? -INFINITY : depths[i + 1];
        if (!(a > 0) && !(b > 0))
            continue;
        if (a > 0 && b > 0) {
            w.area += (a + b) / 2 * width;
            w.perimeter += std::sqrt(width * width + (b - a) * (b - a));
            continue;
        }
        const double wet = std::max(a, b), dry = std::isfinite(std::min(a, b)) ? std::min(a, b) : -wet;
        const double reach = width * wet / (wet - dry);
        w.area += wet * reach / 2;
        w.perimeter += std::sqrt(reach * reach + wet * wet);
    }
    return w;
}
} // namespace

dem_discharges dem_discharge_across(const dem_raster& dem, const arma::mat& plan, double level, double slope, double n)
{
    dem_discharges q;
    const double step = std::min(dem.grid.cell_width, dem.grid.cell_height) / 4;
    if (plan.n_rows < 2 || !(step > 0) || !(n > 0) || !(slope > 0))
        return q;
    std::vector<double> stations, depths;
    double along = 0;
    for (arma::uword i = 0; i + 1 < plan.n_rows; ++i) {
        const double dx = plan(i + 1, 0) - plan(i, 0), dy = plan(i + 1, 1) - plan(i, 1);
        const double length = std::hypot(dx, dy);
        const int pieces = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = i == 0 ? 0 : 1; k <= pieces; ++k) {
            const double t = double(k) / pieces;
            stations.push_back(along + t * length);
            depths.push_back(level - elevation_at(dem, plan(i, 0) + t * dx, plan(i, 1) + t * dy));
        }
        along += length;
    }
    const wet_section w = wet_part(stations, depths);
    const double radius = w.perimeter > 0 ? w.area / w.perimeter : 0;
    q.run_formula = w.area * std::sqrt(radius * slope) / n;
    q.manning = w.area * std::cbrt(radius * radius) * std::sqrt(slope) / n;
    return q;
}

void add_dem_conveyance(std::vector<hydraulic_line>& lines, const dem_raster& dem, double Q, double n,
                        discharge_formula formula)
{
    for (hydraulic_line& l : lines) {
        const dem_discharges q = dem_discharge_across(dem, l.plan, l.water_level, l.slope, n);
        l.dem_q_run_formula = q.run_formula;
        l.dem_q_manning = q.manning;
        l.dem_ratio = Q > 0 && std::isfinite(q.by(formula)) ? q.by(formula) / Q : NAN;
    }
}

std::vector<std::string> dem_conveyance_warnings(const std::vector<hydraulic_line>& lines, double cell)
{
    std::vector<std::string> warnings;
    char text[256];
    for (const hydraulic_line& l : lines)
        if (std::isfinite(l.dem_ratio) && (l.dem_ratio < dem_ratio_low || l.dem_ratio > dem_ratio_high)) {
            std::snprintf(text, sizeof text,
                          "Warning: %s: the DEM's cells of %g m carry %.3f Q there, outside %.2f to %.2f Q at its "
                          "water level %.2f m.",
                          l.name.c_str(), cell, l.dem_ratio, dem_ratio_low, dem_ratio_high, l.water_level);
            warnings.emplace_back(text);
        }
    return warnings;
}
