#include <gtest/gtest.h>

#include "core/view/section_view.h"

TEST(SectionView, BedWaterAndGroundFitTheArea)
{
    const section_view v = section_view::fitting(20, arma::vec{100, 98, 100}, 100, arma::vec{101.5, 99.8});
    EXPECT_EQ(v.low, 97.5);
    EXPECT_EQ(v.high, 102.0);
    // A fifth of the width beyond each bank: stations -4 to 24 across the area.
    EXPECT_EQ(v.pixel_x(-4), 90.0);
    EXPECT_EQ(v.pixel_x(24), 1290.0);
    EXPECT_EQ(v.pixel_x(0), 90.0 + 4.0 / 28 * 1200);
    EXPECT_EQ(section_view::fitting(20, arma::vec{100}, 100, arma::vec(), 0).pixel_x(20), 1290.0);
    EXPECT_EQ(v.pixel_y(102.0), 90.0);
    EXPECT_EQ(v.pixel_y(97.5), 630.0);
    EXPECT_EQ(v.pixel_y(100), 630 - 2.5 / 4.5 * 540);
}

TEST(SectionView, GroundIsTheTerrainNearTheLineByStation)
{
    // The section runs from (0, 0) to (10, 0); points within 1 m of it, between its ends.
    const arma::mat terrain{{5, 0.5, 3}, {2, -1, 1}, {2, 1.5, 9}, {-1, 0, 9}, {11, 0, 9}, {8, 0, 2}};
    const arma::mat ground = ground_along_section(terrain, 0, 0, 10, 0);
    ASSERT_EQ(ground.n_rows, 3u);
    EXPECT_EQ(ground(0, 0), 2.0);
    EXPECT_EQ(ground(0, 1), 1.0);
    EXPECT_EQ(ground(1, 0), 5.0);
    EXPECT_EQ(ground(2, 1), 2.0);
    EXPECT_EQ(ground_along_section(terrain, 3, 3, 3, 3).n_rows, 0u);
}

TEST(SectionView, GroundReachesAFifthOfTheLengthBeyondEachEnd)
{
    // The section from (0, 0) to (10, 0): 2 m beyond each end, at negative stations before
    // the first.
    const arma::mat terrain{{-1.5, 0, 7}, {-2.5, 0, 9}, {5, 0.5, 3}, {11.9, 0, 8}, {12.1, 0, 9}, {-1, 1.5, 9}};
    const arma::mat ground = ground_along_section(terrain, 0, 0, 10, 0, 1.0, section_view::beyond_banks);
    ASSERT_EQ(ground.n_rows, 3u);
    EXPECT_EQ(ground(0, 0), -1.5);
    EXPECT_EQ(ground(0, 1), 7.0);
    EXPECT_EQ(ground(1, 0), 5.0);
    EXPECT_NEAR(ground(2, 0), 11.9, 1e-12);
}
