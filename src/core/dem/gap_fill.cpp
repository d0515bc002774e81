/*
 * Fills a raster's empty cells from nearby cells with data. The neighbour offsets are worked out
 * and sorted by distance once, then every empty cell walks that same list and stops using a cone
 * after its first hit. Threads claim whole rows from a shared counter, read an untouched copy of
 * the cells and write into the raster itself, so the result does not depend on which thread takes
 * which row.
 */
#include "core/dem/gap_fill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/dem/terrain_cells.h"
#include "core/parallel.h"

namespace
{
struct offset
{
    int dx, dy; // columns to the east, rows to the south
    double weight;
    // Also the index into the `taken` flags of the cell being filled.
    int cone; // 0 east, 1 north, 2 west, 3 south
};

// The cells within `distance`, nearest first, each in the cone its direction falls in
// (a diagonal in the cone clockwise of it: north-east is east's, so that each cone is
// half-open).
std::vector<offset> offsets_within(double distance)
{
    std::vector<offset> found;
    const int reach = static_cast<int>(std::floor(distance));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            // Squared distance in cells; an offset of 3 columns and 4 rows gives 25, so a weight
            // of 1/5.
            const double d2 = double(dx) * dx + double(dy) * dy;
            if (d2 == 0 || d2 > distance * distance)
                continue;
            const int north = -dy; // rows grow southwards
            int cone;
            if (dx > 0 && north > -dx && north <= dx)
                cone = 0;
            else if (north > 0 && dx < north && dx >= -north)
                cone = 1;
            else if (dx < 0 && north < -dx && north >= dx)
                cone = 2;
            else
                cone = 3;
            found.push_back({dx, dy, 1 / std::sqrt(d2), cone});
        }
    // Nearest first is what lets the filling take the first hit in each cone; equal distances keep
    // the scan's order, northern rows first, then western columns.
    std::stable_sort(found.begin(), found.end(), [](const offset& a, const offset& b) { return a.weight > b.weight; });
    return found;
}
} // namespace

void fill_gaps_within(dem_raster& dem, double distance, const step_progress& steps)
{
    const int rows = dem.grid.rows, columns = dem.grid.columns;
    const std::vector<offset> around = offsets_within(distance);
    const std::vector<float> source = dem.cells;
    const float no_data = dem.no_data;
    const unsigned threads = cell_threads(static_cast<double>(rows) * columns / 8);
    std::atomic<int> next_row{0}, rows_done{0};
    std::atomic<bool> stop{false};
    in_parallel(threads, [&](std::size_t t) {
        for (int r; !stop && (r = next_row++) < rows;) {
            const float* before = source.data(); // only cells that had data are sources
            for (int c = 0; c < columns; ++c) {
                if (source[static_cast<std::size_t>(r) * columns + c] != no_data)
                    continue;
                bool taken[4] = {false, false, false, false};
                double sum = 0, weights = 0;
                for (const offset& o : around) {
                    const int rr = r + o.dy, cc = c + o.dx;
                    if (taken[o.cone] || rr < 0 || rr >= rows || cc < 0 || cc >= columns)
                        continue;
                    const float v = before[static_cast<std::size_t>(rr) * columns + cc];
                    if (v == no_data)
                        continue;
                    taken[o.cone] = true;
                    sum += o.weight * v;
                    weights += o.weight;
                }
                // With 10 one cell east and 16 two cells north this gives (10 + 8) / 1.5 = 12;
                // with no cone hit the cell stays no_data.
                if (weights > 0)
                    dem.cells[static_cast<std::size_t>(r) * columns + c] = static_cast<float>(sum / weights);
            }
            const int done = ++rows_done;
            // Only thread 0 reports; the others see `stop` before claiming their next row.
            if (t == 0 && !steps.may_go_on(static_cast<double>(done) / rows))
                stop = true;
        }
    });
    // On cancelling, rows already done stay filled in `dem`.
    if (stop || steps.cancelled())
        throw job_cancelled();
}
