#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include <armadillo>

#include "core/dem/terrain_cells.h"

namespace
{
// The cells' sums as one plain loop over the points makes them, in their order.
std::vector<std::array<double, 2>> plain_sums(const arma::mat& points, const raster_geometry& grid)
{
    std::vector<std::array<double, 2>> sums(static_cast<std::size_t>(grid.rows) * grid.columns, {0, 0});
    for (arma::uword i = 0; i < points.n_rows; ++i) {
        const double x = points(i, 0), y = points(i, 1), z = points(i, 2);
        if (!std::isfinite(x) || !std::isfinite(z))
            continue;
        const cell_span r = span_of((grid.top - y) / grid.cell_height);
        const cell_span c = span_of((x - grid.left) / grid.cell_width);
        if (!(std::fabs(r.first) < 1e9 && std::fabs(c.first) < 1e9))
            continue; // no cell this far out
        const double w = (r.on_edge ? 0.5 : 1.0) * (c.on_edge ? 0.5 : 1.0);
        for (double rr = r.first; rr <= r.first + r.on_edge; ++rr)
            for (double cc = c.first; cc <= c.first + c.on_edge; ++cc)
                if (rr >= 0 && rr < grid.rows && cc >= 0 && cc < grid.columns) {
                    auto& s = sums[static_cast<std::size_t>(rr) * grid.columns + static_cast<std::size_t>(cc)];
                    s[0] += w * z;
                    s[1] += w;
                }
    }
    return sums;
}

// A cloud whose sums depend on the order of their terms: elevations of all 53 bits, many
// points to a cell, a third of them on edges and corners, some without an elevation or a
// finite coordinate, some beyond the grid, some on its edges' lines far out.
arma::mat awkward_cloud(const raster_geometry& grid, arma::uword n)
{
    arma::arma_rng::set_seed(11);
    arma::mat p(n, 3);
    const double width = grid.columns * grid.cell_width, height = grid.rows * grid.cell_height;
    for (arma::uword i = 0; i < n; ++i) {
        double x = grid.left - 1 + arma::randu() * (width + 2);
        double y = grid.top + 1 - arma::randu() * (height + 2);
        const double kind = arma::randu();
        if (kind < 0.2)
            x = grid.left + std::round((x - grid.left) / grid.cell_width) * grid.cell_width;
        if (kind > 0.15 && kind < 0.3)
            y = grid.top - std::round((grid.top - y) / grid.cell_height) * grid.cell_height;
        p.row(i) = arma::rowvec{x, y, 100 + 1e3 * arma::randu() + 1e-9 * arma::randu()};
        if (i % 97 == 0)
            p(i, 2) = NAN;
        if (i % 89 == 0)
            p(i, i % 2) = i % 3 ? NAN : INFINITY;
        if (i % 83 == 0) // far out on an edge: a step of one cell does not move there
            p(i, 1) = i % 2 ? 1e300 : -INFINITY;
    }
    return p;
}
} // namespace

TEST(TerrainSums, EveryCellAddsItsPointsInTheirOrderWhateverTheThreadsAndBatches)
{
    raster_geometry grid;
    grid.left = 1000.25;
    grid.top = 5000.75;
    grid.cell_width = grid.cell_height = 0.5;
    grid.columns = 37;
    grid.rows = 23;
    const arma::mat points = awkward_cloud(grid, 60'000);
    const auto expected = plain_sums(points, grid);
    // threads, points a batch, the cells' counts in 32 bits up to: one batch, many small ones
    // on more threads than rows in a band, and counts that must go to 64 bits on the way
    const std::uint64_t narrow = 0xFFFFFFFFu;
    for (const auto& [threads, batch, limit] : {std::tuple{1u, 60'000u, narrow}, {3u, 1'000u, narrow},
                                                {7u, 333u, narrow}, {15u, 60'000u, narrow},
                                                {3u, 1'000u, std::uint64_t{20'000}}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, batches of " << batch << ", 32-bit counts up to "
                                        << limit);
        terrain_sums sums(grid, threads, batch, false, limit);
        for (arma::uword first = 0; first < points.n_rows; first += batch) {
            const arma::uword size = std::min<arma::uword>(batch, points.n_rows - first);
            sums.add_batch([&](unsigned t, terrain_sums& into) {
                for (arma::uword i = first + size * t / threads; i < first + size * (t + 1) / threads; ++i)
                    into.add(t, points(i, 0), points(i, 1), points(i, 2));
            });
        }
        std::size_t differ = 0;
        for (int r = 0; r < grid.rows; ++r)
            for (int c = 0; c < grid.columns; ++c)
                differ += sums.sum_of(r, c) != expected[static_cast<std::size_t>(r) * grid.columns + c];
        EXPECT_EQ(differ, 0u);
        std::vector<float> cells;
        EXPECT_FALSE(sums.means(cells, -9999)) << "every cell has points";
    }
}

TEST(TerrainSums, CellsWithoutPointsHoldNoDataAndAreTold)
{
    raster_geometry grid;
    grid.columns = 3;
    grid.rows = 2;
    grid.top = 2;
    terrain_sums sums(grid, 2, 10);
    sums.add_batch([](unsigned t, terrain_sums& into) {
        if (t == 0)
            into.add(t, 0.5, 1.5, 10); // row 0, column 0
        else
            into.add(t, 2.0, 0.5, 20); // on the edge of columns 1 and 2 in row 1
    });
    std::vector<float> cells;
    EXPECT_TRUE(sums.means(cells, -9999));
    EXPECT_EQ(cells, (std::vector<float>{10, -9999, -9999, -9999, 20, 20}));
    EXPECT_EQ(sums.sum_of(1, 1), (std::array<double, 2>{10, 0.5}));
}

TEST(TerrainSums, ACoordinateNearTheGridFallsWhereTheLibrarysRoundingPutsIt)
{
    // Whole numbers of cells, and just within and just beyond a ten-millionth of them, halves
    // and the double below a half, on both sides of the grid's edge.
    for (const double whole : {-1.0, 0.0, 1.0, 7.0, 2999.0})
        for (const double off : {0.0, 0.99e-7, -0.99e-7, 1.01e-7, -1.01e-7, 0.5, -0.5, 0.49999999999999994, 0.25}) {
            const double f = whole + off;
            const cell_span expected = span_of(f), found = span_of_near(f);
            EXPECT_EQ(found.first, expected.first) << f;
            EXPECT_EQ(found.on_edge, expected.on_edge) << f;
        }
}
