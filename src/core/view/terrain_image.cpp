#include "core/view/terrain_image.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

#include "core/view/nearest_fill.h"

rgb ramp_colour(double t)
{
    // Ten stops of a perceptually uniform ramp, lightness rising steadily.
    static const unsigned char stops[10][3] = {
        {68, 1, 84},    {72, 40, 120},  {62, 74, 137},  {49, 104, 142}, {38, 130, 142},
        {31, 158, 137}, {53, 183, 121}, {109, 205, 89}, {180, 222, 44}, {253, 231, 37},
    };
    if (!(t > 0))
        t = 0;
    if (t > 1)
        t = 1;
    const double at = t * 9;
    const int i = std::min(static_cast<int>(at), 8);
    const double f = at - i;
    rgb c;
    for (int k = 0; k < 3; ++k)
        c[static_cast<std::size_t>(k)] =
            static_cast<unsigned char>(std::lround(stops[i][k] + f * (stops[i + 1][k] - stops[i][k])));
    return c;
}

elevation_stretch elevation_stretch::of_terrain(const arma::mat& terrain)
{
    elevation_stretch s;
    if (terrain.n_cols < 3 || terrain.n_rows == 0)
        return s;
    // A sample of up to 100,000 elevations gives the percentiles closely enough.
    const arma::uword n = terrain.n_rows;
    const arma::uword step = std::max<arma::uword>(1, n / 100000);
    std::vector<double> z;
    for (arma::uword i = 0; i < n; i += step)
        if (std::isfinite(terrain(i, 2)))
            z.push_back(terrain(i, 2));
    if (z.empty())
        return s;
    const auto percentile = [&z](double p) {
        const auto k = static_cast<std::size_t>(p * (z.size() - 1));
        std::nth_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(k), z.end());
        return z[k];
    };
    s.low = percentile(0.02);
    s.high = percentile(0.98);
    if (!(s.high > s.low)) {
        s.low -= 0.5;
        s.high += 0.5;
    }
    return s;
}

namespace
{
// The terrain's point spacing, as if its points covered its extent evenly.
double point_spacing(const arma::mat& terrain, const plan_view& view)
{
    const double area = (view.max_x - view.min_x) * (view.max_y - view.min_y);
    return area > 0 ? std::sqrt(area / static_cast<double>(terrain.n_rows)) : 0.0;
}

// The terrain point each pixel shows, over the picture and a border round it: points just
// off the picture fill and shade the pixels at its edge as they would inside it. Each
// pixel keeps its point's place (metres east and north of the view's corner) and elevation
// (NaN: no point), so that shading reads neighbouring memory, not the terrain's millions.
struct point_grid
{
    struct point
    {
        float x, y, z;
    };
    int border = 0, width = 0, height = 0; // the grid's size, border included
    std::vector<point> at;

    std::size_t cell(int k, int j) const
    {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k);
    }
    bool has(int k, int j) const { return k >= 0 && j >= 0 && k < width && j < height && !std::isnan(at[cell(k, j)].z); }
    // Whether two pixels lie within the square of half-side `reach` round each other: a
    // lattice's points, each filling such a square, meet along a straight edge.
    bool within_square(std::size_t a, std::size_t b, double reach) const
    {
        const auto w = static_cast<std::size_t>(width);
        const double dx = double(a % w) - double(b % w), dy = double(a / w) - double(b / w);
        return std::fabs(dx) <= reach && std::fabs(dy) <= reach;
    }
};

// Each pixel takes the lowest point that falls in it. The columns are read through their
// pointers: this loop runs for every point of a terrain of millions, most of them off the
// picture once zoomed in.
point_grid gather_lowest(const arma::mat& terrain, const plan_view& view, int width, int height, int border)
{
    point_grid g;
    g.border = border;
    g.width = width + 2 * border;
    g.height = height + 2 * border;
    const std::size_t cells = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
    g.at.assign(cells, {0, 0, std::numeric_limits<float>::quiet_NaN()});
    const double* x = terrain.colptr(0);
    const double* y = terrain.colptr(1);
    const double* z = terrain.colptr(2);
    const double left = view.left + border, top = view.top + border, scale = view.scale;
    const double min_x = view.min_x, max_y = view.max_y, w = g.width, h = g.height;
    for (arma::uword i = 0; i < terrain.n_rows; ++i) {
        const double sx = left + (x[i] - min_x) * scale, sy = top + (max_y - y[i]) * scale;
        if (!(sx >= 0 && sy >= 0 && sx < w && sy < h) || std::isnan(z[i]))
            continue; // off the grid, a coordinate or the elevation not a number
        const std::size_t c = static_cast<std::size_t>(sy) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(sx);
        const float zi = static_cast<float>(z[i]);
        if (!(g.at[c].z <= zi))
            g.at[c] = {static_cast<float>(x[i] - min_x), static_cast<float>(y[i] - max_y), zi};
    }
    return g;
}

// The gaps of fill_gaps, found by looking round each pixel without a point: quicker than the
// distance transform when the reaches are a few pixels (a dense terrain seen whole), and the
// same pixels filled.
void fill_gaps_nearby(point_grid& g, std::vector<std::uint8_t>& marked, double edge, double hole)
{
    struct gap
    {
        std::size_t cell, from;
        double squared;
    };
    std::vector<gap> gaps;
    const double reach = (edge + hole) * (edge + hole);
    const int r = static_cast<int>(edge + hole);
    constexpr std::uint8_t outside = 2; // no point within the closing disc's reach
    for (int j = 0; j < g.height; ++j)
        for (int k = 0; k < g.width; ++k) {
            const std::size_t c = g.cell(k, j);
            if (marked[c] == 1)
                continue;
            gap nearest{c, 0, reach + 1};
            for (int b = std::max(0, j - r); b <= std::min(g.height - 1, j + r); ++b)
                for (int a = std::max(0, k - r); a <= std::min(g.width - 1, k + r); ++a) {
                    const double d2 = double(a - k) * (a - k) + double(b - j) * (b - j);
                    if (marked[g.cell(a, b)] == 1 && d2 < nearest.squared)
                        nearest = {c, g.cell(a, b), d2};
                }
            if (nearest.squared > reach)
                marked[c] = outside;
            else
                gaps.push_back(nearest);
        }
    const int h = static_cast<int>(hole);
    for (const gap& p : gaps) {
        bool closed = true;
        if (!g.within_square(p.cell, p.from, edge)) { // filled only where no outside pixel lies within the hole's disc
            const int k = static_cast<int>(p.cell % static_cast<std::size_t>(g.width));
            const int j = static_cast<int>(p.cell / static_cast<std::size_t>(g.width));
            for (int b = std::max(0, j - h); closed && b <= std::min(g.height - 1, j + h); ++b)
                for (int a = std::max(0, k - h); closed && a <= std::min(g.width - 1, k + h); ++a)
                    closed = !(marked[g.cell(a, b)] == outside && double(a - k) * (a - k) + double(b - j) * (b - j) <= hole * hole);
        }
        if (closed)
            g.at[p.cell] = g.at[p.from];
    }
}

// A pixel without a point takes the nearest pixel's point when that lies within the square
// of half-side `edge` pixels round it, or when the pixel lies in a gap that a disc of `hole` pixels closes: the gaps of a
// random cloud fill, while the terrain's outer edge and holes wider than a few points (water
// without returns) stay as they are.
void fill_gaps(point_grid& g, double edge, double hole)
{
    std::vector<std::uint8_t> marked(g.at.size());
    bool gaps = false, points = false;
    for (std::size_t i = 0; i < g.at.size(); ++i) {
        marked[i] = !std::isnan(g.at[i].z);
        gaps = gaps || !marked[i];
        points = points || marked[i];
    }
    if (!gaps || !points)
        return;
    if (edge + hole <= 4) {
        fill_gaps_nearby(g, marked, edge, hole);
        return;
    }
    const nearest_marks near = nearest_marked(marked, g.width, g.height);
    const double reach = (edge + hole) * (edge + hole);
    bool outside = false; // pixels farther than the closing disc reaches
    bool beyond_edge = false; // gaps that only the closing may fill
    for (std::size_t i = 0; i < marked.size(); ++i) {
        marked[i] = !(near.squared[i] <= reach);
        outside = outside || marked[i];
        beyond_edge = beyond_edge || (near.squared[i] <= reach && near.nearest[i] != nearest_marks::none &&
                                      !g.within_square(i, static_cast<std::size_t>(near.nearest[i]), edge));
    }
    // The closing needs the distance to those outside pixels; gaps all within the edge's
    // reach (the first view of a dense terrain) are filled without it.
    const bool closing = outside && beyond_edge;
    const nearest_marks far = closing ? nearest_marked(marked, g.width, g.height) : nearest_marks{};
    for (std::size_t i = 0; i < g.at.size(); ++i) {
        if (!std::isnan(g.at[i].z) || near.nearest[i] == nearest_marks::none)
            continue;
        const bool closed = closing ? far.squared[i] > hole * hole : !outside;
        if (g.within_square(i, static_cast<std::size_t>(near.nearest[i]), edge) || closed)
            g.at[i] = g.at[static_cast<std::size_t>(near.nearest[i])];
    }
}

// The slope at a pixel's point, from the points of the pixels `d` away on its four sides,
// by least squares on their true places: a plane has one slope wherever its points fall in
// the pixels, so the shading of a smooth terrain shows no stripes at any zoom.
void slope_at(const point_grid& g, int k, int j, int d, double& east, double& north)
{
    const point_grid::point& c = g.at[g.cell(k, j)];
    double xx = 0, xy = 0, yy = 0, xz = 0, yz = 0;
    for (const auto& [nk, nj] : {std::pair{k + d, j}, {k - d, j}, {k, j - d}, {k, j + d}}) {
        if (!g.has(nk, nj))
            continue;
        const point_grid::point& n = g.at[g.cell(nk, nj)];
        const double dx = double(n.x) - c.x, dy = double(n.y) - c.y, dz = double(n.z) - c.z;
        xx += dx * dx;
        xy += dx * dy;
        yy += dy * dy;
        xz += dx * dz;
        yz += dy * dz;
    }
    const double det = xx * yy - xy * xy;
    if (det > 1e-9 * (xx + yy) * (xx + yy)) {
        east = (yy * xz - xy * yz) / det;
        north = (xx * yz - xy * xz) / det;
    } else { // the neighbours in one line (or the same point), or none: the slope along it only
        east = xx > 0 ? xz / xx : 0;
        north = yy > 0 ? yz / yy : 0;
    }
}
} // namespace

void draw_terrain_image(const arma::mat& terrain, const plan_view& view, const elevation_stretch& stretch,
                        unsigned char* pixels, int width, int height, std::vector<float>* lowest_out)
{
    if (terrain.n_cols < 3 || width <= 0 || height <= 0)
        return;
    // Gaps fill within the square of three quarters of the point spacing round a point (a
    // lattice's own cells, at least a pixel and a half) and inside gaps up to five spacings across; the shading
    // looks a spacing away (nearer pixels would mostly see the same point).
    const double spacing = std::min(point_spacing(terrain, view) * view.scale, 150.0);
    const double edge = std::max(1.5, 0.75 * spacing), hole = 2.5 * spacing;
    const int d = std::max(1, static_cast<int>(std::ceil(spacing - 1e-9)));
    // The border holds the points that fill and shade the picture's edge; at most 400 pixels
    // (a sparse terrain zoomed far in), so that the grid stays a few times the picture.
    const int border = std::min(400, static_cast<int>(std::ceil(edge + hole)) + d + 1);
    point_grid g = gather_lowest(terrain, view, width, height, border);
    fill_gaps(g, edge, hole);

    // Shading: lit from the north-west and 45 degrees up; the relief is exaggerated threefold
    // so gentle banks show.
    const double exaggeration = 3.0;
    const double light[3] = {-0.5, 0.5, std::sqrt(0.5)};
    std::vector<float> lowest(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              std::numeric_limits<float>::quiet_NaN());
    // The ramp in 4,096 steps, finer than its eight-bit colours can tell apart: looked up, not
    // worked out again for each of a million pixels.
    constexpr int steps = 4096;
    std::vector<rgb> ramp(steps);
    for (int i = 0; i < steps; ++i)
        ramp[static_cast<std::size_t>(i)] = ramp_colour(double(i) / (steps - 1));
    for (int j = 0; j < height; ++j)
        for (int k = 0; k < width; ++k) {
            const float zc = g.at[g.cell(k + g.border, j + g.border)].z;
            if (std::isnan(zc))
                continue;
            lowest[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)] = zc;
            double east = 0, north = 0;
            slope_at(g, k + g.border, j + g.border, d, east, north);
            east *= exaggeration;
            north *= exaggeration;
            const double norm = std::sqrt(east * east + north * north + 1);
            const double lit = (-east * light[0] - north * light[1] + light[2]) / norm;
            const double shade = std::clamp(0.45 + 0.55 * lit / light[2], 0.45, 1.15);
            const double r = stretch.relative(zc), t = r > 0 ? std::min(r, 1.0) : 0.0;
            const rgb& colour = ramp[static_cast<std::size_t>(t * (steps - 1) + 0.5)];
            unsigned char* p = pixels + (static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)) * 3;
            for (int m = 0; m < 3; ++m)
                p[m] = static_cast<unsigned char>(std::clamp(colour[static_cast<std::size_t>(m)] * shade, 0.0, 255.0));
        }
    if (lowest_out)
        *lowest_out = std::move(lowest);
}
