#include "core/view/nearest_fill.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float far_away = std::numeric_limits<float>::infinity();

// One row: for each x, the least (x - k)^2 + f(k) over k with a finite f, and its k, from the
// lower envelope of the parabolas rooted at each k (a single sweep, exact).
void lower_envelope(const float* f, int n, float* best, int* at, std::vector<int>& roots, std::vector<double>& bounds)
{
    roots.clear();
    bounds.clear();
    for (int q = 0; q < n; ++q) {
        if (!std::isfinite(f[q]))
            continue;
        double s = -std::numeric_limits<double>::infinity();
        while (!roots.empty()) {
            const int p = roots.back();
            // Where the parabola of q comes below that of p.
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
            if (s > bounds.back())
                break;
            roots.pop_back();
            bounds.pop_back();
        }
        roots.push_back(q);
        bounds.push_back(roots.size() == 1 ? -std::numeric_limits<double>::infinity() : s);
    }
    std::size_t r = 0;
    for (int x = 0; x < n; ++x) {
        if (roots.empty()) {
            best[x] = far_away;
            at[x] = -1;
            continue;
        }
        while (r + 1 < roots.size() && bounds[r + 1] < x)
            ++r;
        const int k = roots[r];
        best[x] = static_cast<float>(double(x - k) * (x - k) + f[k]);
        at[x] = k;
    }
}
} // namespace

nearest_marks nearest_marked(const std::vector<std::uint8_t>& marked, int width, int height)
{
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    nearest_marks out;
    out.squared.assign(cells, far_away);
    out.nearest.assign(cells, nearest_marks::none);
    if (width <= 0 || height <= 0)
        return out;
    // Down each column: the distance to the nearest mark in it and that mark's row, found
    // row after row (the columns side by side) so that memory is read in order.
    std::vector<float> column_distance(cells, far_away);
    std::vector<int> column_row(cells, -1);
    std::vector<int> last(static_cast<std::size_t>(width), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            int& above = last[static_cast<std::size_t>(x)];
            if (marked[i])
                above = y;
            if (above >= 0) {
                column_distance[i] = static_cast<float>(y - above) * static_cast<float>(y - above);
                column_row[i] = above;
            }
        }
    last.assign(static_cast<std::size_t>(width), -1);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            int& below = last[static_cast<std::size_t>(x)];
            if (marked[i])
                below = y;
            if (below >= 0 && static_cast<float>(below - y) * static_cast<float>(below - y) < column_distance[i]) {
                column_distance[i] = static_cast<float>(below - y) * static_cast<float>(below - y);
                column_row[i] = below;
            }
        }
    // Along each row: the nearest of the columns' nearest marks.
    std::vector<int> roots, at(static_cast<std::size_t>(width));
    std::vector<double> bounds;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        lower_envelope(column_distance.data() + row, width, out.squared.data() + row, at.data(), roots, bounds);
        for (int x = 0; x < width; ++x)
            if (at[static_cast<std::size_t>(x)] >= 0) {
                const int k = at[static_cast<std::size_t>(x)];
                out.nearest[row + x] = static_cast<std::int32_t>(column_row[row + k]) * width + k;
            }
    }
    return out;
}
