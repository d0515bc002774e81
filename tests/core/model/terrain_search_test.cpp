/*
 * Holds the grid search for the lowest terrain point to the results of a plain scan over all
 * points. Both the one-call grid and a terrain_index kept across radii must return identical
 * matrices or refuse with the same text. The terrain is built to provoke differences: ties, points
 * exactly at the radius, values that are not finite, and an extent that overflows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/model/terrain_search.h"
#include "support/matrices.h"
#include "support/test_support.h"

namespace
{
// A terrain with what trips a search up: points on a whole-metre lattice (so distances equal
// to the radius occur), duplicates, elevations that are not numbers, -0 and +0, far outliers
// and coordinates that are not numbers.
arma::mat awkward_terrain()
{
    // The fixed seed makes the terrain the same on every run, so a mismatch can be reproduced.
    arma::arma_rng::set_seed(7);
    arma::mat t(30000, 3);
    for (arma::uword i = 0; i < t.n_rows; ++i) {
        const bool lattice = i % 3 == 0;
        const double x = lattice ? std::floor(arma::randu() * 300) : arma::randu() * 300;
        const double y = lattice ? std::floor(arma::randu() * 200) : arma::randu() * 200;
        t.row(i) = arma::rowvec{712000 + x, 1043000 + y, 240 + std::floor(arma::randu() * 40) / 4};
    }
    t.rows(100, 199) = t.rows(0, 99); // duplicates
    for (arma::uword i = 200; i < 300; ++i)
        t(i, 2) = arma::datum::nan;
    // -0.0 and 0.0 compare equal, so at one shared position only the order of visiting decides
    // which is returned. Other elevations start at 240, so these two are the lowest wherever they
    // are in reach.
    t(300, 2) = -0.0;
    t(301, 2) = 0.0;
    t(301, 0) = t(300, 0);
    t(301, 1) = t(300, 1);
    t(302, 0) = 9e9; // far away
    t(303, 1) = arma::datum::nan;
    t(304, 0) = arma::datum::inf;
    return t;
}


} // namespace

TEST(TerrainSearch, TheGridFindsWhatTheScanFinds)
{
    const arma::mat terrain = awkward_terrain();
    const terrain_index kept(terrain); // one grid for every radius
    arma::arma_rng::set_seed(11);
    arma::mat points(400, 2);
    for (arma::uword i = 0; i < points.n_rows; ++i) {
        const bool on_lattice = i % 2 == 0;
        points(i, 0) = 712000 + (on_lattice ? std::floor(arma::randu() * 300) : arma::randu() * 300);
        points(i, 1) = 1043000 + (on_lattice ? std::floor(arma::randu() * 200) : arma::randu() * 200);
    }
    points.row(0) = terrain(300, arma::span(0, 1)); // the signed zeros
    int compared = 0;
    for (const double radius : {0.5, 1.0, 2.0, 3.7, 25.0, 1e6}) {
        // Query the points one by one: at small radii some have nothing near.
        for (arma::uword i = 0; i < points.n_rows; ++i) {
            // A refusal ends the whole call, so one bare spot would hide the other 399 points. The
            // terrain has about 30000 / (300 * 200) = 0.5 points per square metre, and a circle of
            // radius 0.5 holds about 0.4 of them.
            const arma::mat one = points.row(i);
            std::string grid_error, kept_error, scan_error;
            arma::mat by_grid, by_kept, by_scan;
            try {
                by_grid = lowest_points_by_grid(one, terrain, radius);
            } catch (const QuendalError& e) {
                grid_error = e.what();
            }
            try {
                by_kept = kept.lowest_points(one, radius);
            } catch (const QuendalError& e) {
                kept_error = e.what();
            }
            try {
                by_scan = lowest_points_by_scan(one, terrain, radius);
            } catch (const QuendalError& e) {
                scan_error = e.what();
            }
            EXPECT_EQ(grid_error, scan_error);
            EXPECT_EQ(kept_error, scan_error);
            EXPECT_TRUE(identical(by_grid, by_scan)) << "radius " << radius << ", point " << i;
            EXPECT_TRUE(identical(by_kept, by_scan)) << "kept grid, radius " << radius << ", point " << i;
            // An empty error text means the search succeeded. Only those queries count, so the
            // total below shows that more than 1500 of the 2400 compared real results and not just
            // equal refusals.
            compared += grid_error.empty();
        }
    }
    EXPECT_GT(compared, 1500);
}

TEST(TerrainSearch, BothFailAlikeWhereNothingIsNear)
{
    const arma::mat terrain = awkward_terrain();
    // With radius 30 the first point has terrain around it and the second has none, so the refusal
    // concerns bank point 2. The other radii admit no point at all. Both points belong to
    // cross-section 1.
    const arma::mat points{{712010.5, 1043010.5}, {600000, 1043010}};
    for (const double radius : {0.0, -1.0, 30.0, std::nan("")}) {
        const std::string grid = refusal_of([&] { lowest_points_by_grid(points, terrain, radius); });
        EXPECT_EQ(grid, refusal_of([&] { lowest_points_by_scan(points, terrain, radius); }));
        EXPECT_NE(grid.find("cross-section 1"), std::string::npos);
    }
}

TEST(TerrainSearch, ElevationsThatAreNotNumbersAreNoTerrain)
{
    // The NaN lies exactly on the first query, yet the 7 half a metre away must win. Around (10,
    // 0) there is only a NaN, which counts as nothing near.
    const arma::mat terrain{{0, 0, arma::datum::nan}, {0.5, 0, 7}, {10, 0, arma::datum::nan}};
    EXPECT_EQ(lowest_points_by_grid(arma::mat{{0, 0}}, terrain, 1)(0, 2), 7.0);
    EXPECT_EQ(lowest_points_by_scan(arma::mat{{0, 0}}, terrain, 1)(0, 2), 7.0);
    EXPECT_NE(refusal_of([&] { lowest_points_by_grid(arma::mat{{10, 0}}, terrain, 1); })
                  .find("No terrain point lies within 1 m of cross-section 1, bank point 1"),
              std::string::npos);
}

TEST(TerrainSearch, ATerrainWiderThanTheLargestDoubleIsSearchedAsTheScanDoes)
{
    // The x extent overflows to infinity; no grid can cover it, and none is indexed.
    const arma::mat terrain{{1e308, 0, 1}, {-1e308, 0, 2}, {0, 0, 3}, {0.5, 0.5, 0.5}};
    const arma::mat points{{0, 0}, {1e308, 0}};
    EXPECT_TRUE(identical(lowest_points_by_grid(points, terrain, 1), lowest_points_by_scan(points, terrain, 1)));
    EXPECT_TRUE(identical(terrain_index(terrain).lowest_points(points, 1), lowest_points_by_scan(points, terrain, 1)));
    EXPECT_EQ(lowest_points_by_grid(points, terrain, 1)(0, 2), 0.5);
}
