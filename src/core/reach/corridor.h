#pragma once
// The part of a terrain a reach needs: the outline of its cross-sections (the first bank of
// each in order, then the second banks back) and every place within `distance` metres of it.
// A point is kept when it lies inside the outline or at most `distance` from its edge.
// Tested through a grid of cells over the outline's box: a cell wholly inside the corridor
// or wholly outside it decides its points at once; only the points of cells on its border
// are measured against the few edges near them. Each cell is decided against the edges
// passing near it, not all of them.

#include <algorithm>
#include <armadillo>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class corridor
{
public:
    // `outline`: rows x, y of a polygon (closed implicitly), at least 3; `distance` >= 0.
    corridor(const arma::mat& outline, double distance);

    // The outline of cross-sections given as pairs of bank rows (x, y, ...), in order.
    static arma::mat outline_of_sections(const arma::mat& banks);

    bool keeps(double x, double y) const
    {
        if (!(x >= left_ && x <= right_ && y >= bottom_ && y <= top_))
            return false;
        const std::size_t c = cell_of(x, y);
        if (cells_[c] != border)
            return cells_[c] == inside;
        return keeps_on_border(c, x, y);
    }

    // Whether any place of the box (min x, max x, min y, max y) may be kept.
    bool touches(const std::array<double, 4>& box) const;

    // The rows of `points` (x, y, ...) kept, in their order.
    void keep_rows(arma::mat& points) const;

    double distance() const { return distance_; }

    // The edges, cells and crossings looked at in deciding the cells: the work of building it.
    std::uint64_t steps() const { return steps_; }

private:
    struct edge
    {
        double x1, y1, x2, y2;
    };
    enum cell_state : std::uint8_t { outside, inside, border };

    void classify_cells();
    bool inside_outline(std::size_t cell, double x, double y) const;
    double distance_to_edges(double x, double y, const std::vector<std::uint32_t>& which) const;
    double distance_to_outline(double x, double y) const;
    // Inline, with keeps: a LAS file's every point asks.
    std::size_t cell_of(double x, double y) const
    {
        const auto column = std::min(columns_ - 1, static_cast<std::size_t>((x - left_) / cell_));
        const auto row = std::min(rows_ - 1, static_cast<std::size_t>((y - bottom_) / cell_));
        return row * columns_ + column;
    }
    bool keeps_on_border(std::size_t cell, double x, double y) const;

    std::vector<edge> edges_;
    double distance_;
    double left_, bottom_, right_, top_, cell_;
    std::size_t columns_ = 0, rows_ = 0;
    std::vector<cell_state> cells_;
    std::vector<std::vector<std::uint32_t>> near_;       // a border cell's edges that may matter
    std::vector<std::vector<std::uint32_t>> row_edges_;  // the edges that span each row of cells
    std::vector<std::vector<std::uint32_t>> crossed_;    // a border cell's edges its points' rays may cross
    std::vector<std::uint8_t> crossed_right_;            // the parity of the edges every such ray crosses
    std::uint64_t steps_ = 0;
};
