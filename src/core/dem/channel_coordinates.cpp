/*
 * Turns map points into a distance along a line and an offset across it, and back, and draws such
 * a line down the middle of a mask of cells. `centre_line` adds a straight piece at both ends and
 * files its segments in square buckets, which `locate` searches outward from a point; `point_at`
 * and `direction_at` find the segment from the running lengths. `middle_of_channel` orders cells
 * by their distance from the upstream edge, and `edges_of` steps out from a line to the mask's
 * edges. `locate` is const but updates stamps kept in the object, so calls on one object must not
 * overlap.
 */
#include "core/dem/channel_coordinates.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/quendal_error.h"

namespace
{
// The vertices without repeats (a point drawn twice gives no direction).
arma::mat distinct_vertices(const arma::mat& v)
{
    std::vector<arma::uword> keep;
    // Compared with the last vertex kept, so a run of tiny steps cannot slip through. A line that
    // returns to an earlier place keeps both visits.
    for (arma::uword i = 0; i < v.n_rows; ++i)
        if (keep.empty() || std::hypot(v(i, 0) - v(keep.back(), 0), v(i, 1) - v(keep.back(), 1)) > 1e-9)
            keep.push_back(i);
    arma::mat out(keep.size(), 2);
    for (std::size_t k = 0; k < keep.size(); ++k)
        out.row(k) = v.submat(keep[k], 0, keep[k], 1);
    return out;
}
} // namespace

// Rows 1 to n of `v_` hold the given vertices, rows 0 and n + 1 the ends of the extensions.
// Vertices (0, 0) and (100, 0) with an extension of 50 give s of -50, 0, 100 and 150. The
// extension must be above zero, as `locate` and `point_at` divide by segment lengths.
centre_line::centre_line(const arma::mat& vertices, double extension)
{
    const arma::mat v = distinct_vertices(vertices);
    if (v.n_rows < 2)
        throw input_refused("The centre line needs two or more distinct points.");
    const arma::uword n = v.n_rows;
    v_.set_size(n + 2, 2);
    v_.rows(1, n) = v;
    const arma::rowvec d0 = arma::normalise(v.row(1) - v.row(0), 2), d1 = arma::normalise(v.row(n - 1) - v.row(n - 2), 2);
    v_.row(0) = v.row(0) - extension * d0;
    v_.row(n + 1) = v.row(n - 1) + extension * d1;
    first_ = 1;
    last_ = n;
    s_.set_size(n + 2);
    s_(0) = -extension;
    s_(1) = 0;
    for (arma::uword i = 2; i < n + 2; ++i)
        s_(i) = s_(i - 1) + std::hypot(v_(i, 0) - v_(i - 1, 0), v_(i, 1) - v_(i - 1, 1));

    // Buckets about a segment long (so that a point near the line finds its segment in the
    // buckets around its own), a few hundred thousand at most over the line's extent.
    const double min_x = v_.col(0).min(), max_x = v_.col(0).max(), min_y = v_.col(1).min(), max_y = v_.col(1).max();
    const double segment = (s_(n) - s_(1)) / double(n - 1);
    // The third term holds the buckets near 250,000: an extent of 50 by 20 km gives sqrt(1e9 /
    // 250000), about 63 m. A line along one axis has almost no area, so the last term bounds its
    // buckets by length.
    bucket_ = std::max({5.0, segment, std::sqrt((max_x - min_x) * (max_y - min_y) / 250000.0), s_(n + 1) / 100000.0});
    left_ = min_x;
    bottom_ = min_y;
    columns_ = static_cast<int>((max_x - min_x) / bucket_) + 1;
    rows_ = static_cast<int>((max_y - min_y) / bucket_) + 1;
    buckets_.assign(static_cast<std::size_t>(columns_) * rows_, {});
    seen_.assign(v_.n_rows, 0);
    // A segment goes into all the buckets its bounding box touches, so none that it crosses is
    // missed; `locate` relies on this when it stops early.
    for (arma::uword i = 0; i + 1 < v_.n_rows; ++i) {
        const int c0 = static_cast<int>((std::min(v_(i, 0), v_(i + 1, 0)) - left_) / bucket_);
        const int c1 = static_cast<int>((std::max(v_(i, 0), v_(i + 1, 0)) - left_) / bucket_);
        const int r0 = static_cast<int>((std::min(v_(i, 1), v_(i + 1, 1)) - bottom_) / bucket_);
        const int r1 = static_cast<int>((std::max(v_(i, 1), v_(i + 1, 1)) - bottom_) / bucket_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                buckets_[static_cast<std::size_t>(r) * columns_ + c].push_back(static_cast<std::uint32_t>(i));
    }
}

// Finds the nearest segment, then s along it and the offset from it, positive to the left when
// looking along rising s. A point outside the buckets starts from the nearest one.
centre_line::place centre_line::locate(double x, double y) const
{
    const int bc = std::clamp(static_cast<int>(std::floor((x - left_) / bucket_)), 0, columns_ - 1);
    const int br = std::clamp(static_cast<int>(std::floor((y - bottom_) / bucket_)), 0, rows_ - 1);
    double best = INFINITY;
    std::uint32_t best_segment = 0;
    double best_t = 0;
    if (++query_ == 0) { // the stamps wrapped round: start afresh
        std::fill(seen_.begin(), seen_.end(), 0);
        query_ = 1;
    }
    const auto consider = [&](std::uint32_t i) {
        // A segment can sit in several buckets; its stamp keeps it from being measured twice in
        // one query. Raising `query_` makes the old stamps stale without clearing them.
        if (seen_[i] == query_)
            return;
        seen_[i] = query_;
        const double ax = v_(i, 0), ay = v_(i, 1), dx = v_(i + 1, 0) - ax, dy = v_(i + 1, 1) - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double d = std::hypot(x - ax - t * dx, y - ay - t * dy);
        // On a tie, as at a shared vertex, the lower segment wins, so the answer does not depend
        // on the order of the buckets.
        if (d < best || (d == best && i < best_segment)) {
            best = d;
            best_segment = i;
            best_t = t;
        }
    };
    const int rings = std::max(columns_, rows_);
    // With 10 m buckets, a nearest segment 8 m away ends the search after ring 1, and one 12 m
    // away after ring 2.
    for (int ring = 0; ring <= rings; ++ring) {
        for (int r = br - ring; r <= br + ring; ++r) {
            if (r < 0 || r >= rows_)
                continue;
            const bool edge_row = r == br - ring || r == br + ring;
            // The ring's top and bottom rows are walked whole, the rows between at their two end
            // columns alone: at ring 2 the step is 4.
            for (int c = bc - ring; c <= bc + ring; c += edge_row ? 1 : 2 * std::max(ring, 1)) {
                if (c >= 0 && c < columns_)
                    for (const std::uint32_t i : buckets_[static_cast<std::size_t>(r) * columns_ + c])
                        consider(i);
            }
        }
        // Buckets beyond this ring lie at least `ring` buckets from the point.
        if (best <= ring * bucket_)
            break;
    }
    const arma::uword i = best_segment;
    const double dx = v_(i + 1, 0) - v_(i, 0), dy = v_(i + 1, 1) - v_(i, 1), len = std::hypot(dx, dy);
    place p;
    p.tx = dx / len;
    p.ty = dy / len;
    p.s = s_(i) + best_t * len;
    // Beyond the ends the extensions carry on straight: the projection is not clamped there.
    const double along = (x - v_(i, 0)) * p.tx + (y - v_(i, 1)) * p.ty;
    if ((i == 0 && along < 0) || (i + 2 == v_.n_rows && along > len))
        p.s = s_(i) + along;
    // Measured square to the segment's line, so past a bend it can be less than the distance to
    // the line: (12, 3), nearest to the end of a segment from (0, 0) to (10, 0), gets 3 and not
    // 3.6.
    p.offset = -(x - v_(i, 0)) * p.ty + (y - v_(i, 1)) * p.tx;
    return p;
}

arma::rowvec2 centre_line::point_at(double s) const
{
    // Leaving out the first and last entries makes i a real segment for any s, and s beyond the
    // line runs on straight. With s of -50, 0, 100 and 150, s = 100 gives i = 2 and t = 0, and s =
    // -80 gives i = 0 and t = -0.6.
    const auto at = std::upper_bound(s_.begin() + 1, s_.end() - 1, s);
    const arma::uword i = static_cast<arma::uword>(at - s_.begin()) - 1;
    const double t = (s - s_(i)) / (s_(i + 1) - s_(i));
    return arma::rowvec2{v_(i, 0) + t * (v_(i + 1, 0) - v_(i, 0)), v_(i, 1) + t * (v_(i + 1, 1) - v_(i, 1))};
}

arma::rowvec2 centre_line::direction_at(double s) const
{
    // Chosen as in `point_at`: at a vertex the direction is that of the segment after it, so it
    // jumps there.
    const auto at = std::upper_bound(s_.begin() + 1, s_.end() - 1, s);
    const arma::uword i = static_cast<arma::uword>(at - s_.begin()) - 1;
    const double dx = v_(i + 1, 0) - v_(i, 0), dy = v_(i + 1, 1) - v_(i, 1), len = std::hypot(dx, dy);
    return arma::rowvec2{dx / len, dy / len};
}

arma::mat centre_line::vertices() const
{
    return v_.rows(first_, last_);
}

// A Catmull-Rom curve, which passes through the points given, with `per` steps from one to the
// next: 4 points with `per` at 5 give 3 * 5 + 1 = 16 rows.
arma::mat smooth_curve_through(const arma::mat& points, int per)
{
    const arma::uword n = points.n_rows;
    if (n < 3)
        return points.cols(0, 1);
    const auto p = [&](long i) -> arma::rowvec2 {
        // Beyond the ends, the end points mirrored: the curve leaves them straight.
        if (i < 0)
            return 2 * points.submat(0, 0, 0, 1) - points.submat(1, 0, 1, 1);
        if (i >= static_cast<long>(n))
            return 2 * points.submat(n - 1, 0, n - 1, 1) - points.submat(n - 2, 0, n - 2, 1);
        return points.submat(static_cast<arma::uword>(i), 0, static_cast<arma::uword>(i), 1);
    };
    arma::mat out((n - 1) * per + 1, 2);
    arma::uword k = 0;
    for (long i = 0; i + 1 < static_cast<long>(n); ++i)
        for (int j = 0; j < per; ++j) {
            const double t = double(j) / per, t2 = t * t, t3 = t2 * t;
            // t = 0 gives p(i), and t = 1 would give p(i + 1), where the next stretch starts; so
            // the last point is added after the loop.
            out.row(k++) = 0.5 * ((2 * p(i)) + (-p(i - 1) + p(i + 1)) * t + (2 * p(i - 1) - 5 * p(i) + 4 * p(i + 1) - p(i + 2)) * t2 +
                                  (-p(i - 1) + 3 * p(i) - 3 * p(i + 1) + p(i + 2)) * t3);
        }
    out.row(k) = p(static_cast<long>(n) - 1);
    return out;
}

bool cell_mask::holds(double x, double y) const
{
    const double c = std::floor((x - grid.left) / grid.cell_width), r = std::floor((grid.top - y) / grid.cell_height);
    // Tested before the conversion to int, which is undefined for values out of range; a NaN fails
    // the test and gives false.
    if (!(c >= 0 && c < grid.columns && r >= 0 && r < grid.rows))
        return false;
    return at(static_cast<int>(r), static_cast<int>(c));
}

std::size_t cell_mask::count() const
{
    return static_cast<std::size_t>(std::count(cells.begin(), cells.end(), std::uint8_t{1}));
}

cell_mask::span cell_mask::bounds() const
{
    // Starts inside out, so an empty mask returns r1 = -1 below r0, which callers test for.
    span b{grid.rows, -1, grid.columns, -1};
    for (int r = 0; r < grid.rows; ++r) {
        const auto row = cells.begin() + static_cast<std::ptrdiff_t>(index(r, 0)), end = row + grid.columns;
        const auto first = std::find_if(row, end, [](std::uint8_t v) { return v != 0; });
        if (first == end)
            continue;
        const auto last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                                       [](std::uint8_t v) { return v != 0; });
        b.r0 = std::min(b.r0, r);
        b.r1 = std::max(b.r1, r);
        b.c0 = std::min(b.c0, static_cast<int>(first - row));
        // `last.base()` points one past the last set cell: for cells 0 1 1 0 it stands at 3, and
        // the column is 2.
        b.c1 = std::max(b.c1, static_cast<int>(last.base() - row) - 1);
    }
    return b;
}

// Averages the cells in strips of equal distance through the channel and smooths the centroids
// into a line from `start` to `end`. The sources must be channel cells, as `local` does not check
// its index; cells that cannot be reached from them play no part.
arma::mat middle_of_channel(const cell_mask& channel, const std::vector<std::size_t>& sources,
                            const arma::rowvec2& start, const arma::rowvec2& end, double width)
{
    const raster_geometry& g = channel.grid;
    const double cw = g.cell_width, ch = g.cell_height, diagonal = std::hypot(cw, ch);
    // Distances through the channel from its upstream edge (Dijkstra, the eight neighbours),
    // kept for the rows and columns the channel spans.
    const auto [r0, r1, c0, c1] = channel.bounds();
    if (r1 < r0 || sources.empty())
        return {};
    const int bw = c1 - c0 + 1;
    const auto local = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<int>(i / g.columns) - r0) * bw + (static_cast<int>(i % g.columns) - c0);
    };
    // Steps in sixteenths of a metre, so that the nearest distances come out of buckets in
    // turn (the buckets reused round a ring as long as the longest step).
    constexpr double unit = 16;
    const std::uint32_t along = static_cast<std::uint32_t>(std::lround(cw * unit)),
                        across = static_cast<std::uint32_t>(std::lround(ch * unit)),
                        slant = static_cast<std::uint32_t>(std::lround(diagonal * unit));
    std::vector<std::uint32_t> distance(static_cast<std::size_t>(r1 - r0 + 1) * bw, UINT32_MAX);
    // With 1 m cells a straight step is 16 and a slanting one 23, so 24 buckets are enough: no
    // step from d lands in the bucket being emptied.
    std::vector<std::vector<std::size_t>> ring(slant + 1);
    for (const std::size_t i : sources) {
        distance[local(i)] = 0;
        ring[0].push_back(i);
    }
    std::size_t pending = sources.size();
    std::uint32_t farthest = 0;
    for (std::uint32_t d = 0; pending > 0; ++d) {
        std::vector<std::size_t>& bucket = ring[d % ring.size()];
        while (!bucket.empty()) {
            const std::size_t i = bucket.back();
            bucket.pop_back();
            --pending;
            // A cell reached again by a shorter way leaves its old entry behind, which no longer
            // matches and is dropped.
            if (distance[local(i)] != d)
                continue;
            farthest = d;
            const int r = static_cast<int>(i / g.columns), c = static_cast<int>(i % g.columns);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr == 0 && dc == 0) || rr < 0 || rr >= g.rows || cc < 0 || cc >= g.columns || !channel.at(rr, cc))
                        continue;
                    const std::uint32_t next = d + (dr == 0 ? along : dc == 0 ? across : slant);
                    const std::size_t j = channel.index(rr, cc);
                    if (next < distance[local(j)]) {
                        distance[local(j)] = next;
                        ring[next % ring.size()].push_back(j);
                        ++pending;
                    }
                }
        }
    }
    // Strips a quarter of the width deep (at least two cells): their centroids.
    const double strip = std::max(2 * std::max(cw, ch), width / 4);
    // With 1 m cells and a width of 40 m a strip is 10 m; a farthest distance of 1000 units is
    // 62.5 m, so there are 7 strips. The same division places the cells below, which keeps k in
    // range.
    const std::size_t strips = static_cast<std::size_t>(farthest / unit / strip) + 1;
    std::vector<double> sx(strips, 0), sy(strips, 0), count(strips, 0);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (const std::uint32_t d = distance[local(channel.index(r, c))]; d != UINT32_MAX) {
                const std::size_t k = static_cast<std::size_t>(d / unit / strip);
                sx[k] += g.left + (c + 0.5) * cw;
                sy[k] += g.top - (r + 0.5) * ch;
                count[k] += 1;
            }
    std::vector<arma::rowvec2> centroids;
    for (std::size_t k = 0; k < strips; ++k)
        if (count[k] > 0)
            centroids.push_back(arma::rowvec2{sx[k] / count[k], sy[k] / count[k]});
    // Smoothed over about the channel's width, so that the line does not follow the cells.
    const long half = std::max(1L, std::lround(width / strip / 2));
    arma::mat line(centroids.size() + 2, 2);
    line.row(0) = start;
    for (std::size_t k = 0; k < centroids.size(); ++k) {
        // The window is cut short at the ends and divided by what it holds. For 10 m strips and a
        // width of 40 m, `half` is 2: up to five centroids.
        arma::rowvec2 sum(arma::fill::zeros);
        double weight = 0;
        for (long j = -half; j <= half; ++j) {
            const long at = static_cast<long>(k) + j;
            if (at < 0 || at >= static_cast<long>(centroids.size()))
                continue;
            sum += centroids[static_cast<std::size_t>(at)];
            weight += 1;
        }
        line.row(k + 1) = sum / weight;
    }
    line.row(line.n_rows - 1) = end;
    // Points within half the width of the ends go (the strips there lean to where the clip cuts
    // an oblique section), and so do those that come back to the previous one.
    std::vector<arma::uword> keep{0};
    for (arma::uword i = 1; i + 1 < line.n_rows; ++i) {
        // Measured from the last point kept, so a run of points close together is thinned, not
        // lost.
        const arma::rowvec2 prev = line.row(keep.back());
        if (arma::norm(line.row(i) - prev) > strip / 2 && arma::norm(line.row(i) - start) > width / 2 &&
            arma::norm(end - line.row(i)) > width / 2)
            keep.push_back(i);
    }
    keep.push_back(line.n_rows - 1);
    arma::mat out(keep.size(), 2);
    for (std::size_t k = 0; k < keep.size(); ++k)
        out.row(k) = line.row(keep[k]);
    return out;
}

namespace
{
// Moving average over `half` stations either side.
arma::vec smoothed(const arma::vec& v, long half)
{
    arma::vec out(v.n_elem);
    const long n = static_cast<long>(v.n_elem);
    for (long i = 0; i < n; ++i) {
        const long a = std::max(0L, i - half), b = std::min(n - 1, i + half);
        out(static_cast<arma::uword>(i)) = arma::mean(v.subvec(static_cast<arma::uword>(a), static_cast<arma::uword>(b)));
    }
    return out;
}

// Stations without a value (NaN) take their nearest neighbours' values, linearly between them.
void fill_gaps(arma::vec& v)
{
    // Taken before anything is filled, so a filled value never serves as a neighbour. With nothing
    // known, the vector stays NaN.
    const arma::uvec known = arma::find_finite(v);
    if (known.is_empty())
        return;
    for (arma::uword i = 0; i < v.n_elem; ++i) {
        if (std::isfinite(v(i)))
            continue;
        const auto after = std::lower_bound(known.begin(), known.end(), i);
        if (after == known.begin())
            v(i) = v(known(0));
        else if (after == known.end())
            v(i) = v(known(known.n_elem - 1));
        else {
            // 4, NaN, NaN, 10 becomes 4, 6, 8, 10.
            const arma::uword a = *(after - 1), b = *after;
            v(i) = v(a) + (v(b) - v(a)) * double(i - a) / double(b - a);
        }
    }
}
} // namespace

double channel_edges::value_at(const arma::vec& v, double s) const
{
    // Beyond the stations the end values hold. With s0 = 0 and spacing 5, s = 12 gives x = 2.4,
    // four tenths of the way from v(2) to v(3).
    const double x = std::clamp((s - s0) / spacing, 0.0, double(v.n_elem - 1));
    const arma::uword i = std::min<arma::uword>(static_cast<arma::uword>(x), v.n_elem - 1);
    if (i + 1 >= v.n_elem)
        return v(i);
    return v(i) + (x - double(i)) * (v(i + 1) - v(i));
}

channel_edges edges_of(const cell_mask& channel, const centre_line& line, double s0, double s1, double spacing,
                       double reach)
{
    channel_edges e;
    e.s0 = s0;
    e.spacing = spacing;
    // A part step at the end gets its own station: 0 to 12 by 5 gives 4, at 0, 5, 10 and 12.
    const arma::uword n = static_cast<arma::uword>(std::ceil((s1 - s0) / spacing)) + 1;
    e.left.set_size(n);
    e.right.set_size(n);
    const double step = std::min(channel.grid.cell_width, channel.grid.cell_height) / 4;
    for (arma::uword i = 0; i < n; ++i) {
        const double s = std::min(s1, s0 + i * spacing);
        const arma::rowvec2 p = line.point_at(s), t = line.direction_at(s);
        const double nx = -t(1), ny = t(0); // the left normal
        if (!channel.holds(p(0), p(1))) {
            e.left(i) = e.right(i) = NAN;
            continue;
        }
        // Walks outward until the next step would leave the channel, so an island's edge ends it
        // too. Half a step more puts the edge midway between the last point inside and the first
        // outside; `reach` bounds the walk.
        for (const int side : {1, -1}) {
            double d = 0;
            while (d < reach && channel.holds(p(0) + side * (d + step) * nx, p(1) + side * (d + step) * ny))
                d += step;
            (side > 0 ? e.left(i) : e.right(i)) = d + step / 2;
        }
    }
    // Filled before the smoothing, as one NaN would spoil the mean of each window that holds it.
    fill_gaps(e.left);
    fill_gaps(e.right);
    const long half = std::max(1L, std::lround(2 * std::max(channel.grid.cell_width, channel.grid.cell_height) / spacing));
    e.left = smoothed(e.left, half);
    e.right = smoothed(e.right, half);
    return e;
}
