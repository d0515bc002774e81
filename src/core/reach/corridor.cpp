#include "core/reach/corridor.h"

#include <algorithm>
#include <atomic>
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

    classify_cells();
}

// Each cell decided from its centre: inside, outside, or on the border with the edges that
// may matter to its points. A row of cells at a time, each cell measured only against the
// edges that pass near it (found from the edge's span across the row), and each centre's
// side of the outline read from the row's crossings: the work grows with the edges' length
// in cells, not cells times edges.
void corridor::classify_cells()
{
    const double half_diagonal = cell_ * std::sqrt(0.5);
    // No centre farther than this from an edge needs the edge; widened against rounding.
    const double reach = distance_ + half_diagonal * 1.000001;
    const double wide = reach * (1 + 1e-9) + cell_ * 1e-6;
    cells_.assign(columns_ * rows_, outside);
    near_.resize(columns_ * rows_);
    crossed_.resize(columns_ * rows_);
    crossed_right_.assign(columns_ * rows_, 0);
    // What a computed coordinate may stray by from the cell it was placed in.
    const double margin = 1e-9 * cell_ + 1e-12 * (std::abs(left_) + std::abs(right_) + std::abs(bottom_) + std::abs(top_));
    const auto column_at = [&](double x) {
        return static_cast<std::size_t>(std::clamp(std::floor((x - left_) / cell_ - 0.5), 0.0,
                                                   static_cast<double>(columns_ - 1)));
    };
    const std::size_t shares = threads_for(edges_.size() * columns_ > 200'000);
    // The edges kept for the border cells' points, bounded: an outline crossing itself at
    // every cell would keep thousands of edges for every cell.
    constexpr std::uint64_t most_stored = 20'000'000;
    std::atomic<std::uint64_t> stored{0};
    std::vector<std::uint64_t> work(shares, 0);
    in_parallel(shares, [&](std::size_t share) {
        struct span
        {
            std::size_t first, last;
            std::uint32_t edge;
        };
        std::vector<span> by_first, by_last;
        std::vector<std::uint32_t> passing, place(edges_.size());
        std::vector<double> crossings;
        std::vector<std::uint32_t> through, partial, through_by_low, through_by_high, overlapping;
        std::vector<std::uint32_t> overlap_place(edges_.size(), UINT32_MAX);
        for (std::size_t r = share; r < rows_ && stored.load() <= most_stored; r += shares) {
            std::uint64_t stored_in_row = 0;
            const double y = bottom_ + (static_cast<double>(r) + 0.5) * cell_;
            by_first.clear();
            for (std::uint32_t e = 0; e < edges_.size(); ++e) {
                const edge& s = edges_[e];
                ++work[share];
                if (std::min(s.y1, s.y2) - wide > y || std::max(s.y1, s.y2) + wide < y)
                    continue;
                // The part of the edge within `wide` of the row's centre line, and so the
                // columns whose centres may be within `reach` of it.
                double x_low = std::min(s.x1, s.x2), x_high = std::max(s.x1, s.x2);
                if (s.y1 != s.y2) {
                    const auto x_at = [&](double at) {
                        const double t = std::clamp((at - s.y1) / (s.y2 - s.y1), 0.0, 1.0);
                        return s.x1 + t * (s.x2 - s.x1);
                    };
                    const double a = x_at(y - wide), b = x_at(y + wide), rounding = 1e-9 * (x_high - x_low);
                    x_low = std::max(x_low, std::min(a, b) - rounding);
                    x_high = std::min(x_high, std::max(a, b) + rounding);
                }
                by_first.push_back({column_at(x_low - wide), std::min(column_at(x_high + wide) + 1, columns_ - 1), e});
            }
            // Along the row, the edges whose columns span the cell's: each joins and leaves once.
            std::sort(by_first.begin(), by_first.end(), [](const span& a, const span& b) { return a.first < b.first; });
            by_last = by_first;
            std::sort(by_last.begin(), by_last.end(), [](const span& a, const span& b) { return a.last < b.last; });
            work[share] += 2 * by_first.size();
            std::size_t joined = 0, left = 0;
            passing.clear();

            // The centres' side of the outline: the crossings of the same edges by the same
            // test as inside_outline, counted to the right of each centre.
            const auto row_of_test = std::min(rows_ - 1, static_cast<std::size_t>(std::max(0.0, (y - bottom_) / cell_)));
            crossings.clear();
            for (const std::uint32_t e : row_edges_[row_of_test]) {
                const edge& s = edges_[e];
                if ((s.y1 > y) != (s.y2 > y))
                    crossings.push_back(s.x1 + (y - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1));
            }
            std::sort(crossings.begin(), crossings.end());
            work[share] += crossings.size();
            // For the points of the row's border cells: the edges through the whole row band
            // wholly to the right of a cell cross its points' rays whatever they are, those
            // wholly to the left never; only the rest are tested point by point.
            const double band_low = bottom_ + static_cast<double>(r) * cell_ - margin;
            const double band_high = bottom_ + static_cast<double>(r + 1) * cell_ + margin;
            through.clear();
            partial.clear();
            for (const std::uint32_t e : row_edges_[r]) {
                const edge& s = edges_[e];
                (std::min(s.y1, s.y2) <= band_low && std::max(s.y1, s.y2) > band_high ? through : partial).push_back(e);
            }
            work[share] += row_edges_[r].size();
            // Swept along the row like the passing edges: those through it overlapping the cell.
            through_by_low = through;
            std::sort(through_by_low.begin(), through_by_low.end(), [&](std::uint32_t a, std::uint32_t b) {
                return std::min(edges_[a].x1, edges_[a].x2) < std::min(edges_[b].x1, edges_[b].x2);
            });
            through_by_high = through;
            std::sort(through_by_high.begin(), through_by_high.end(), [&](std::uint32_t a, std::uint32_t b) {
                return std::max(edges_[a].x1, edges_[a].x2) < std::max(edges_[b].x1, edges_[b].x2);
            });
            work[share] += 2 * through.size();
            std::size_t through_joined = 0, through_left = 0;
            for (const std::uint32_t e : overlapping)
                overlap_place[e] = UINT32_MAX;
            overlapping.clear();
            for (std::size_t column = 0; column < columns_; ++column) {
                for (; joined < by_first.size() && by_first[joined].first <= column; ++joined) {
                    place[by_first[joined].edge] = static_cast<std::uint32_t>(passing.size());
                    passing.push_back(by_first[joined].edge);
                }
                for (; left < by_last.size() && by_last[left].last < column; ++left) {
                    const std::uint32_t gone = by_last[left].edge, moved = passing.back();
                    passing[place[gone]] = moved;
                    place[moved] = place[gone];
                    passing.pop_back();
                }
                const std::size_t c = r * columns_ + column;
                const double x = left_ + (static_cast<double>(column) + 0.5) * cell_;
                // Near enough to one edge, the cell is inside whatever the others are.
                double d = HUGE_VAL;
                ++work[share];
                for (const std::uint32_t e : passing) {
                    const edge& s = edges_[e];
                    d = std::min(d, distance_to_segment(x, y, s.x1, s.y1, s.x2, s.y2));
                    ++work[share];
                    if (d + half_diagonal <= distance_)
                        break;
                }
                const auto right = crossings.end() - std::upper_bound(crossings.begin(), crossings.end(), x);
                const bool in = right % 2 == 1;
                if ((in && d >= half_diagonal) || d + half_diagonal <= distance_) {
                    cells_[c] = inside;
                } else if (!in && d > distance_ + half_diagonal) {
                    cells_[c] = outside;
                } else {
                    cells_[c] = border;
                    for (const std::uint32_t e : passing) {
                        const edge& s = edges_[e];
                        if (distance_to_segment(x, y, s.x1, s.y1, s.x2, s.y2) <= reach)
                            near_[c].push_back(e);
                    }
                    std::sort(near_[c].begin(), near_[c].end());
                    const double cell_left = left_ + static_cast<double>(column) * cell_ - margin;
                    const double cell_right = left_ + static_cast<double>(column + 1) * cell_ + margin;
                    std::vector<std::uint32_t>& tested = crossed_[c];
                    tested.clear();
                    for (const std::uint32_t e : partial)
                        if (std::max(edges_[e].x1, edges_[e].x2) >= cell_left) // else never to the right
                            tested.push_back(e);
                    for (; through_joined < through_by_low.size() &&
                           std::min(edges_[through_by_low[through_joined]].x1, edges_[through_by_low[through_joined]].x2) <= cell_right;
                         ++through_joined) {
                        overlap_place[through_by_low[through_joined]] = static_cast<std::uint32_t>(overlapping.size());
                        overlapping.push_back(through_by_low[through_joined]);
                    }
                    for (; through_left < through_by_high.size() &&
                           std::max(edges_[through_by_high[through_left]].x1, edges_[through_by_high[through_left]].x2) < cell_left;
                         ++through_left) {
                        const std::uint32_t gone = through_by_high[through_left];
                        if (overlap_place[gone] == UINT32_MAX)
                            continue; // left before it joined: wholly left of a cell passed over
                        const std::uint32_t moved = overlapping.back();
                        overlapping[overlap_place[gone]] = moved;
                        overlap_place[moved] = overlap_place[gone];
                        overlap_place[gone] = UINT32_MAX;
                        overlapping.pop_back();
                    }
                    crossed_right_[c] = (through.size() - through_joined) % 2;
                    tested.insert(tested.end(), overlapping.begin(), overlapping.end());
                    work[share] += passing.size() + partial.size() + overlapping.size();
                    stored_in_row += near_[c].size() + tested.size();
                }
            }
            stored += stored_in_row;
        }
    });
    for (const std::uint64_t w : work)
        steps_ += w;
    if (stored.load() > most_stored)
        throw input_refused("The outline of the " + std::to_string(edges_.size() / 2) +
                            " cross-sections crosses itself too often to cut a corridor from: more than " +
                            std::to_string(most_stored / 1'000'000) +
                            " million edge tests would be kept for its cells. Put the cross-sections in their "
                            "order along the reach, each from its first bank to its second, or cut no corridor.");
}

// The even-odd test of a ray to the right, for a point of border cell `c`.
bool corridor::inside_outline(std::size_t c, double x, double y) const
{
    bool in = crossed_right_[c];
    for (const std::uint32_t e : crossed_[c]) {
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

bool corridor::keeps_on_border(std::size_t c, double x, double y) const
{
    return inside_outline(c, x, y) || distance_to_edges(x, y, near_[c]) <= distance_;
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
