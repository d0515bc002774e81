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

TEST(PlanView, ASmallTerrainIsDrawnAtOnePixelPerMetre)
{
    const plan_view v = plan_view::of_terrain(corners(1300, 700));
    EXPECT_EQ(v.scale, 1.0);
    EXPECT_EQ(v.screen_x(1000), 20.0); // the corner (min_x, max_y)
    EXPECT_EQ(v.screen_y(2700), 20.0);
    EXPECT_EQ(v.screen_x(2300), 1320.0);
    EXPECT_EQ(v.screen_y(2000), 720.0);
}

TEST(PlanView, TheTighterFitWinsSoTheWholeTerrainShows)
{
    const std::tuple<double, double, double> cases[] = {
        {2600, 500, 0.5}, {2600, 1400, 0.5}, {2600, 800, 0.5}, {1000, 1400, 0.5}, {1300, 1400, 0.5},
    };
    for (const auto& [w, h, scale] : cases)
        EXPECT_DOUBLE_EQ(plan_view::of_terrain(corners(w, h)).scale, scale) << w << " x " << h;
}

TEST(PlanView, NorthIsUpAndPointsBeyondTheTerrainAreNotMirrored)
{
    const plan_view v = plan_view::of_terrain(corners(100, 100));
    EXPECT_EQ(v.screen_y(2110), 10.0); // 10 m north of the terrain: above the top margin
    EXPECT_EQ(v.screen_y(2050), 70.0);
    EXPECT_DOUBLE_EQ(v.terrain_x(v.screen_x(1234.5)), 1234.5);
    EXPECT_DOUBLE_EQ(v.terrain_y(v.screen_y(2033.25)), 2033.25);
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
