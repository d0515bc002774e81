#pragma once
// Channel coordinates: a centre line in plan gives every point a distance along the river s
// and a signed offset across it (positive to the left looking downstream), and the channel's
// outline gives, at each s, how far its two edges lie from the line.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "core/io/terrain_file.h"

// A polyline drawn from upstream to downstream (rows x, y). Points beyond its ends are
// placed on its first and last segments carried on straight, by `extension` metres.
class centre_line
{
public:
    centre_line(const arma::mat& vertices, double extension);

    struct place
    {
        double s = 0;      // along the line from its first vertex (negative before it)
        double offset = 0; // across it, positive to the left looking downstream
        double tx = 1, ty = 0; // the line's direction there
    };
    place locate(double x, double y) const;

    double length() const { return s_(last_) - s_(first_); }
    // The point at s and the line's direction there.
    arma::rowvec2 point_at(double s) const;
    arma::rowvec2 direction_at(double s) const;
    arma::mat vertices() const; // without the extensions

private:
    arma::mat v_; // with an extension before and after
    arma::vec s_;
    arma::uword first_ = 1, last_ = 1;
    // Segments by the square buckets their bounding boxes touch.
    double bucket_ = 1, left_ = 0, bottom_ = 0;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<std::uint32_t>> buckets_;
    // Which query last looked at each segment: a segment in several buckets is measured once.
    mutable std::vector<std::uint32_t> seen_;
    mutable std::uint32_t query_ = 0;
};

// A smooth curve through `points` (rows x, y, in order): each stretch split into `per` parts
// of a Catmull-Rom spline, so it passes through every point.
arma::mat smooth_curve_through(const arma::mat& points, int per = 8);

// Cells of a grid that belong to something: one byte each, row by row from the top.
struct cell_mask
{
    raster_geometry grid;
    std::vector<std::uint8_t> cells;

    explicit cell_mask(const raster_geometry& g = {})
        : grid(g), cells(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns), 0) {}
    std::size_t index(int r, int c) const { return static_cast<std::size_t>(r) * grid.columns + c; }
    bool at(int r, int c) const { return cells[index(r, c)] != 0; }
    // Whether the point lies in a cell of the mask (false outside the grid).
    bool holds(double x, double y) const;
    std::size_t count() const;
    // The rows and columns its cells span (none: r1 < r0).
    struct span
    {
        int r0, r1, c0, c1;
    };
    span bounds() const;
};

// The middle of a channel's cells: the cells' centroids in strips of equal distance through
// the channel from its upstream edge (the cells `sources`, by index), smoothed over `width`
// metres, from `start` to `end` (x, y of the first and the last cross-section's middle).
// Empty without sources.
arma::mat middle_of_channel(const cell_mask& channel, const std::vector<std::size_t>& sources,
                            const arma::rowvec2& start, const arma::rowvec2& end, double width);

// The channel's edges at stations every `spacing` along the line between s0 and s1: how far
// the outline's left and right edges lie from the line, along the line's normal, found by
// stepping out until the mask ends (at most `reach` metres), smoothed over a few cells.
// Stations whose normal holds no channel take their neighbours' values.
struct channel_edges
{
    double s0 = 0, spacing = 1;
    arma::vec left, right;
    // At any s, linear between the stations (the first and the last beyond them).
    double left_at(double s) const { return value_at(left, s); }
    double right_at(double s) const { return value_at(right, s); }
    // Any values at the stations, so taken at s.
    double value_at(const arma::vec& values, double s) const;
};
channel_edges edges_of(const cell_mask& channel, const centre_line& line, double s0, double s1, double spacing,
                       double reach);
