#include "core/dem/channel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include <cpl_conv.h>
#include <gdal_alg.h>

#include "core/io/gdal_support.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
// Whether the edge from (x0, y0) to (x1, y1) crosses the horizontal line at y, and where:
// the one rule every inside test here uses, so cells and points agree.
inline bool crosses(double x0, double y0, double x1, double y1, double y, double& x)
{
    if ((y0 <= y) == (y1 <= y))
        return false;
    x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
    return true;
}

// The ring's edges sorted into horizontal bands, so that a point meets only the edges of
// its band rather than all of them.
class banded_ring
{
public:
    explicit banded_ring(const arma::mat& ring) : ring_(ring)
    {
        const arma::uword m = ring.n_rows;
        if (m < 3)
            return;
        min_y_ = ring.col(1).min();
        const double height = ring.col(1).max() - min_y_;
        bands_.resize(std::clamp<std::size_t>(m, 1, 4096));
        band_height_ = height > 0 ? height / static_cast<double>(bands_.size()) : 1;
        for (arma::uword i = 0; i < m; ++i) {
            const arma::uword j = (i + 1) % m;
            const double lo = std::min(ring(i, 1), ring(j, 1)), hi = std::max(ring(i, 1), ring(j, 1));
            for (std::size_t b = band(lo); b <= band(hi); ++b)
                bands_[b].push_back(static_cast<std::uint32_t>(i));
        }
    }

    bool inside(double x, double y) const
    {
        if (bands_.empty() || !(y >= min_y_) || !(y <= min_y_ + band_height_ * static_cast<double>(bands_.size())))
            return false;
        bool in = false;
        const arma::uword m = ring_.n_rows;
        for (const std::uint32_t i : bands_[band(y)]) {
            const arma::uword j = (i + 1) % m;
            double cross_x;
            if (crosses(ring_(i, 0), ring_(i, 1), ring_(j, 0), ring_(j, 1), y, cross_x) && x < cross_x)
                in = !in;
        }
        return in;
    }

private:
    std::size_t band(double y) const
    {
        const double b = std::floor((y - min_y_) / band_height_);
        return static_cast<std::size_t>(std::clamp(b, 0.0, static_cast<double>(bands_.size() - 1)));
    }

    const arma::mat& ring_;
    double min_y_ = 0, band_height_ = 1;
    std::vector<std::vector<std::uint32_t>> bands_;
};

// The site's points with one z for each plan position (the lowest): a triangulation needs
// distinct vertices, and the fill meets the cross-sections at their own points.
arma::mat distinct_positions(const arma::mat& site)
{
    std::vector<arma::uword> order(site.n_rows);
    for (arma::uword i = 0; i < site.n_rows; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](arma::uword a, arma::uword b) {
        return site(a, 0) != site(b, 0) ? site(a, 0) < site(b, 0) : site(a, 1) < site(b, 1);
    });
    arma::mat out(site.n_rows, 3);
    arma::uword k = 0;
    for (const arma::uword i : order) {
        if (k > 0 && out(k - 1, 0) == site(i, 0) && out(k - 1, 1) == site(i, 1)) {
            out(k - 1, 2) = std::min(out(k - 1, 2), site(i, 2));
            continue;
        }
        out.row(k++) = site.row(i).cols(0, 2);
    }
    return out.head_rows(k);
}

// The same points relative to (x0, y0): triangulation and crossing tests on national-grid
// coordinates (5e6 m) lose the digits that decide them; relative to a local origin they do
// not, and the bed no longer depends on where the map's origin is.
arma::mat relative_to(const arma::mat& points, double x0, double y0)
{
    arma::mat local = points;
    if (local.n_rows && local.n_cols >= 2) {
        local.col(0) -= x0;
        local.col(1) -= y0;
    }
    return local;
}

struct grid_context_free
{
    void operator()(GDALGridContext* c) const { GDALGridContextFree(c); }
};
} // namespace

arma::mat channel_outline(const arma::cube& sections, const arma::mat& site_points, site_kind kind, int points_between)
{
    const arma::uword n_xs = sections.n_slices, rows = sections.n_rows;
    if (n_xs == 0 || rows == 0 || sections.n_cols < 2)
        return arma::mat(0, 2);
    const arma::uword b = points_between > 0 ? static_cast<arma::uword>(points_between) : 0;
    const arma::uword per_pair = b * rows;
    // The curved fill's lines run row k of one cross-section to row k of the next, b points
    // each, line after line; the fill block comes first in the site.
    const bool curved = kind == site_kind::resampled_curved_fill && b > 0 &&
                        site_points.n_rows == (n_xs - 1) * per_pair + n_xs * rows;
    std::vector<std::pair<double, double>> ring;
    const auto site_point = [&](arma::uword row) { ring.emplace_back(site_points(row, 0), site_points(row, 1)); };
    for (arma::uword k = 0; k < n_xs; ++k) {
        ring.emplace_back(sections(0, 0, k), sections(0, 1, k));
        if (curved && k + 1 < n_xs)
            for (arma::uword j = 0; j < b; ++j)
                site_point(k * per_pair + j);
    }
    for (arma::uword k = n_xs; k-- > 0;) {
        ring.emplace_back(sections(rows - 1, 0, k), sections(rows - 1, 1, k));
        if (curved && k > 0)
            for (arma::uword j = b; j-- > 0;)
                site_point((k - 1) * per_pair + (rows - 1) * b + j);
    }
    arma::mat outline(ring.size(), 2);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        outline(i, 0) = ring[i].first;
        outline(i, 1) = ring[i].second;
    }
    return outline;
}

bool inside_outline(const arma::mat& outline, double x, double y)
{
    return banded_ring(outline).inside(x, y);
}

namespace
{
// The distance from (x, y) to the segment from (x0, y0) to (x1, y1).
double distance_to_segment(double x, double y, double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(x - x0 - t * dx, y - y0 - t * dy);
}

// Merges overlapping or touching column spans of one row.
void merge_spans(std::vector<std::pair<int, int>>& row)
{
    std::sort(row.begin(), row.end());
    std::size_t k = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (k > 0 && row[i].first <= row[k - 1].second + 1)
            row[k - 1].second = std::max(row[k - 1].second, row[i].second);
        else
            row[k++] = row[i];
    }
    row.resize(k);
}
} // namespace

std::vector<std::vector<std::pair<int, int>>> cells_inside(const arma::mat& outline, const raster_geometry& grid)
{
    std::vector<std::vector<std::pair<int, int>>> spans(static_cast<std::size_t>(std::max(grid.rows, 0)));
    const arma::uword m = outline.n_rows;
    if (m < 3)
        return spans;
    std::vector<double> xs;
    for (int r = 0; r < grid.rows; ++r) {
        const double y = grid.top - (r + 0.5) * grid.cell_height;
        xs.clear();
        for (arma::uword i = 0; i < m; ++i) {
            const arma::uword j = (i + 1) % m;
            double x;
            if (crosses(outline(i, 0), outline(i, 1), outline(j, 0), outline(j, 1), y, x))
                xs.push_back(x);
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Centres from the crossing where the ring is entered up to, not on, the one where
            // it is left: as the point test counts them. The centres on the ring come below.
            const double first = std::ceil((xs[k] - grid.left) / grid.cell_width - 0.5);
            const double last = std::ceil((xs[k + 1] - grid.left) / grid.cell_width - 0.5) - 1;
            const double lo = std::max(first, 0.0), hi = std::min(last, grid.columns - 1.0);
            if (lo <= hi)
                spans[static_cast<std::size_t>(r)].emplace_back(static_cast<int>(lo), static_cast<int>(hi));
        }
    }
    // A cell whose centre lies on the ring (within a millionth of the cell, what the
    // coordinates' rounding leaves of "exactly") belongs to the channel too: the end
    // sections' lines and the banks are the channel's, and a bank on a lattice point puts
    // a row of centres exactly on the line, which the crossing rule leaves out half of.
    const double on = 1e-6 * std::min(grid.cell_width, grid.cell_height);
    for (arma::uword i = 0; i < m; ++i) {
        const arma::uword j = (i + 1) % m;
        const double x0 = outline(i, 0), y0 = outline(i, 1), x1 = outline(j, 0), y1 = outline(j, 1);
        const int c0 = std::max(0, static_cast<int>(std::floor((std::min(x0, x1) - grid.left) / grid.cell_width - 0.5)));
        const int c1 = std::min(grid.columns - 1,
                                static_cast<int>(std::ceil((std::max(x0, x1) - grid.left) / grid.cell_width - 0.5)));
        const int r0 = std::max(0, static_cast<int>(std::floor((grid.top - std::max(y0, y1)) / grid.cell_height - 0.5)));
        const int r1 = std::min(grid.rows - 1,
                                static_cast<int>(std::ceil((grid.top - std::min(y0, y1)) / grid.cell_height - 0.5)));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (distance_to_segment(grid.left + (c + 0.5) * grid.cell_width, grid.top - (r + 0.5) * grid.cell_height,
                                        x0, y0, x1, y1) <= on)
                    spans[static_cast<std::size_t>(r)].emplace_back(c, c);
    }
    for (auto& row : spans)
        merge_spans(row);
    return spans;
}

namespace
{
// A GDAL linear-gridding context over distinct (x, y, z) points; points outside every
// triangle take the nearest point within `radius` (0: none, NaN). GDAL keeps pointers to
// the coordinates, so they live here with it.
struct linear_grid
{
    arma::vec x, y, z;
    std::unique_ptr<GDALGridContext, grid_context_free> context;
    explicit operator bool() const { return context != nullptr; }
    GDALGridContext* get() const { return context.get(); }
};

// Makes `grid` the context over `points` (none when they lie on one line: there are no
// triangles). In place: GDAL keeps pointers to the coordinates, which a move of a short
// vector would leave behind.
void make_linear_context(linear_grid& grid, const arma::mat& points, double radius)
{
    grid.context.reset();
    if (points.n_rows < 3)
        return;
    grid.x = points.col(0);
    grid.y = points.col(1);
    grid.z = points.col(2);
    GDALGridLinearOptions options{};
    options.nSizeOfStructure = sizeof options;
    options.dfRadius = radius;
    options.dfNoDataValue = std::nan("");
    const quiet_gdal quiet;
    // One row of cells at a time is too little work to share between threads.
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", "1");
    grid.context.reset(GDALGridContextCreate(GGA_Linear, &options, static_cast<GUInt32>(points.n_rows),
                                             grid.x.memptr(), grid.y.memptr(), grid.z.memptr(), TRUE));
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
}

// The context's values at nx x ny points spread evenly over the rectangle, each at the
// centre of its share (row by row).
void values_over(GDALGridContext* context, double x_min, double x_max, double y_min, double y_max, int nx, int ny,
                 std::vector<double>& values)
{
    values.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    const quiet_gdal quiet;
    if (GDALGridContextProcess(context, x_min, x_max, y_min, y_max, static_cast<GUInt32>(nx),
                               static_cast<GUInt32>(ny), GDT_Float64, values.data(), nullptr, nullptr) != CE_None)
        throw QuendalError("Cannot interpolate the bed into the DEM: GDAL's gridding failed.");
}
} // namespace

namespace
{
// The channel's cells of one row, with the place of the row's first one among all.
struct channel_rows
{
    std::vector<std::vector<std::pair<int, int>>> spans;
    std::vector<std::size_t> start; // the row's first cell among the channel's, then their count

    explicit channel_rows(std::vector<std::vector<std::pair<int, int>>> row_spans)
        : spans(std::move(row_spans)), start(spans.size() + 1, 0)
    {
        for (std::size_t r = 0; r < spans.size(); ++r) {
            start[r + 1] = start[r];
            for (const auto& [first, last] : spans[r])
                start[r + 1] += static_cast<std::size_t>(last - first + 1);
        }
    }
    std::size_t cells() const { return start.back(); }
};

// `work(t, first, last)` on `threads` threads for runs of rows handed out in turn.
template <typename Work> void over_row_runs(std::size_t threads, int rows, Work work)
{
    const int rows_a_run = 16;
    std::atomic<int> next{0};
    in_parallel(threads, [&](std::size_t t) {
        for (int first; (first = next.fetch_add(rows_a_run)) < rows;)
            work(t, first, std::min(rows, first + rows_a_run) - 1);
    });
}

// The water levels of the channel's cells of rows `first` to `last`, at their centres, onto
// `levels` (NaN without a surface).
void levels_of_rows(const linear_grid& surface, const raster_geometry& g, const channel_rows& channel, int first,
                    int last, double* levels)
{
    std::vector<double> row;
    for (int r = first; r <= last; ++r) {
        const double y_top = g.top - r * g.cell_height;
        for (const auto& [from, to] : channel.spans[static_cast<std::size_t>(r)]) {
            const int count = to - from + 1;
            if (surface)
                values_over(surface.get(), g.left + from * g.cell_width, g.left + (to + 1) * g.cell_width,
                            y_top - g.cell_height, y_top, count, 1, row);
            for (int c = 0; c < count; ++c)
                *levels++ = surface ? row[static_cast<std::size_t>(c)] : NAN;
        }
    }
}

// The bed's values of the channel's cells of rows `first` to `last` under their `levels`,
// each cell sampled on k x k points, onto `values` (NaN: no bed there).
void beds_of_rows(const linear_grid& bed, const raster_geometry& g, const channel_rows& channel, int k, int first,
                  int last, const double* levels, float* values)
{
    std::vector<double> beds;
    for (int r = first; r <= last; ++r) {
        const double y_top = g.top - r * g.cell_height;
        for (const auto& [from, to] : channel.spans[static_cast<std::size_t>(r)]) {
            const int count = to - from + 1;
            values_over(bed.get(), g.left + from * g.cell_width, g.left + (to + 1) * g.cell_width,
                        y_top - g.cell_height, y_top, count * k, k, beds);
            for (int c = 0; c < count; ++c) {
                const double level = *levels++;
                double bed_sum = 0, depth_sum = 0;
                int samples = 0;
                for (int i = 0; i < k; ++i)
                    for (int j = 0; j < k; ++j) {
                        const double z = beds[static_cast<std::size_t>(i) * count * k + c * k + j];
                        if (std::isnan(z))
                            continue;
                        bed_sum += z;
                        ++samples;
                        if (z < level)
                            depth_sum += level - z;
                    }
                // Under water, the cell holds the water level less the bed's mean depth over
                // the whole cell (parts without bed count as dry): the cell carries the flow
                // area the bed has there, where the bed's mean would fill a bank cell's wet
                // part with its dry part. Without a water level, the bed's mean. Never above
                // the water level nor the terrain: the burn only lowers.
                double value = depth_sum > 0 ? level - depth_sum / (k * k) : bed_sum / samples;
                if (std::isfinite(level))
                    value = std::min(value, level);
                *values++ = samples == 0 ? NAN : static_cast<float>(value);
            }
        }
    }
}
} // namespace

bed_cells bed_of_cells(const raster_geometry& grid, const arma::mat& site_points, const arma::mat& outline,
                       const arma::mat& water)
{
    bed_cells bed;
    bed.grid = grid;
    // Everything below is computed relative to the grid's top-left corner.
    raster_geometry g = grid;
    const double x0 = g.left, y0 = g.top;
    g.left = g.top = 0;
    channel_rows channel(cells_inside(relative_to(outline, x0, y0), g));
    bed.cells = channel.cells();
    if (bed.cells == 0)
        return bed;

    // The bed: in the triangles of the site's points; a cell's part beyond them (a cell
    // astride the end section, or a bank) takes the nearest site point within a cell.
    const arma::mat site = distinct_positions(relative_to(site_points, x0, y0));
    // The water surface: between the lines' points, beyond them the nearest.
    const arma::mat surface_points = distinct_positions(relative_to(water, x0, y0));
    // Each channel cell is sampled on k x k points, about 0.25 m apart: its value keeps the
    // bed's flow area over the cell (below).
    const int k = std::clamp(static_cast<int>(std::ceil(std::max(g.cell_width, g.cell_height) / 0.25)), 1, 16);

    // On the cores: the triangles take longer to make than to search, so each thread makes
    // its own bed's (a context is not searched by two threads at once) while the first makes
    // the water surface's and finds every cell's level. A thread for every 500,000 samples:
    // while the terrain's cells are made beside them, more would hold more triangles at once
    // for little gain.
    const std::size_t bed_threads = std::clamp<std::size_t>(bed.cells * static_cast<std::size_t>(k * k) / 500'000, 1,
                                                            std::max(1u, usable_cores() - 1));
    std::vector<linear_grid> beds(bed_threads + 1);
    linear_grid surface;
    bed.levels.resize(bed.cells);
    in_parallel(bed_threads + 1, [&](std::size_t t) {
        if (t > 0) {
            make_linear_context(beds[t], site, std::max(g.cell_width, g.cell_height));
            return;
        }
        make_linear_context(surface, surface_points, 1e9);
        levels_of_rows(surface, g, channel, 0, g.rows - 1, bed.levels.data());
    });
    if (!beds[1]) {
        bed.spans = std::move(channel.spans);
        return bed; // no triangles: no bed
    }
    for (std::size_t t = 2; t <= bed_threads; ++t)
        if (!beds[t]) // made on one thread, not on another: out of memory
            throw QuendalError("Cannot interpolate the bed into the DEM: GDAL could not triangulate the site's points.");
    bed.values.resize(bed.cells);
    over_row_runs(bed_threads, g.rows, [&](std::size_t t, int first, int last) {
        const std::size_t at = channel.start[static_cast<std::size_t>(first)];
        beds_of_rows(beds[t + 1], g, channel, k, first, last, bed.levels.data() + at, bed.values.data() + at);
    });
    bed.spans = std::move(channel.spans);
    return bed;
}

burn_summary burn_bed(dem_raster& dem, const bed_cells& bed)
{
    if (!(bed.grid == dem.grid))
        throw QuendalError("The bed was laid out for another grid than the DEM's.");
    burn_summary summary;
    summary.channel_cells = bed.cells;
    if (bed.values.empty())
        return summary;
    // The cells lowered in row order, so that the sums of what they hold add up as always.
    cell_lowering lowering(dem, summary);
    std::size_t i = 0;
    for (int r = 0; r < dem.grid.rows; ++r)
        for (const auto& [first, last] : bed.spans[static_cast<std::size_t>(r)])
            for (int c = first; c <= last; ++c, ++i) {
                float& cell = dem.at(r, c);
                summary.outside_terrain += cell == dem.no_data;
                if (!std::isnan(bed.values[i]))
                    lowering.lower(r, c, cell, bed.values[i], bed.levels[i]);
            }
    lowering.finish();
    return summary;
}

burn_summary burn_bed(dem_raster& dem, const arma::mat& site_points, const arma::mat& outline,
                      const arma::mat& water)
{
    return burn_bed(dem, bed_of_cells(dem.grid, site_points, outline, water));
}

void cell_lowering::lower(int r, int c, float& cell, float lowered, double level)
{
    const float before = cell;
    if (cell == dem_.no_data || lowered < cell) {
        cell = lowered;
        ++summary_.bed_cells;
    }
    if (!std::isfinite(level))
        return;
    const double cell_area = dem_.grid.cell_width * dem_.grid.cell_height;
    summary_.channel_volume += std::max(0.0, level - cell) * cell_area;
    // Ground above the water level cut away: what a bed wider than the channel takes out of
    // its floodplain.
    if (before != dem_.no_data && before > level && cell < before) {
        const double cut = (before - std::max<double>(cell, level)) * cell_area;
        summary_.dry_cut_volume += cut;
        cuts_.push_back({dem_.centre_x(c), dem_.centre_y(r), cut});
    }
}

void cell_lowering::finish()
{
    summary_.dry_cuts.set_size(cuts_.size(), 3);
    for (std::size_t i = 0; i < cuts_.size(); ++i)
        summary_.dry_cuts.row(i) = arma::rowvec{cuts_[i][0], cuts_[i][1], cuts_[i][2]};
}

arma::mat merged_points(const arma::mat& terrain, const arma::mat& site_points, const arma::mat& outline)
{
    // Crossings are tested relative to the outline's first corner, as the bed is burned.
    const double x0 = outline.n_rows ? outline(0, 0) : 0, y0 = outline.n_rows ? outline(0, 1) : 0;
    const arma::mat local_outline = relative_to(outline, x0, y0);
    const banded_ring ring(local_outline);
    std::vector<arma::uword> kept;
    kept.reserve(terrain.n_rows);
    for (arma::uword i = 0; i < terrain.n_rows; ++i)
        if (std::isfinite(terrain(i, 0)) && std::isfinite(terrain(i, 1)) && std::isfinite(terrain(i, 2)) &&
            !ring.inside(terrain(i, 0) - x0, terrain(i, 1) - y0))
            kept.push_back(i);
    arma::mat out(kept.size() + site_points.n_rows, 3);
    for (std::size_t k = 0; k < kept.size(); ++k)
        for (arma::uword c = 0; c < 3; ++c)
            out(k, c) = terrain(kept[k], c);
    if (site_points.n_rows)
        out.rows(kept.size(), out.n_rows - 1) = site_points.cols(0, 2);
    return out;
}
