// Where the burned channel meets the terrain beyond the first and last cross-sections:
// transitions that only lower, instead of walls.

#include "core/dem/channel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// 1 at t = 0 falling smoothly (no kink at either end) to 0 at t = 1.
double fade(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - t * t * (3 - 2 * t);
}

// The bed elevations of an end section at stations measured along the line from its first
// to its last point (the chord), ascending.
struct end_profile
{
    double ax, ay, dx, dy, width; // first point, unit vector along the chord, chord length
    std::vector<double> stations, beds; // the bed's elevation here

    double bed_at(double station) const
    {
        if (stations.empty() || station <= stations.front() || station >= stations.back())
            return NAN;
        const auto hi = std::upper_bound(stations.begin(), stations.end(), station);
        const std::size_t j = static_cast<std::size_t>(hi - stations.begin());
        const double t = (station - stations[j - 1]) / (stations[j] - stations[j - 1]);
        return beds[j - 1] + t * (beds[j] - beds[j - 1]);
    }
};

end_profile profile_of(const arma::mat& section)
{
    end_profile p{};
    const arma::uword last = section.n_rows - 1;
    p.ax = section(0, 0);
    p.ay = section(0, 1);
    p.width = std::hypot(section(last, 0) - p.ax, section(last, 1) - p.ay);
    p.dx = (section(last, 0) - p.ax) / p.width;
    p.dy = (section(last, 1) - p.ay) / p.width;
    for (arma::uword j = 0; j <= last; ++j) {
        const double s = (section(j, 0) - p.ax) * p.dx + (section(j, 1) - p.ay) * p.dy;
        if (!p.stations.empty() && s <= p.stations.back())
            continue;
        p.stations.push_back(s);
        p.beds.push_back(section(j, 2));
    }
    return p;
}

// Beyond `end` (away from `neighbour`) each cell runs from the end's bed, at the end, to its
// own terrain, `length` metres on, smoothly; it is never raised. Returns the cells lowered.
std::size_t taper_one_end(dem_raster& dem, const arma::mat& end, const arma::mat& neighbour, double length)
{
    const end_profile p = profile_of(end);
    if (!(p.width > 0) || p.stations.size() < 2)
        return 0;
    // Outward: perpendicular to the chord, pointing away from the neighbouring section.
    double nx = -p.dy, ny = p.dx;
    const arma::uword last = end.n_rows - 1;
    const double cx = (end(0, 0) + end(last, 0)) / 2 - (neighbour(0, 0) + neighbour(neighbour.n_rows - 1, 0)) / 2;
    const double cy = (end(0, 1) + end(last, 1)) / 2 - (neighbour(0, 1) + neighbour(neighbour.n_rows - 1, 1)) / 2;
    if (nx * cx + ny * cy < 0)
        nx = -nx, ny = -ny;
    const raster_geometry& g = dem.grid;
    const double xs[4] = {p.ax, p.ax + p.dx * p.width, p.ax + p.dx * p.width + nx * length, p.ax + nx * length};
    const double ys[4] = {p.ay, p.ay + p.dy * p.width, p.ay + p.dy * p.width + ny * length, p.ay + ny * length};
    const int c0 = std::max(0, static_cast<int>(std::floor((*std::min_element(xs, xs + 4) - g.left) / g.cell_width)));
    const int c1 = std::min(g.columns - 1, static_cast<int>(std::floor((*std::max_element(xs, xs + 4) - g.left) / g.cell_width)));
    const int r0 = std::max(0, static_cast<int>(std::floor((g.top - *std::max_element(ys, ys + 4)) / g.cell_height)));
    const int r1 = std::min(g.rows - 1, static_cast<int>(std::floor((g.top - *std::min_element(ys, ys + 4)) / g.cell_height)));
    std::size_t lowered = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const double x = dem.centre_x(c) - p.ax, y = dem.centre_y(r) - p.ay;
            const double out = x * nx + y * ny, along = x * p.dx + y * p.dy;
            if (!(out > 0 && out < length))
                continue;
            float& cell = dem.at(r, c);
            const double bed = p.bed_at(along);
            if (cell == dem.no_data || !(bed < cell))
                continue;
            cell = static_cast<float>(cell - (cell - bed) * fade(out / length));
            ++lowered;
        }
    return lowered;
}
} // namespace

std::size_t taper_channel_ends(dem_raster& dem, const arma::cube& sections, std::optional<double> length)
{
    const arma::uword n = sections.n_slices;
    if (n < 2 || sections.n_rows < 2 || sections.n_cols < 3)
        return 0;
    std::size_t lowered = 0;
    const auto one = [&](arma::uword end, arma::uword neighbour) {
        const arma::mat& s = sections.slice(end);
        const double width = std::hypot(s(s.n_rows - 1, 0) - s(0, 0), s(s.n_rows - 1, 1) - s(0, 1));
        const double l = length.value_or(width);
        if (l > 0)
            lowered += taper_one_end(dem, s, sections.slice(neighbour), l);
    };
    one(0, 1);
    one(n - 1, n - 2);
    return lowered;
}
