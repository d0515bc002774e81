#include <gtest/gtest.h>

#include "core/view/plan_view.h"
#include "support/test_support.h"

namespace
{
arma::mat corners(double width, double height)
{
    return arma::mat{{1000, 2000, 5}, {1000 + width, 2000 + height, 6}};
}
} // namespace

TEST(PlanView, TheTerrainFillsTheWindowInsideItsMargin)
{
    const plan_view v = plan_view::of_terrain(corners(1280, 680));
    EXPECT_EQ(v.scale, 1.0);
    EXPECT_EQ(v.screen_x(1000), 20.0); // the corner (min_x, max_y)
    EXPECT_EQ(v.screen_y(2680), 20.0);
    EXPECT_EQ(v.screen_x(2280), 1300.0);
    EXPECT_EQ(v.screen_y(2000), 700.0);
}

TEST(PlanView, ASmallTerrainIsEnlargedAndCentred)
{
    // 100 x 50 m: 12.8 pixels a metre fill the width; the height is centred.
    const plan_view v = plan_view::of_terrain(corners(100, 50));
    EXPECT_DOUBLE_EQ(v.scale, 12.8);
    EXPECT_DOUBLE_EQ(v.screen_x(1000), 20.0);
    EXPECT_DOUBLE_EQ(v.screen_x(1100), 1300.0);
    EXPECT_DOUBLE_EQ(v.screen_y(2050), 40.0);
    EXPECT_DOUBLE_EQ(v.screen_y(2000), 680.0);
    // A single point has no extent to fit: one pixel a metre, in the middle.
    const plan_view one = plan_view::of_terrain(arma::mat{{5, 6, 7}});
    EXPECT_EQ(one.scale, 1.0);
    EXPECT_DOUBLE_EQ(one.screen_x(5), 660.0);
    EXPECT_DOUBLE_EQ(one.screen_y(6), 360.0);
}

TEST(PlanView, TheTighterFitWinsSoTheWholeTerrainShows)
{
    const std::pair<double, double> cases[] = {{2600, 500}, {2600, 1400}, {2600, 800}, {1000, 1400}, {1300, 1400}, {10, 1}};
    for (const auto& [w, h] : cases)
        EXPECT_DOUBLE_EQ(plan_view::of_terrain(corners(w, h)).scale, std::min(1280 / w, 680 / h)) << w << " x " << h;
}

TEST(PlanView, NorthIsUpAndPointsBeyondTheTerrainAreNotMirrored)
{
    const plan_view v = plan_view::of_terrain(corners(100, 100));
    EXPECT_LT(v.screen_y(2110), v.screen_y(2100)); // 10 m north of the terrain: above it
    EXPECT_LT(v.screen_y(2100), v.screen_y(2050));
    EXPECT_DOUBLE_EQ(v.terrain_x(v.screen_x(1234.5)), 1234.5);
    EXPECT_DOUBLE_EQ(v.terrain_y(v.screen_y(2033.25)), 2033.25);
}

TEST(PlanView, ZoomKeepsThePointUnderTheCursorAndPanMovesByThePixels)
{
    plan_view v = plan_view::of_terrain(corners(1280, 680));
    const double x = v.terrain_x(300.5), y = v.terrain_y(200.25);
    v.zoom_at(300.5, 200.25, 2.5);
    EXPECT_DOUBLE_EQ(v.scale, 2.5);
    EXPECT_NEAR(v.screen_x(x), 300.5, 1e-9);
    EXPECT_NEAR(v.screen_y(y), 200.25, 1e-9);
    const double before_x = v.screen_x(1500), before_y = v.screen_y(2100);
    v.pan(-40, 15);
    EXPECT_NEAR(v.screen_x(1500), before_x - 40, 1e-9);
    EXPECT_NEAR(v.screen_y(2100), before_y + 15, 1e-9);
    v.zoom_at(0, 0, 0); // not a zoom
    EXPECT_DOUBLE_EQ(v.scale, 2.5);
}

TEST(PlanView, AnEmptyTerrainCannotBePlotted)
{
    EXPECT_EQ(refusal_of([] { plan_view::of_terrain(arma::mat()); }),
              "The terrain holds no points; load a terrain first.");
    EXPECT_NE(refusal_of([] { plan_view::of_terrain(arma::mat(3, 1)); }).find("x and y are needed"),
              std::string::npos);
}

TEST(PlanView, PixelsTruncateTowardZero)
{
    EXPECT_EQ(to_pixel(20.9), 20);
    EXPECT_EQ(to_pixel(-0.5), 0);
    EXPECT_EQ(to_pixel(1e300), 100000000);
}
