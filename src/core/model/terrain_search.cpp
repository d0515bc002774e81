#include "core/model/terrain_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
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
        // Cells of a wide radius would hold many points each: no more than a few on average,
        // as in the kept grid, and the blocks take the inside of a wide disc.
        const double few = static_cast<double>(n) / 4 + 1024;
        cell_ = std::min(cell_, std::max(std::sqrt(width * height / few), std::max(width, height) / few));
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
        build_blocks(n);
    }

    // False when the terrain's extent is too wide for a grid; the plain scan serves then.
    bool usable() const { return usable_; }

    // Whether the grid was built over this very matrix (same memory, same size).
    bool built_over(const arma::mat& terrain) const
    {
        return terrain.n_cols >= 3 && terrain.n_rows == n_ && terrain.colptr(0) == x_ && terrain.colptr(1) == y_ &&
               terrain.colptr(2) == z_;
    }

    // `steps` grows by every cell, block and terrain point looked at.
    lowest_z lowest_near(double x, double y, double radius, std::uint64_t& steps) const
    {
        lowest_z low;
        if (order_.empty() || !(radius > 0) || std::isnan(x) || std::isnan(y))
            return low;
        // One cell more on every side than the radius reaches, against rounding.
        const std::int64_t c0 = std::max<std::int64_t>(column(x - radius) - 1, 0);
        const std::int64_t c1 = std::min(column(x + radius) + 1, nx_ - 1);
        const std::int64_t r0 = std::max<std::int64_t>(row(y - radius) - 1, 0);
        const std::int64_t r1 = std::min(row(y + radius) + 1, ny_ - 1);
        if (c0 > c1 || r0 > r1)
            return low;
        // A disc over many cells is searched through the blocks: those wholly inside it give
        // their lowest point at once, and only the cells its rim crosses are scanned.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64 && !blocks_.empty()) {
            const std::size_t top = blocks_.size() - 1;
            near_in_block(top + 1, 0, 0, x, y, radius, low, steps);
            return low;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                scan_cell(cell_index(c, r), x, y, radius, low, steps);
        return low;
    }

private:
    void scan_cell(std::int64_t cell_number, double x, double y, double radius, lowest_z& low,
                   std::uint64_t& steps) const
    {
        const std::size_t cell = static_cast<std::size_t>(cell_number);
        steps += 1 + start_[cell + 1] - start_[cell];
        for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
            const std::uint32_t i = order_[k];
            if (within(x_[i], y_[i], x, y, radius))
                low.take(z_[i]);
        }
    }

    // Blocks of 2 x 2 cells, of 2 x 2 such blocks and so on up to one block over the whole
    // grid, each with the lowest elevation of its points (NaN where it has none).
    void build_blocks(arma::uword n)
    {
        // How far any point lies outside its cell as the search computes the cell's edges.
        double slack = 0;
        for (arma::uword i = 0; i < n; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i]))
                continue;
            const std::int64_t c = column(x_[i]), r = row(y_[i]);
            slack = std::max({slack, edge_x(c) - x_[i], x_[i] - edge_x(c + 1), edge_y(r) - y_[i], y_[i] - edge_y(r + 1)});
        }
        pad_ = 2 * slack + 1e-9 * cell_ +
               1e-12 * (std::abs(min_x_) + std::abs(min_y_) + static_cast<double>(nx_ + ny_) * cell_);
        std::int64_t wide = nx_, high = ny_;
        std::vector<double> below;
        for (int level = 1; wide > 1 || high > 1 || level == 1; ++level) {
            const std::int64_t w = (wide + 1) / 2, h = (high + 1) / 2;
            std::vector<double> lows(static_cast<std::size_t>(w * h), std::numeric_limits<double>::quiet_NaN());
            for (std::int64_t r = 0; r < high; ++r)
                for (std::int64_t c = 0; c < wide; ++c) {
                    lowest_z low;
                    low.take(lows[static_cast<std::size_t>((r / 2) * w + c / 2)]);
                    if (level == 1) {
                        const std::size_t cell = static_cast<std::size_t>(cell_index(c, r));
                        for (std::uint32_t k = start_[cell]; k < start_[cell + 1]; ++k)
                            low.take(z_[order_[k]]);
                    } else {
                        low.take(below[static_cast<std::size_t>(r * wide + c)]);
                    }
                    lows[static_cast<std::size_t>((r / 2) * w + c / 2)] = low.z;
                }
            blocks_.push_back({w, h});
            below = lows;
            block_lows_.push_back(std::move(lows));
            wide = w;
            high = h;
        }
    }

    // Block (c, r) of `level` (0: the cells themselves, k: blocks_[k - 1]).
    void near_in_block(std::size_t level, std::int64_t c, std::int64_t r, double x, double y, double radius,
                       lowest_z& low, std::uint64_t& steps) const
    {
        ++steps;
        if (level == 0) {
            scan_cell(cell_index(c, r), x, y, radius, low, steps);
            return;
        }
        const std::int64_t span = std::int64_t{1} << level;
        const double x0 = edge_x(c * span) - pad_, x1 = edge_x(std::min((c + 1) * span, nx_)) + pad_;
        const double y0 = edge_y(r * span) - pad_, y1 = edge_y(std::min((r + 1) * span, ny_)) + pad_;
        const double near_x = std::max({x0 - x, 0.0, x - x1}), near_y = std::max({y0 - y, 0.0, y - y1});
        const double nearest = std::sqrt(near_x * near_x + near_y * near_y);
        if (nearest * (1 - 1e-12) >= radius && (std::isfinite(nearest) || radius < 1e150))
            return; // no point of the block can be within the radius
        const double far_x = std::max(x - x0, x1 - x), far_y = std::max(y - y0, y1 - y);
        const double farthest = std::sqrt(far_x * far_x + far_y * far_y);
        if (farthest * (1 + 1e-12) < radius && farthest < 1e150) {
            low.take(block_lows_[level - 1][static_cast<std::size_t>(r * blocks_[level - 1].first + c)]);
            return; // every point of the block is within the radius
        }
        const std::int64_t wide = level == 1 ? nx_ : blocks_[level - 2].first;
        const std::int64_t high = level == 1 ? ny_ : blocks_[level - 2].second;
        for (std::int64_t rr = 2 * r; rr <= std::min(2 * r + 1, high - 1); ++rr)
            for (std::int64_t cc = 2 * c; cc <= std::min(2 * c + 1, wide - 1); ++cc)
                near_in_block(level - 1, cc, rr, x, y, radius, low, steps);
    }

    double edge_x(std::int64_t c) const { return min_x_ + static_cast<double>(c) * cell_; }
    double edge_y(std::int64_t r) const { return min_y_ + static_cast<double>(r) * cell_; }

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
    double pad_ = 0;                                            // widening of a block against rounding
    std::vector<std::pair<std::int64_t, std::int64_t>> blocks_; // blocks across, down, by level
    std::vector<std::vector<double>> block_lows_;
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
arma::mat lowest_points_in(const terrain_grid* grid, const arma::mat& points, const arma::mat& terrain, double radius,
                           std::uint64_t* steps)
{
    if (!grid || !grid->usable()) {
        if (steps)
            *steps += static_cast<std::uint64_t>(points.n_rows) * terrain.n_rows;
        return lowest_points_by_scan(points, terrain, radius);
    }
    arma::mat result(points.n_rows, 3);
    if (points.n_rows == 0)
        return result;
    check_inputs(points, terrain);
    std::uint64_t taken = 0;
    for (arma::uword i = 0; i < points.n_rows; ++i)
        store(result, points, i, grid->lowest_near(points(i, 0), points(i, 1), radius, taken), radius);
    if (steps)
        *steps += taken;
    return result;
}
} // namespace

arma::mat lowest_points_by_grid(const arma::mat& points, const arma::mat& terrain, double radius, std::uint64_t* steps)
{
    if (points.n_rows == 0)
        return arma::mat(0, 3);
    check_inputs(points, terrain);
    if (terrain.n_rows >= UINT32_MAX)
        return lowest_points_by_scan(points, terrain, radius);
    const terrain_grid grid(terrain, radius);
    return lowest_points_in(&grid, points, terrain, radius, steps);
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

arma::mat terrain_index::lowest_points(const arma::mat& points, double radius, std::uint64_t* steps) const
{
    return lowest_points_in(grid_.get(), points, *terrain_, radius, steps);
}

arma::mat lowest_points(const arma::mat& points, const arma::mat& terrain, double radius)
{
    // Sorting the terrain into a grid costs about as much as a few dozen scans of it: for a
    // handful of points (the bank points of a cross-section or two) the plain scan is quicker.
    constexpr arma::uword scan_below = 32;
    return points.n_rows < scan_below ? lowest_points_by_scan(points, terrain, radius)
                                      : lowest_points_by_grid(points, terrain, radius);
}
