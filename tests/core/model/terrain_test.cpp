#include <gtest/gtest.h>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
// A 5 x 5 terrain at 1 m spacing with z = 10 x + y, plus a fourth column that is ignored.
arma::mat small_terrain()
{
    arma::mat t(25, 4);
    arma::uword r = 0;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            t.row(r++) = arma::rowvec{double(x), double(y), 10.0 * x + y, -1.0};
    return t;
}
} // namespace

TEST(LowestTerrainPoints, TakesTheLowestWithinTheRadius)
{
    const site_tarvel site;
    const arma::mat points{{2, 2}, {2.1, 2}, {4, 4}, {0, 0}};
    const arma::mat r = site.lowest_terrain_points(points, small_terrain(), 1.5);
    ASSERT_EQ(r.n_rows, 4u);
    ASSERT_EQ(r.n_cols, 3u);
    EXPECT_EQ(r(0, 2), 11.0); // (1, 1) is sqrt(2) away
    EXPECT_EQ(r(1, 2), 11.0); // shares its nearest points with the first
    EXPECT_EQ(r(2, 2), 33.0);
    EXPECT_EQ(r(3, 2), 0.0);
    EXPECT_EQ(r(1, 0), 2.1);
}

TEST(LowestTerrainPoints, APointExactlyAtTheRadiusIsNotCollected)
{
    const site_tarvel site;
    // From (2, 2) with radius 1 only (2, 2) itself is strictly inside.
    EXPECT_EQ(site.lowest_terrain_points(arma::mat{{2, 2}}, small_terrain(), 1.0)(0, 2), 22.0);
}

TEST(LowestTerrainPoints, NoTerrainWithinTheRadiusNamesThePoint)
{
    const site_tarvel site;
    const arma::mat points{{2, 2}, {2, 2}, {2, 2}, {40, 50.5}};
    EXPECT_EQ(refusal_of([&] { site.lowest_terrain_points(points, small_terrain(), 3); }),
              "No terrain point lies within 3 m of cross-section 2, bank point 2 (x = 40, y = 50.5). "
              "Enlarge the lowest point search radius or click on the terrain.");
    EXPECT_NE(refusal_of([&] { site.lowest_terrain_points(arma::mat{{2, 2}}, small_terrain(), 0); })
                  .find("cross-section 1, bank point 1"),
              std::string::npos);
}

TEST(LowestTerrainPoints, NoPointsGiveAnEmptyResult)
{
    EXPECT_EQ(site_tarvel().lowest_terrain_points(arma::mat(0, 2), small_terrain(), 1).n_rows, 0u);
}
