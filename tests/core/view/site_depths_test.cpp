#include <gtest/gtest.h>

#include <cmath>

#include "core/view/site_depths.h"

TEST(SiteDepths, BelowTheLevelOfTheNearestCrossSection)
{
    // Two cross-sections across x = 0 and x = 100, levels 10 and 9.
    arma::mat table(2, 10, arma::fill::zeros);
    table.row(0).cols(0, 4) = arma::rowvec{0, 10, 0, 0, -10};
    table.row(1).cols(0, 4) = arma::rowvec{100, 10, 0, 100, -10};
    table(0, 8) = 10;
    table(1, 8) = 9;
    const arma::mat site{{5, 2, 8.5}, {90, -3, 7}, {30, 0, arma::datum::nan}};
    const arma::vec depth = depths_below_water(site, table);
    EXPECT_DOUBLE_EQ(depth(0), 1.5);
    EXPECT_DOUBLE_EQ(depth(1), 2);
    EXPECT_TRUE(std::isnan(depth(2)));
    EXPECT_TRUE(std::isnan(depths_below_water(site, arma::mat())(0)));
}
