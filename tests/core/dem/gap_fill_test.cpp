#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include <gdal.h>
#include <gdal_alg.h>

#include "core/dem/gap_fill.h"
#include "core/dem/terrain_cells.h"
#include "core/io/point_files.h"

namespace
{
// The cells GDAL's fill makes of `dem`'s, searching `distance` cells, without smoothing.
std::vector<float> gdal_filled(const dem_raster& dem, double distance)
{
    GDALAllRegister();
    const int columns = dem.grid.columns, rows = dem.grid.rows;
    std::vector<float> cells = dem.cells;
    GDALDatasetH d = GDALCreate(GDALGetDriverByName("MEM"), "", columns, rows, 1, GDT_Float32, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(d, 1);
    GDALSetRasterNoDataValue(band, dem.no_data);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0), CE_None);
    EXPECT_EQ(GDALFillNodata(band, nullptr, distance, 0, 0, nullptr, nullptr, nullptr), CE_None);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0), CE_None);
    GDALClose(d);
    return cells;
}

dem_raster mean_cells_of(const arma::mat& points, const raster_geometry& grid)
{
    dem_raster dem;
    dem.grid = grid;
    terrain_sums sums(grid, 1, static_cast<double>(points.n_rows));
    sums.add_batch([&](unsigned t, terrain_sums& into) {
        for (arma::uword i = 0; i < points.n_rows; ++i)
            into.add(t, points(i, 0), points(i, 1), points(i, 2));
    });
    sums.means(dem.cells, dem.no_data);
    return dem;
}

// A random cloud over 300 x 200 m, a gentle slope with a bump: cells of 1 m without a point
// where the cloud is thin (in patches), some of them farther than the search from any.
arma::mat random_cloud()
{
    arma::arma_rng::set_seed(3);
    arma::mat p(30'000, 3);
    for (arma::uword i = 0; i < p.n_rows; ++i) {
        const double x = 300 * arma::randu(), y = 200 * arma::randu();
        p.row(i) = arma::rowvec{x, y, 100 + 0.02 * x + 3 * std::exp(-std::pow((x - 150) / 40, 2)) + 0.3 * arma::randu()};
    }
    return p;
}

struct fill_case
{
    const char* name;
    arma::mat points;
    double cell;
};
} // namespace

TEST(GapFill, TheNearestCellOfEachQuarterWeighedByTheInverseOfItsDistance)
{
    // Sources around the gap at row 2, column 2 of a 5 x 5 grid: (row, column, value).
    struct hand_case
    {
        const char* name;
        std::vector<std::array<double, 3>> sources;
        double expected;
    };
    const hand_case cases[] = {
        {"east at 1, west at 2", {{2, 3, 0}, {2, 0, 1}}, 1.0 / 3},
        {"east at 1, south-east at 1.41", {{2, 3, 0}, {3, 3, 1}}, (1 / std::sqrt(2.0)) / (1 + 1 / std::sqrt(2.0))},
        {"east at 1 hides north-east, of the same quarter", {{2, 3, 0}, {1, 3, 1}}, 0},
        {"east at 1 hides east at 2", {{2, 3, 0}, {2, 4, 1}}, 0},
        {"north and west at 1", {{1, 2, 10}, {2, 1, 100}}, 55},
        {"only beyond the distance (2.24): no value", {{3, 4, 5}}, -9999},
    };
    for (const hand_case& c : cases) {
        SCOPED_TRACE(c.name);
        dem_raster dem;
        dem.grid.rows = dem.grid.columns = 5;
        dem.cells.assign(25, dem.no_data);
        for (const auto& [row, column, value] : c.sources)
            dem.at(static_cast<int>(row), static_cast<int>(column)) = static_cast<float>(value);
        fill_gaps_within(dem, 2);
        EXPECT_FLOAT_EQ(dem.at(2, 2), static_cast<float>(c.expected));
    }
}

// GDAL's fill passes values on along rows and columns: of two cells in one quarter it may take
// the farther, and a cell west of a gap is passed over when one lies north. So the values
// differ (by up to 0.2 m here); the cells filled are the same, and each value lies within
// the range of the cells with data within the distance.
TEST(GapFill, FillsTheCellsGdalFillsWithinTheRangeAroundThem)
{
    const fill_case cases[] = {
        {"the example valley at 0.7 m", load_matrix(QUENDAL_EXAMPLES "/valley_dmt.xyz"), 0.7},
        {"a random cloud at 1 m", random_cloud(), 1.0},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.name);
        dem_raster dem = mean_cells_of(c.points, grid_over(c.points, c.cell, "cell", cell_alignment::edge));
        const std::vector<float> expected = gdal_filled(dem, 2);
        std::size_t gaps = 0;
        for (const float v : dem.cells)
            gaps += v == dem.no_data;
        ASSERT_GT(gaps, 100u);
        const dem_raster before = dem;
        fill_gaps_within(dem, 2);
        std::size_t filled_differently = 0, values_differ = 0, outside_range = 0;
        double largest = 0;
        const int columns = dem.grid.columns;
        for (int r = 0; r < dem.grid.rows; ++r)
            for (int col = 0; col < columns; ++col) {
                const std::size_t k = static_cast<std::size_t>(r) * columns + col;
                if ((dem.cells[k] == dem.no_data) != (expected[k] == dem.no_data)) {
                    ++filled_differently;
                    continue;
                }
                if (before.cells[k] != dem.no_data || dem.cells[k] == dem.no_data)
                    continue;
                float low = INFINITY, high = -INFINITY;
                for (int rr = std::max(0, r - 2); rr <= std::min(dem.grid.rows - 1, r + 2); ++rr)
                    for (int cc = std::max(0, col - 2); cc <= std::min(columns - 1, col + 2); ++cc)
                        if (const float v = before.at(rr, cc); v != dem.no_data) {
                            low = std::min(low, v);
                            high = std::max(high, v);
                        }
                outside_range += !(dem.cells[k] >= low && dem.cells[k] <= high);
                const double d = std::fabs(double(dem.cells[k]) - expected[k]);
                largest = std::max(largest, d);
                values_differ += d > 1e-4;
            }
        std::printf("%s: %zu gaps, %zu filled differently, %zu of GDAL's values differ by more than 1e-4 m, at most "
                    "by %.3f m\n",
                    c.name, gaps, filled_differently, values_differ, largest);
        EXPECT_EQ(filled_differently, 0u);
        EXPECT_EQ(outside_range, 0u);
    }
}
