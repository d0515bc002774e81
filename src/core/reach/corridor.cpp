#include "core/reach/corridor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/matrix_memory.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
double distance_to_segment(double x, double y, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((x - x1) * dx + (y - y1) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}
} // namespace

arma::mat corridor::outline_of_sections(const arma::mat& banks)
{
    const arma::uword sections = banks.n_rows / 2;
    arma::mat outline(2 * sections, 2);
    for (arma::uword k = 0; k < sections; ++k) {
        outline(k, 0) = banks(2 * k, 0);
        outline(k, 1) = banks(2 * k, 1);
        outline(2 * sections - 1 - k, 0) = banks(2 * k + 1, 0);
        outline(2 * sections - 1 - k, 1) = banks(2 * k + 1, 1);
    }
    return outline;
}

corridor::corridor(const arma::mat& outline, double distance) : distance_(distance)
{
    const arma::uword n = outline.n_rows;
    for (arma::uword i = 0; i < n; ++i) {
        const arma::uword j = (i + 1) % n;
        edges_.push_back({outline(i, 0), outline(i, 1), outline(j, 0), outline(j, 1)});
    }
    left_ = outline.col(0).min() - distance;
    right_ = outline.col(0).max() + distance;
    bottom_ = outline.col(1).min() - distance;
    top_ = outline.col(1).max() + distance;
    // A distance past the largest coordinates leaves no extent to divide into cells.
    if (!std::isfinite(right_ - left_) || !std::isfinite(top_ - bottom_)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", distance);
        throw input_refused(std::string("The corridor of ") + text +
                            " m around the cross-sections reaches past the largest coordinates; give its width in "
                            "metres from the outermost cross-sections, such as 50.");
    }
    // About 256 cells along the longer side: few enough to classify against every edge.
    cell_ = std::max({right_ - left_, top_ - bottom_, 1e-6}) / 256;
    columns_ = static_cast<std::size_t>(std::ceil((right_ - left_) / cell_)) + 1;
    rows_ = static_cast<std::size_t>(std::ceil((top_ - bottom_) / cell_)) + 1;

    row_edges_.resize(rows_);
    for (std::uint32_t e = 0; e < edges_.size(); ++e) {
        const edge& s = edges_[e];
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor((std::min(s.y1, s.y2) - bottom_) / cell_)));
        const auto last = std::min(rows_ - 1, static_cast<std::size_t>(std::floor((std::max(s.y1, s.y2) - bottom_) / cell_)));
        for (std::size_t r = first; r <= last; ++r)
            row_edges_[r].push_back(e);
    }

    const double half_diagonal = cell_ * std::sqrt(0.5);
    cells_.assign(columns_ * rows_, outside);
    near_.resize(columns_ * rows_);
    std::vector<std::uint32_t> all(edges_.size());
    for (std::uint32_t e = 0; e < all.size(); ++e)
        all[e] = e;
    in_parallel(threads_for(edges_.size() * cells_.size() > 2'000'000), [&](std::size_t share) {
        const std::size_t shares = threads_for(edges_.size() * cells_.size() > 2'000'000);
        for (std::size_t c = share; c < cells_.size(); c += shares) {
            const double x = left_ + (static_cast<double>(c % columns_) + 0.5) * cell_;
            const double y = bottom_ + (static_cast<double>(c / columns_) + 0.5) * cell_;
            const double d = distance_to_edges(x, y, all);
            const bool in = inside_outline(x, y);
            if ((in && d >= half_diagonal) || d + half_diagonal <= distance_) {
                cells_[c] = inside;
            } else if (!in && d > distance_ + half_diagonal) {
                cells_[c] = outside;
            } else {
                cells_[c] = border;
                for (std::uint32_t e = 0; e < edges_.size(); ++e) {
                    const edge& s = edges_[e];
                    if (distance_to_segment(x, y, s.x1, s.y1, s.x2, s.y2) <= distance_ + half_diagonal * 1.000001)
                        near_[c].push_back(e);
                }
            }
        }
    });
}

std::size_t corridor::cell_of(double x, double y) const
{
    const auto column = std::min(columns_ - 1, static_cast<std::size_t>((x - left_) / cell_));
    const auto row = std::min(rows_ - 1, static_cast<std::size_t>((y - bottom_) / cell_));
    return row * columns_ + column;
}

bool corridor::inside_outline(double x, double y) const
{
    const auto row = std::min(rows_ - 1, static_cast<std::size_t>(std::max(0.0, (y - bottom_) / cell_)));
    bool in = false;
    for (const std::uint32_t e : row_edges_[row]) {
        const edge& s = edges_[e];
        if ((s.y1 > y) != (s.y2 > y) && x < s.x1 + (y - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1))
            in = !in;
    }
    return in;
}

double corridor::distance_to_edges(double x, double y, const std::vector<std::uint32_t>& which) const
{
    double nearest = HUGE_VAL;
    for (const std::uint32_t e : which) {
        const edge& s = edges_[e];
        nearest = std::min(nearest, distance_to_segment(x, y, s.x1, s.y1, s.x2, s.y2));
    }
    return nearest;
}

bool corridor::keeps(double x, double y) const
{
    if (!(x >= left_ && x <= right_ && y >= bottom_ && y <= top_))
        return false;
    const std::size_t c = cell_of(x, y);
    if (cells_[c] != border)
        return cells_[c] == inside;
    return inside_outline(x, y) || distance_to_edges(x, y, near_[c]) <= distance_;
}

bool corridor::touches(const std::array<double, 4>& box) const
{
    if (box[1] < left_ || box[0] > right_ || box[3] < bottom_ || box[2] > top_)
        return false;
    const std::size_t c0 = cell_of(std::max(box[0], left_), std::max(box[2], bottom_));
    const std::size_t c1 = cell_of(std::min(box[1], right_), std::min(box[3], top_));
    for (std::size_t row = c0 / columns_; row <= c1 / columns_; ++row)
        for (std::size_t column = c0 % columns_; column <= c1 % columns_; ++column)
            if (cells_[row * columns_ + column] != outside)
                return true;
    return false;
}

void corridor::keep_rows(arma::mat& points) const
{
    const arma::uword n = points.n_rows;
    std::vector<unsigned char> kept(n);
    const double* x = points.colptr(0);
    const double* y = points.colptr(1);
    const unsigned shares = threads_for(n > 100'000);
    in_parallel(shares, [&](std::size_t s) {
        for (arma::uword i = n * s / shares; i < n * (s + 1) / shares; ++i)
            kept[i] = keeps(x[i], y[i]);
    });
    arma::uword to = 0;
    for (arma::uword c = 0; c < points.n_cols; ++c) {
        double* column = points.colptr(c);
        to = 0;
        for (arma::uword i = 0; i < n; ++i)
            if (kept[i])
                column[to++] = column[i];
    }
    keep_first_rows(points, to); // in place: the kept points are not copied again
}
