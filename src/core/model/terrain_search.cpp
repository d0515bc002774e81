#include "core/model/terrain_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/model/checks.h"
#include "core/quendal_error.h"

namespace
{
// The lowest elevation seen so far, whatever order the terrain points come in. A terrain
// point whose elevation is not a number is no terrain there.
struct lowest_z
{
    bool found = false;
    double z = std::numeric_limits<double>::quiet_NaN();

    void take(double v)
    {
        if (std::isnan(v))
            return;
        if (!found || v < z || (v == z && std::signbit(v)))
            z = v;
        found = true;
    }
};

// Whether terrain point (tx, ty) counts for the point (x, y): the same test for every search.
inline bool within(double tx, double ty, double x, double y, double radius)
{
    const double dx = tx - x, dy = ty - y;
    return std::sqrt(dx * dx + dy * dy) < radius;
}

void check_inputs(const arma::mat& points, const arma::mat& terrain)
{
    checks::require_size(points, 1, 2, "lowest_terrain_points", "the points");
    checks::require_size(terrain, 0, 3, "lowest_terrain_points", "the terrain");
}

[[noreturn]] void nothing_near(const arma::mat& points, arma::uword i, double radius)
{
    throw QuendalError("No terrain point lies within " + checks::num(radius) + " m of cross-section " +
                       std::to_string(i / 2 + 1) + ", bank point " + std::to_string(i % 2 + 1) +
                       " (x = " + checks::num(points(i, 0)) + ", y = " + checks::num(points(i, 1)) +
                       "). Enlarge the lowest point search radius or click on the terrain.");
}

void store(arma::mat& result, const arma::mat& points, arma::uword i, const lowest_z& low, double radius)
{
    if (!low.found)
        nothing_near(points, i, radius);
    result(i, 0) = points(i, 0);
    result(i, 1) = points(i, 1);
    result(i, 2) = low.z;
}

} // namespace

// Terrain points sorted by the cell of a uniform grid they fall in. Cells are about the
// radius wide when one is given, else sized so that a cell holds a few points on average.
class terrain_grid
{
public:
    terrain_grid(const arma::mat& terrain, double radius)
        : x_(terrain.colptr(0)), y_(terrain.colptr(1)), z_(terrain.colptr(2)), n_(terrain.n_rows)
    {
        const arma::uword n = terrain.n_rows;
        double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
        for (arma::uword i = 0; i < n; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i]))
                continue;
            min_x = std::min(min_x, x_[i]);
            max_x = std::max(max_x, x_[i]);
            min_y = std::min(min_y, y_[i]);
            max_y = std::max(max_y, y_[i]);
        }
        if (!(min_x <= max_x))
            return; // no terrain point with finite coordinates
        min_x_ = min_x;
        min_y_ = min_y;
        // Cells about the radius wide, but never many more cells than points.
        const double width = max_x - min_x, height = max_y - min_y;
        if (!std::isfinite(width) || !std::isfinite(height)) {
            usable_ = false; // an extent beyond the largest double: no grid can cover it
            return;
        }
        const bool sized_by_radius = std::isfinite(radius) && radius > 0;
        // A kept grid serves any radius: a cell for every four points keeps it small.
        const double budget = (sized_by_radius ? 4.0 * static_cast<double>(n) : static_cast<double>(n) / 4) + 1024;
        cell_ = sized_by_radius ? radius : std::max(width, height);
        if (!sized_by_radius || (width / cell_ + 1) * (height / cell_ + 1) > budget)
            cell_ = std::max(std::sqrt(width * height / budget), std::max(width, height) / budget);
        if (!(cell_ > 0))
            cell_ = 1;
        if (!std::isfinite(cell_) || (width / cell_ + 1) * (height / cell_ + 1) > 2 * budget) {
            usable_ = false;
            return;
        }
        nx_ = static_cast<std::int64_t>(width / cell_) + 1;
        ny_ = static_cast<std::int64_t>(height / cell_) + 1;

        // Counting sort of the points by cell.
        start_.assign(static_cast<std::size_t>(nx_ * ny_ + 1), 0);
        std::vector<std::uint32_t> cell_of(n, UINT32_MAX);
        for (arma::uword i = 0; i < n; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i]))
                continue;
            cell_of[i] = static_cast<std::uint32_t>(cell_index(column(x_[i]), row(y_[i])));
            ++start_[cell_of[i] + 1];
        }
        for (std::size_t c = 1; c < start_.size(); ++c)
            start_[c] += start_[c - 1];
        order_.resize(start_.back());
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (arma::uword i = 0; i < n; ++i)
            if (cell_of[i] != UINT32_MAX)
                order_[fill[cell_of[i]]++] = static_cast<std::uint32_t>(i);
    }

    // False when the terrain's extent is too wide for a grid; the plain scan serves then.
    bool usable() const { return usable_; }

    // Whether the grid was built over this very matrix (same memory, same size).
    bool built_over(const arma::mat& terrain) const
    {
        return terrain.n_cols >= 3 && terrain.n_rows == n_ && terrain.colptr(0) == x_ && terrain.colptr(1) == y_ &&
               terrain.colptr(2) == z_;
    }

    lowest_z lowest_near(double x, double y, double radius) const
    {
        lowest_z low;
        if (order_.empty() || !(radius > 0) || std::isnan(x) || std::isnan(y))
            return low;
        // One cell more on every side than the radius reaches, against rounding.
        const std::int64_t c0 = column(x - radius) - 1, c1 = column(x + radius) + 1;
        const std::int64_t r0 = row(y - radius) - 1, r1 = row(y + radius) + 1;
        for (std::int64_t r = std::max<std::int64_t>(r0, 0); r <= std::min(r1, ny_ - 1); ++r)
            for (std::int64_t c = std::max<std::int64_t>(c0, 0); c <= std::min(c1, nx_ - 1); ++c) {
                const std::size_t cell = static_cast<std::size_t>(cell_index(c, r));
                for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
                    const std::uint32_t i = order_[k];
                    if (within(x_[i], y_[i], x, y, radius))
                        low.take(z_[i]);
                }
            }
        return low;
    }

private:
    std::int64_t column(double x) const { return clamp_index((x - min_x_) / cell_, nx_); }
    std::int64_t row(double y) const { return clamp_index((y - min_y_) / cell_, ny_); }
    std::int64_t cell_index(std::int64_t c, std::int64_t r) const { return r * nx_ + c; }
    static std::int64_t clamp_index(double v, std::int64_t n)
    {
        if (!(v >= 0))
            return v < 0 ? -2 : 0;
        return v >= static_cast<double>(n) ? n + 1 : static_cast<std::int64_t>(v);
    }

    const double *x_, *y_, *z_;
    arma::uword n_;
    double min_x_ = 0, min_y_ = 0, cell_ = 1;
    bool usable_ = true;
    std::int64_t nx_ = 0, ny_ = 0;
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> order_;
};

arma::mat lowest_points_by_scan(const arma::mat& points, const arma::mat& terrain, double radius)
{
    arma::mat result(points.n_rows, 3);
    if (points.n_rows == 0)
        return result;
    check_inputs(points, terrain);
    const double* tx = terrain.colptr(0);
    const double* ty = terrain.colptr(1);
    const double* tz = terrain.colptr(2);
    for (arma::uword i = 0; i < points.n_rows; ++i) {
        const double x = points(i, 0), y = points(i, 1);
        lowest_z low;
        for (arma::uword t = 0; t < terrain.n_rows; ++t)
            if (within(tx[t], ty[t], x, y, radius))
                low.take(tz[t]);
        store(result, points, i, low, radius);
    }
    return result;
}

namespace
{
// The search through a grid over `terrain`, or the plain scan where there is none.
arma::mat lowest_points_in(const terrain_grid* grid, const arma::mat& points, const arma::mat& terrain, double radius)
{
    if (!grid || !grid->usable())
        return lowest_points_by_scan(points, terrain, radius);
    arma::mat result(points.n_rows, 3);
    if (points.n_rows == 0)
        return result;
    check_inputs(points, terrain);
    for (arma::uword i = 0; i < points.n_rows; ++i)
        store(result, points, i, grid->lowest_near(points(i, 0), points(i, 1), radius), radius);
    return result;
}
} // namespace

arma::mat lowest_points_by_grid(const arma::mat& points, const arma::mat& terrain, double radius)
{
    if (points.n_rows == 0)
        return arma::mat(0, 3);
    check_inputs(points, terrain);
    if (terrain.n_rows >= UINT32_MAX)
        return lowest_points_by_scan(points, terrain, radius);
    const terrain_grid grid(terrain, radius);
    return lowest_points_in(&grid, points, terrain, radius);
}

terrain_index::terrain_index(const arma::mat& terrain) : terrain_(&terrain)
{
    checks::require_size(terrain, 0, 3, "terrain_index", "the terrain");
    if (terrain.n_rows < UINT32_MAX)
        grid_ = std::make_unique<terrain_grid>(terrain, std::numeric_limits<double>::quiet_NaN());
}

terrain_index::~terrain_index() = default;

bool terrain_index::serves(const arma::mat& terrain) const
{
    return &terrain == terrain_ && (!grid_ || grid_->built_over(terrain));
}

arma::mat terrain_index::lowest_points(const arma::mat& points, double radius) const
{
    return lowest_points_in(grid_.get(), points, *terrain_, radius);
}

arma::mat lowest_points(const arma::mat& points, const arma::mat& terrain, double radius)
{
    // Sorting the terrain into a grid costs about as much as a few dozen scans of it: for a
    // handful of points (the bank points of a cross-section or two) the plain scan is quicker.
    constexpr arma::uword scan_below = 32;
    return points.n_rows < scan_below ? lowest_points_by_scan(points, terrain, radius)
                                      : lowest_points_by_grid(points, terrain, radius);
}
