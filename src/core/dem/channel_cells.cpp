// The channel's cells made smooth and whole, and traced into an outline.

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include "core/dem/wetted_outline.h"
#include "core/io/gdal_support.h"

namespace
{
// The four cells sharing an edge with a cell. The walk through the channel's parts and the search
// for islands both use them, so cells touching at a corner alone are not joined.
constexpr std::pair<int, int> sides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// The rows and columns the mask's cells span, widened by `margin` within the grid.
cell_mask::span bounds_of(const cell_mask& m, int margin)
{
    cell_mask::span b = m.bounds();
    // An empty mask's bounds are returned unwidened: r1 below r0 is how the caller knows there is
    // nothing to do.
    if (b.r1 < b.r0)
        return b;
    return {std::max(0, b.r0 - margin), std::min(m.grid.rows - 1, b.r1 + margin), std::max(0, b.c0 - margin),
            std::min(m.grid.columns - 1, b.c1 + margin)};
}
} // namespace

// The order of the steps matters: the majority rule can cut a thin neck or join two parts, so
// parts are counted after it, and islands are sought once the rejected parts have become dry land.
// The mask is changed in place; if no seed lies on a channel cell, it ends empty.
tidy_result tidy_channel(cell_mask& mask, const reach_clip& clip, const std::vector<std::size_t>& seeds,
                         std::size_t hole)
{
    tidy_result result;
    const raster_geometry& g = mask.grid;
    // The majority rule cannot grow the channel past its bounds: a cell just outside them has at
    // most three channel cells around it and needs five. So the margin stays dry, except where the
    // grid's edge cuts it short.
    const cell_mask::span b = bounds_of(mask, 2);
    if (b.r1 < b.r0)
        return result;
    // Work within the box: index k = (r - r0) * width + (c - c0).
    const int bw = b.c1 - b.c0 + 1;
    const std::size_t box_cells = static_cast<std::size_t>(b.r1 - b.r0 + 1) * static_cast<std::size_t>(bw);
    const auto local = [&](int r, int c) { return static_cast<std::size_t>(r - b.r0) * bw + (c - b.c0); };
    const auto in_box = [&](int r, int c) { return r >= b.r0 && r <= b.r1 && c >= b.c0 && c <= b.c1; };

    // Twice, each cell follows the most of the nine around it: no notch or spur of one cell.
    // Only a channel cell, or a dry one beside it, may change.
    std::vector<std::uint8_t> marked(box_cells, 0);
    std::vector<std::pair<int, int>> candidates;
    std::vector<std::uint8_t> next;
    for (int pass = 0; pass < 2; ++pass) {
        candidates.clear();
        for (int r = b.r0; r <= b.r1; ++r) {
            const auto row = mask.cells.begin() + static_cast<std::ptrdiff_t>(mask.index(r, 0));
            for (auto at = std::find(row + b.c0, row + b.c1 + 1, std::uint8_t{1}); at != row + b.c1 + 1;
                 at = std::find(at + 1, row + b.c1 + 1, std::uint8_t{1})) {
                const int c = static_cast<int>(at - row);
                for (const auto& [dr, dc] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                    const int rr = r + dr, cc = c + dc;
                    if (in_box(rr, cc) && !marked[local(rr, cc)]) {
                        marked[local(rr, cc)] = 1;
                        candidates.push_back({rr, cc});
                    }
                }
            }
        }
        next.resize(candidates.size());
        // The results are all worked out before any is written, so that a cell is judged on the
        // mask as it stood when the pass began.
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const auto [r, c] = candidates[k];
            int in = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    in += rr >= 0 && rr < g.rows && cc >= 0 && cc < g.columns && mask.at(rr, cc);
                }
            // Five of nine, the cell itself included and cells off the grid taken as dry. On a
            // straight edge a lone wet cell sticking out counts 1 + 3 = 4 and goes; a one-cell
            // notch counts 3 + 2 = 5 and fills. The clip keeps dry cells from turning wet, but
            // does not remove wet ones.
            next[k] = in >= 5 && (mask.at(r, c) || !clip.beyond(r, c));
        }
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const auto [r, c] = candidates[k];
            mask.cells[mask.index(r, c)] = next[k];
            marked[local(r, c)] = 0;
        }
    }
    // The parts the seeds fall into: the one holding the most of them stays. A part's cells
    // are marked 2 as it is walked (its seeds counted), then the kept part's 3.
    for (const std::size_t seed : seeds)
        if (const int r = static_cast<int>(seed / g.columns), c = static_cast<int>(seed % g.columns);
            in_box(r, c) && mask.cells[seed])
            marked[local(r, c)] = 1;
    std::vector<std::pair<int, int>> queue;
    // Floods from one cell, relabelling `from` to `to`, and returns the seeds met. A cell is
    // relabelled as it is queued, so it cannot be queued twice. A seed listed twice counts once,
    // since `marked` holds one mark per cell.
    const auto walk = [&](int r0, int c0, std::uint8_t from, std::uint8_t to) {
        std::size_t seeds_met = 0;
        mask.cells[mask.index(r0, c0)] = to;
        queue.assign(1, {r0, c0});
        while (!queue.empty()) {
            const auto [r, c] = queue.back();
            queue.pop_back();
            seeds_met += marked[local(r, c)];
            marked[local(r, c)] = 0;
            for (const auto& [dr, dc] : sides) {
                const int rr = r + dr, cc = c + dc;
                if (in_box(rr, cc) && mask.cells[mask.index(rr, cc)] == from) {
                    mask.cells[mask.index(rr, cc)] = to;
                    queue.push_back({rr, cc});
                }
            }
        }
        return seeds_met;
    };
    std::size_t most = 0, kept = seeds.size();
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        const int r = static_cast<int>(seeds[k] / g.columns), c = static_cast<int>(seeds[k] % g.columns);
        // A seed in a part already walked finds a 2 here, so a part is counted once however many
        // seeds it holds.
        if (!in_box(r, c) || mask.cells[seeds[k]] != 1)
            continue;
        ++result.parts;
        if (const std::size_t met = walk(r, c, 1, 2); met > most) {
            most = met;
            kept = k;
        }
    }
    if (kept < seeds.size())
        walk(static_cast<int>(seeds[kept] / g.columns), static_cast<int>(seeds[kept] % g.columns), 2, 3);
    for (int r = b.r0; r <= b.r1; ++r)
        for (int c = b.c0; c <= b.c1; ++c) {
            std::uint8_t& cell = mask.cells[mask.index(r, c)];
            // Counts the cells of rejected parts that held a seed. Parts without one still hold 1
            // here: they are cleared too, but not counted.
            result.left_out += cell == 2;
            cell = cell == 3;
        }
    // Islands: dry cells the channel surrounds, not reached from the box's edge (which runs
    // two cells outside the channel, also beyond its clipped ends).
    // The dry land reached from the edge, filled a run of a row at a time.
    std::vector<std::uint8_t> outside(box_cells, 0);
    const auto open = [&](int r, int c) { return !mask.at(r, c) && !outside[local(r, c)]; };
    queue.clear();
    for (int c = b.c0; c <= b.c1; ++c)
        queue.insert(queue.end(), {{b.r0, c}, {b.r1, c}});
    for (int r = b.r0; r <= b.r1; ++r)
        queue.insert(queue.end(), {{r, b.c0}, {r, b.c1}});
    while (!queue.empty()) {
        const auto [r, c] = queue.back();
        queue.pop_back();
        if (!open(r, c))
            continue;
        int left = c, right = c;
        while (left > b.c0 && open(r, left - 1))
            --left;
        while (right < b.c1 && open(r, right + 1))
            ++right;
        std::fill(outside.begin() + static_cast<std::ptrdiff_t>(local(r, left)),
                  outside.begin() + static_cast<std::ptrdiff_t>(local(r, right)) + 1, std::uint8_t{1});
        for (const int next : {r - 1, r + 1}) {
            if (next < b.r0 || next > b.r1)
                continue;
            // Queues one cell for each stretch of open cells beside the run, as the stretch fills
            // itself out when taken. For a run over columns 3 to 9 with 3, 4 and 7 open in the
            // next row, 3 and 7 are queued.
            for (int x = left; x <= right; ++x)
                if (open(next, x) && (x == left || !open(next, x - 1)))
                    queue.push_back({next, x});
        }
    }
    for (int r = b.r0; r <= b.r1; ++r)
        for (int c = b.c0; c <= b.c1; ++c) {
            if (mask.at(r, c) || outside[local(r, c)])
                continue;
            // A new island: its cells marked as reached, so that each is counted once.
            std::vector<std::pair<int, int>> island{{r, c}};
            outside[local(r, c)] = 1;
            // The list is its own queue and grows while it is walked, so it is read by index:
            // adding to it may move its storage.
            for (std::size_t k = 0; k < island.size(); ++k)
                for (const auto& [dr, dc] : sides) {
                    const int rr = island[k].first + dr, cc = island[k].second + dc; // inside the box: its edge is outside
                    if (!mask.at(rr, cc) && !outside[local(rr, cc)]) {
                        outside[local(rr, cc)] = 1;
                        island.push_back({rr, cc});
                    }
                }
            // With `hole` at 10, an island of 9 cells is filled and one of 10 stays dry. Filled
            // ones do not compete for the largest.
            if (island.size() < hole) {
                for (const auto& [ir, ic] : island)
                    mask.cells[mask.index(ir, ic)] = 1;
            } else if (island.size() > result.largest_island) {
                result.largest_island = island.size();
                // The centre of the island's first cell in row order, not the island's middle.
                result.island_at = {g.left + (c + 0.5) * g.cell_width, g.top - (r + 0.5) * g.cell_height};
            }
        }
    return result;
}

// Returns the outer ring of the largest polygon GDAL traces, in map coordinates; empty when the
// mask holds no channel cell or the tracing fails.
arma::mat outline_ring(const cell_mask& mask)
{
    const raster_geometry& g = mask.grid;
    if (mask.count() == 0)
        return {};
    register_gdal();
    const quiet_gdal quiet;
    // The mask as an in-memory raster, its cells traced into polygons by GDAL.
    std::vector<std::uint8_t> cells(mask.cells);
    // The dataset uses the copy's memory in place, so `cells` must outlive `raster`.
    char name[160];
    std::snprintf(name, sizeof name, "MEM:::DATAPOINTER=%p,PIXELS=%d,LINES=%d,BANDS=1,DATATYPE=Byte",
                  static_cast<void*>(cells.data()), g.columns, g.rows);
    GDALDatasetH raster = GDALOpen(name, GA_Update);
    GDALDriverH memory = GDALGetDriverByName("Memory");
    GDALDatasetH vectors = memory ? GDALCreate(memory, "outline", 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
    arma::mat ring;
    if (raster && vectors) {
        double transform[6] = {g.left, g.cell_width, 0, g.top, 0, -g.cell_height};
        GDALSetGeoTransform(raster, transform);
        OGRLayerH layer = GDALDatasetCreateLayer(vectors, "outline", nullptr, wkbPolygon, nullptr);
        OGRFieldDefnH field = OGR_Fld_Create("in", OFTInteger);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
        GDALRasterBandH band = GDALGetRasterBand(raster, 1);
        // The band serves as its own mask, so zero cells yield no polygon. By GDAL's default,
        // cells touching at a corner alone go into separate polygons, as in `tidy_channel`.
        if (GDALPolygonize(band, band, layer, 0, nullptr, nullptr, nullptr) == CE_None) {
            double largest = 0;
            OGR_L_ResetReading(layer);
            while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
                OGRGeometryH polygon = OGR_F_GetGeometryRef(f);
                const double area = polygon ? OGR_G_Area(polygon) : 0;
                if (area > largest && OGR_G_GetGeometryCount(polygon) > 0) {
                    largest = area;
                    OGRGeometryH outer = OGR_G_GetGeometryRef(polygon, 0);
                    const int n = OGR_G_GetPointCount(outer);
                    ring.set_size(static_cast<arma::uword>(std::max(n - 1, 0)), 2);
                    // GDAL repeats a ring's first point at its end; the repeat is dropped, so a
                    // single cell's 5 points give 4 rows.
                    for (int i = 0; i + 1 < n; ++i)
                        ring.row(static_cast<arma::uword>(i)) = arma::rowvec{OGR_G_GetX(outer, i), OGR_G_GetY(outer, i)};
                }
                OGR_F_Destroy(f);
            }
        }
    }
    if (vectors)
        GDALClose(vectors);
    if (raster)
        GDALClose(raster);
    return ring;
}
