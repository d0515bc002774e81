#include "core/view/terrain_image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
} // namespace

void draw_terrain_image(const arma::mat& terrain, const plan_view& view, const elevation_stretch& stretch,
                        unsigned char* pixels, int width, int height, std::vector<float>* lowest_out)
{
    if (terrain.n_cols < 3 || width <= 0 || height <= 0)
        return;
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> lowest(cells, std::numeric_limits<float>::quiet_NaN());
    // Each point covers a square of the point spacing, rounded up: rounded to nearest, squares
    // 2.4 pixels apart would be 2 wide and leave lines of pixels without a point between them.
    const int cover = std::max(1, static_cast<int>(std::ceil(point_spacing(terrain, view) * view.scale - 1e-9)));
    const double* x = terrain.colptr(0);
    const double* y = terrain.colptr(1);
    const double* z = terrain.colptr(2);
    // The common case, a point to a pixel, takes the short way: this loop runs for every
    // point of a terrain of millions, most of them off the picture once zoomed in.
    const double left = view.left, top = view.top, scale = view.scale, min_x = view.min_x, max_y = view.max_y;
    for (arma::uword i = 0; i < terrain.n_rows; ++i) {
        const double sx = left + (x[i] - min_x) * scale, sy = top + (max_y - y[i]) * scale;
        // A point just past the picture's edge still covers the pixels half a square inside it.
        if (!(sx > -cover && sy > -cover && sx < width + cover && sy < height + cover) || std::isnan(z[i]))
            continue; // off the picture, a coordinate or the elevation not a number
        const float zi = static_cast<float>(z[i]);
        if (cover == 1) {
            if (!(sx < width && sy < height))
                continue;
            float& cell = lowest[static_cast<std::size_t>(static_cast<int>(sy)) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(static_cast<int>(sx))];
            if (!(cell <= zi))
                cell = zi;
            continue;
        }
        const int px = to_pixel(sx) - cover / 2, py = to_pixel(sy) - cover / 2;
        for (int j = std::max(py, 0); j < std::min(py + cover, height); ++j) {
            float* row = lowest.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
            for (int k = std::max(px, 0); k < std::min(px + cover, width); ++k)
                if (!(row[k] <= zi))
                    row[k] = zi;
        }
    }

    // Shading: the slope between pixels one point apart (nearer ones would see the steps of
    // neighbouring points' squares), lit from the north-west and 45 degrees up; the relief is
    // exaggerated threefold so gentle banks show.
    const int d = cover;
    const double metres = d / view.scale, exaggeration = 3.0;
    const double light[3] = {-0.5, 0.5, std::sqrt(0.5)};
    const auto at = [&](int k, int j, float fallback) {
        if (k < 0 || j < 0 || k >= width || j >= height)
            return fallback;
        const float v = lowest[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)];
        return std::isnan(v) ? fallback : v;
    };
    for (int j = 0; j < height; ++j)
        for (int k = 0; k < width; ++k) {
            const float zc = lowest[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)];
            if (std::isnan(zc))
                continue;
            const double east = (at(k + d, j, zc) - at(k - d, j, zc)) / (2 * metres) * exaggeration;
            const double north = (at(k, j - d, zc) - at(k, j + d, zc)) / (2 * metres) * exaggeration;
            const double norm = std::sqrt(east * east + north * north + 1);
            const double lit = (-east * light[0] - north * light[1] + light[2]) / norm;
            const double shade = std::clamp(0.45 + 0.55 * lit / light[2], 0.45, 1.15);
            const rgb c = ramp_colour(stretch.relative(zc));
            unsigned char* p = pixels + (static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)) * 3;
            for (int m = 0; m < 3; ++m)
                p[m] = static_cast<unsigned char>(std::clamp(c[static_cast<std::size_t>(m)] * shade, 0.0, 255.0));
        }
    if (lowest_out)
        *lowest_out = std::move(lowest);
}
