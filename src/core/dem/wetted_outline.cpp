/*
 * Finds which terrain cells are water between the first and the last cross-section. wetted_outline
 * takes the wet cells under the centre line as seeds, floods from them through is_water, then
 * hands the mask to tidy_channel and refuses results that are no single channel. is_water asks a
 * reach_clip whether a cell lies in the reach and a reach_sections for the level there. The clip
 * keeps its verdicts in a table that its callers share. The voids found on the way are returned
 * with the outline, so that fit_to_ends can later judge water by them when it cuts or grows the
 * ends. Rows count downwards from the grid's top, columns rightwards from its left.
 */
#include "core/dem/wetted_outline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>

#include "core/dem/channel.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
// Row and column steps to the four neighbours that share a side. Corners are left out, so water
// touching only at a corner does not count as connected.
constexpr std::pair<int, int> sides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

std::string metres(double x, double y)
{
    // snprintf cuts a longer text to the buffer, and the return makes a string of its own, so
    // nothing points into the local array.
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", x, y);
    return text;
}

// Void cells (no terrain point) in parts that do not reach the grid's border: holes in the
// delivery over the water, which the wetted area may take; voids open to the border are
// beyond the terrain's edge.
cell_mask enclosed_voids(const cell_mask& scanned)
{
    const raster_geometry& g = scanned.grid;
    // Callers must test the returned mask for emptiness before indexing it, as is_water does; it
    // has no cells at all here, not a grid of zeros.
    if (std::find(scanned.cells.begin(), scanned.cells.end(), std::uint8_t{0}) == scanned.cells.end())
        return cell_mask(); // no void: an empty mask

    // The voids open to the border are flooded first; the enclosed ones are then whatever voids
    // the flood did not reach.
    cell_mask open(g), out(g);
    std::deque<std::size_t> queue;
    const auto void_at = [&](int r, int c) { return !scanned.at(r, c); };
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            if ((r == 0 || c == 0 || r == g.rows - 1 || c == g.columns - 1) && void_at(r, c)) {
                // Marked when queued, not when taken out, so a cell enters the queue once at most.
                open.cells[open.index(r, c)] = 1;
                queue.push_back(open.index(r, c));
            }
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        // Undoes the row-by-row index: with 100 columns, 205 is row 2, column 5.
        const int r = static_cast<int>(i / g.columns), c = static_cast<int>(i % g.columns);
        for (const auto& [dr, dc] : sides) {
            const int rr = r + dr, cc = c + dc;
            if (rr >= 0 && rr < g.rows && cc >= 0 && cc < g.columns && void_at(rr, cc) && !open.at(rr, cc)) {
                open.cells[open.index(rr, cc)] = 1;
                queue.push_back(open.index(rr, cc));
            }
        }
    }
    // A void touching an open one only at a corner was not reached, so it counts as enclosed.
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            out.cells[out.index(r, c)] = void_at(r, c) && !open.at(r, c);
    return out;
}

// Whether the cell within the reach is water: a void the terrain encloses, a water point, or
// its terrain (a value filled from its neighbours too) at or below the level plus the tolerance.
bool is_water(const outline_inputs& in, const cell_mask& voids, int r, int c)
{
    // The cell's place along the centre line serves twice: for the clip and for the water level
    // there.
    const double s = in.line.locate(in.terrain.centre_x(c), in.terrain.centre_y(r)).s;
    // The clip goes first, so that neither a water point nor a void can carry the water past the
    // reach's ends.
    if (in.clip.at(r, c, s) != 0)
        return false;
    const std::size_t i = in.scanned.index(r, c);
    // Asked before the height, because these cells are water even when the terrain has no value
    // for them.
    if ((!voids.cells.empty() && voids.cells[i]) || (in.water && in.water->cells[i]))
        return true;
    const float z = in.terrain.at(r, c);
    if (z == in.terrain.no_data)
        return false;
    // With a level of 101.20 and a tolerance of 0.05, terrain at 101.24 is water and terrain at
    // 101.26 is dry.
    return z <= in.sections.level_at(s) + in.tolerance;
}
} // namespace

cell_mask cells_holding(const arma::mat& points, const raster_geometry& grid)
{
    cell_mask m(grid);
    // Shares of the points on the cores; two marking one cell store the same byte atomically.
    const unsigned shares = threads_for(points.n_rows > 1'000'000);
    in_parallel(shares, [&](std::size_t share) {
        // The shares meet without gap or overlap: 10 points in 4 shares give 0-2, 2-5, 5-7 and
        // 7-10, each end excluded.
        const arma::uword from = points.n_rows * share / shares, to = points.n_rows * (share + 1) / shares;
        for (arma::uword i = from; i < to; ++i) {
            // Column and row stay doubles until the range test has passed: a far-off or
            // not-a-number coordinate fails it, while converting it to int first would be
            // undefined. A point on a shared edge belongs to the cell on its right or below.
            const double c = std::floor((points(i, 0) - grid.left) / grid.cell_width);
            const double r = std::floor((grid.top - points(i, 1)) / grid.cell_height);
            if (c >= 0 && c < grid.columns && r >= 0 && r < grid.rows)
                std::atomic_ref<std::uint8_t>(m.cells[m.index(static_cast<int>(r), static_cast<int>(c))])
                    .store(1, std::memory_order_relaxed);
        }
    });
    return m;
}

cell_mask cells_in_ring(const arma::mat& ring, const raster_geometry& grid)
{
    cell_mask m(grid);
    // One list of column ranges per row; both ends of a range are inside.
    const auto spans = cells_inside(ring, grid);
    for (std::size_t r = 0; r < spans.size(); ++r)
        for (const auto& [first, last] : spans[r])
            for (int c = first; c <= last; ++c)
                m.cells[m.index(static_cast<int>(r), c)] = 1;
    return m;
}

double reach_sections::level_at(double at) const
{
    // Needs at least one section, and s in ascending order for the binary search.
    const arma::uword n = s.n_elem;
    if (at <= s(0))
        return level(0);
    if (at >= s(n - 1))
        return level(n - 1);
    // upper_bound finds the first section past the place, so k is the one at or before it. The two
    // returns above guarantee that k and k + 1 exist and that s(k + 1) is greater than s(k), so
    // the division is never by zero. With s = 0, 100, 250 and levels 12, 11, 10.4, the place 160
    // gives k = 1, t = 0.4 and a level of 10.76.
    const arma::uword k = static_cast<arma::uword>(std::upper_bound(s.begin(), s.end(), at) - s.begin()) - 1;
    const double t = (at - s(k)) / (s(k + 1) - s(k));
    return (1 - t) * level(k) + t * level(k + 1);
}

arma::rowvec2 reach_sections::middle(arma::uword k) const
{
    return arma::rowvec2{(banks(k, 0) + banks(k, 2)) / 2, (banks(k, 1) + banks(k, 3)) / 2};
}

double reach_sections::width(arma::uword k) const
{
    return std::hypot(banks(k, 2) - banks(k, 0), banks(k, 3) - banks(k, 1));
}

double reach_sections::area() const
{
    // Sections 20 m and 30 m wide, 50 m apart, add 1250 m2. A single section spans nothing and
    // gives 0.
    double a = 0;
    for (arma::uword k = 0; k + 1 < banks.n_rows; ++k)
        a += (width(k) + width(k + 1)) / 2 * std::fabs(s(k + 1) - s(k));
    return a;
}

// Keeps references to the sections and the line, so both must outlive the clip. At least two
// cross-sections are needed, since the neighbour of each end section is read below.
reach_clip::reach_clip(const reach_sections& sections, const centre_line& line, const raster_geometry& grid)
    : sections_(sections), line_(line), grid_(grid),
      known_(static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns), -1)
{
    const arma::uword last = sections.banks.n_rows - 1;
    // The sign of side depends on which bank comes first, so the neighbouring section's middle
    // shows which sign means inward at each end.
    inward_first_ = side(0, sections.middle(1)(0), sections.middle(1)(1));
    inward_last_ = side(last, sections.middle(last - 1)(0), sections.middle(last - 1)(1));
}

// Which side of cross-section k's line the point lies on (the sign).
double reach_clip::side(arma::uword k, double x, double y) const
{
    // The cross product of the line from bank 1 to bank 2 with the line from bank 1 to the point.
    // For banks (0, 0) and (10, 0), the point (5, 3) gives 30, (5, -3) gives -30, and a point on
    // the line gives 0.
    const double ax = sections_.banks(k, 0), ay = sections_.banks(k, 1);
    const double dx = sections_.banks(k, 2) - ax, dy = sections_.banks(k, 3) - ay;
    return dx * (y - ay) - dy * (x - ax);
}

int reach_clip::at(int r, int c) const
{
    // A kept verdict saves locating the cell on the centre line again.
    if (const std::int8_t k = known_[static_cast<std::size_t>(r) * grid_.columns + c]; k >= 0)
        return k;
    return at(r, c, line_.locate(grid_.left + (c + 0.5) * grid_.cell_width, grid_.top - (r + 0.5) * grid_.cell_height).s);
}

// The first verdict for a cell is kept and later values of s are ignored, so s must be the place
// of this cell's centre. The table is written from a const method without a lock: one clip must
// not be asked from several threads at once.
int reach_clip::at(int r, int c, double s) const
{
    std::int8_t& k = known_[static_cast<std::size_t>(r) * grid_.columns + c];
    if (k >= 0)
        return k;
    // With the first section at s = 100 and 20 m wide, a cell at s = 95 is beyond only when it
    // also lies on the outer side of the section's line, and one at s = 79 is beyond on either
    // side. A cell at s = 150 stays in even if the river bends back across that line drawn on.
    const double x = grid_.left + (c + 0.5) * grid_.cell_width, y = grid_.top - (r + 0.5) * grid_.cell_height;
    const arma::uword last = sections_.banks.n_rows - 1;
    // Beyond an end section's line and beyond its middle along the centre line: where a
    // section crosses the river obliquely, the channel reaches out to the line square across
    // it at the section's middle, so that every line across the channel within the reach
    // lies in it.
    if ((s < sections_.s(0) && side(0, x, y) * inward_first_ < 0) || s < sections_.s(0) - sections_.width(0))
        k = 1;
    else if ((s > sections_.s(last) && side(last, x, y) * inward_last_ < 0) ||
             s > sections_.s(last) + sections_.width(last))
        k = 2;
    else
        k = 0;
    return k;
}

std::vector<std::size_t> upstream_edge(const cell_mask& mask, const reach_clip& clip)
{
    std::vector<std::size_t> edge;
    const raster_geometry& g = mask.grid;
    const auto [r0, r1, c0, c1] = mask.bounds();
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (!mask.at(r, c))
                continue;
            // A neighbour outside the grid does not count, so a channel that simply stops at the
            // grid's border gets no edge cells there.
            bool beside = false;
            for (const auto& [dr, dc] : sides) {
                const int rr = r + dr, cc = c + dc;
                beside = beside || (rr >= 0 && rr < g.rows && cc >= 0 && cc < g.columns && clip.at(rr, cc) == 1);
            }
            if (beside)
                edge.push_back(mask.index(r, c));
        }
    return edge;
}

wetted_area wetted_outline(const outline_inputs& in)
{
    const raster_geometry& g = in.terrain.grid;
    wetted_area area;
    area.voids = enclosed_voids(in.scanned);
    const cell_mask& voids = area.voids;
    const double cell_area = g.cell_width * g.cell_height;
    // The leak limit in cells: 3 times 10,000 m2 in cells of 0.25 m2 gives 120,001. The added 1
    // keeps it above zero.
    const std::size_t limit = static_cast<std::size_t>(in.leak_multiple * in.sections.area() / cell_area) + 1;
    const auto wet = [&](int r, int c) { return is_water(in, voids, r, c); };

    // Seeds: the wet cells under the centre line within the reach.
    std::vector<std::size_t> seeds;
    // Steps of half the shorter cell side keep the samples from leaping over a cell, though one
    // that the line only clips at a corner may be missed.
    const double step = std::min(g.cell_width, g.cell_height) / 2;
    const arma::uword last = in.sections.s.n_elem - 1;
    area.cells = cell_mask(g);
    std::deque<std::size_t> queue;
    for (double s = in.sections.s(0); s <= in.sections.s(last); s += step) {
        const arma::rowvec2 p = in.line.point_at(s);
        const double c = std::floor((p(0) - g.left) / g.cell_width), r = std::floor((g.top - p(1)) / g.cell_height);
        // Written as a negated test so that a place that is not a number is skipped too.
        if (!(c >= 0 && c < g.columns && r >= 0 && r < g.rows))
            continue;
        const int ri = static_cast<int>(r), ci = static_cast<int>(c);
        const std::size_t i = area.cells.index(ri, ci);
        // Neighbouring samples often fall in the same cell; the mark keeps it from being seeded
        // twice.
        if (area.cells.cells[i] || !wet(ri, ci))
            continue;
        area.cells.cells[i] = 1;
        seeds.push_back(i);
        queue.push_back(i);
    }
    if (seeds.empty())
        throw input_refused("No cell under the centre line between the first and the last cross-section lies at or "
                            "below the water level (plus the water tolerance): the terrain shows no water there. "
                            "Check the cross-sections' water levels, give the banks (--banks FILE) or make the bed "
                            "between sections as the sections give it (--bed-between sections).");
    // Flooding the connected wet cells, stopped once they are more than the valley holds.
    std::size_t count = seeds.size();
    // Dry cells carry the mark 2 during the flood, so that the neighbour test skips them like wet
    // ones; this list is what clears them afterwards.
    std::vector<std::size_t> dry;
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        const int r = static_cast<int>(i / g.columns), c = static_cast<int>(i % g.columns);
        for (const auto& [dr, dc] : sides) {
            const int rr = r + dr, cc = c + dc;
            if (rr < 0 || rr >= g.rows || cc < 0 || cc >= g.columns || area.cells.at(rr, cc))
                continue;
            if (!wet(rr, cc)) { // judged once: marked until the flood is done
                area.cells.cells[area.cells.index(rr, cc)] = 2;
                dry.push_back(area.cells.index(rr, cc));
                continue;
            }
            area.cells.cells[area.cells.index(rr, cc)] = 1;
            queue.push_back(area.cells.index(rr, cc));
            // The seeds are in the count already. Testing at each new cell stops a leak early
            // instead of flooding the whole plain first.
            if (++count > limit) {
                char text[400];
                std::snprintf(text, sizeof text,
                              "The water the terrain shows between the first and the last cross-section leaks out "
                              "of the valley: it covers more than %.0f m2, %.0f times the %.0f m2 the cross-sections "
                              "span (it reached %s). Check the cross-sections' water levels and the water tolerance, "
                              "give the banks (--banks FILE) or use --bed-between sections.",
                              double(limit) * cell_area, in.leak_multiple, in.sections.area(),
                              metres(in.terrain.centre_x(cc), in.terrain.centre_y(rr)).c_str());
                throw input_refused(text);
            }
        }
    }
    // Must come before tidying and counting, which would otherwise take the dry marks for channel.
    for (const std::size_t i : dry)
        area.cells.cells[i] = 0;
    double widest = 0;
    for (arma::uword k = 0; k <= last; ++k)
        widest = std::max(widest, in.sections.width(k));
    // The largest hole to fill is a square half the widest section on a side, but at least 4
    // cells: 20 m and cells of 1 m2 give 100 cells, cells of 100 m2 give 4.
    const double hole = std::max(4.0, widest * widest / 4 / cell_area);
    const tidy_result tidy = tidy_channel(area.cells, in.clip, seeds, static_cast<std::size_t>(hole));
    // Counted after tidying, which changes the mask in place. The least accepted is three cells
    // for each cell of the widest width: 20 m at 1 m cells asks for 60.
    if (area.cells.count() < 3 * static_cast<std::size_t>(std::ceil(widest / std::min(g.cell_width, g.cell_height))))
        throw input_refused("The terrain shows no channel of water along the centre line between the first and the "
                            "last cross-section, only scattered cells at or below the water level: check the "
                            "cross-sections' water levels, give the banks (--banks FILE) or use --bed-between sections.");
    // Islands below the hole size are filled by now, so one that remains really divides the water.
    if (tidy.largest_island > 0) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "The water the terrain shows splits around dry ground of %.0f m2 at %s into two channels: "
                      "the bed between the cross-sections cannot follow both. Give the banks of the channel "
                      "meant (--banks FILE) or use --bed-between sections.",
                      double(tidy.largest_island) * cell_area, metres(tidy.island_at(0), tidy.island_at(1)).c_str());
        throw input_refused(text);
    }
    // Separate areas are not refused: the largest share of the centre line decides, and the note
    // tells the user what was dropped.
    if (tidy.parts > 1)
        area.notes.push_back("the water under the centre line falls into " + std::to_string(tidy.parts) +
                             " separate areas; the channel is the one holding the most of the centre line (" +
                             std::to_string(tidy.left_out) + " cells of the others left out)");
    return area;
}

void fit_to_ends(cell_mask& mask, const outline_inputs& in, const cell_mask* grow)
{
    const raster_geometry& g = mask.grid;
    const arma::uword last = in.sections.s.n_elem - 1;
    // Three times the widest section, used at both ends, bounds how far cells are cut or added.
    double reach = 0;
    for (arma::uword k = 0; k <= last; ++k)
        reach = std::max(reach, 3 * in.sections.width(k));
    for (const arma::uword k : {arma::uword{0}, last}) {
        // The cells within a few widths of the end section's middle.
        const arma::rowvec2 m = in.sections.middle(k);
        // Clamped to the grid. A window wholly off the grid leaves the last row or column below
        // the first, and the loops then do nothing.
        const int c0 = std::max(0, static_cast<int>(std::floor((m(0) - reach - g.left) / g.cell_width)));
        const int c1 = std::min(g.columns - 1, static_cast<int>(std::floor((m(0) + reach - g.left) / g.cell_width)));
        const int r0 = std::max(0, static_cast<int>(std::floor((g.top - m(1) - reach) / g.cell_height)));
        const int r1 = std::min(g.rows - 1, static_cast<int>(std::floor((g.top - m(1) + reach) / g.cell_height)));
        std::vector<std::pair<int, int>> queue;
        // One pass both cuts the cells beyond the clip and collects the channel cells that remain,
        // from which the growth starts.
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (mask.at(r, c) && in.clip.beyond(r, c))
                    mask.cells[mask.index(r, c)] = 0;
                else if (mask.at(r, c))
                    queue.push_back({r, c});
        if (!grow)
            continue;
        // One flag per window cell, so that a dry cell is judged once. In a window starting at row
        // 40, column 10 and 10 columns wide, cell (42, 13) has flag 23.
        std::vector<std::uint8_t> tried(static_cast<std::size_t>(std::max(0, r1 - r0 + 1)) * std::max(0, c1 - c0 + 1), 0);
        while (!queue.empty()) {
            // Taking the newest first is fine here: the connected water comes out the same in any
            // order.
            const auto [r, c] = queue.back();
            queue.pop_back();
            for (const auto& [dr, dc] : sides) {
                const int rr = r + dr, cc = c + dc;
                if (rr < r0 || rr > r1 || cc < c0 || cc > c1 || mask.at(rr, cc))
                    continue;
                std::uint8_t& t = tried[static_cast<std::size_t>(rr - r0) * (c1 - c0 + 1) + (cc - c0)];
                if (t)
                    continue;
                t = 1;
                // is_water asks the same clip, so growth cannot bring back the cells just cut.
                if (is_water(in, *grow, rr, cc)) {
                    mask.cells[mask.index(rr, cc)] = 1;
                    queue.push_back({rr, cc});
                }
            }
        }
    }
}
