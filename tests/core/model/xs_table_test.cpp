/*
 * Checks the two tables that site_tarvel derives from bank points. build_xs_table gives one row
 * per pair of points, with the lower bank as water level and the fall to the next section as
 * slope, and mends levels that rise downstream. build_shape_terms then works from the bank
 * positions in such rows and relates each section to the one before it. Expected values are worked
 * out by hand from sections 100 m apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
// Cross-sections across a channel along +x, centres 100 m apart, with the given bank levels.
arma::mat sections_with_levels(std::initializer_list<std::pair<double, double>> levels)
{
    arma::mat points(2 * levels.size(), 3);
    arma::uword k = 0;
    for (const auto& [z1, z2] : levels) {
        points.row(2 * k) = arma::rowvec{100.0 * k, 10, z1};
        points.row(2 * k + 1) = arma::rowvec{100.0 * k, -10, z2};
        ++k;
    }
    return points;
}

arma::mat table_of(const arma::mat& points)
{
    arma::mat table;
    captured_diagnostics([&] { table = site_tarvel().build_xs_table(points); });
    return table;
}
} // namespace

TEST(XsTable, TwoSectionsTakeTheLowerBankAsLevel)
{
    const arma::mat t = table_of(sections_with_levels({{10, 11}, {9, 12}}));
    ASSERT_EQ(t.n_rows, 2u);
    ASSERT_EQ(t.n_cols, 10u);
    EXPECT_EQ(t(0, 7), 0.0);
    EXPECT_DOUBLE_EQ(t(1, 7), 100.0);
    EXPECT_EQ(t(0, 8), 10.0);
    EXPECT_EQ(t(1, 8), 9.0);
    // The fall is (10 - 9) / 100 = 0.01. The first section has no predecessor, so it takes the
    // slope of the second.
    EXPECT_DOUBLE_EQ(t(0, 9), 0.01);
    EXPECT_DOUBLE_EQ(t(1, 9), 0.01);
    EXPECT_EQ(t(1, 6), 3.0); // |z1 - z2|
    EXPECT_EQ(t(1, 3), 100.0);
    EXPECT_EQ(t(1, 4), -10.0);
}

TEST(XsTable, ARisingLevelIsMendedFromItsNeighbours)
{
    const arma::mat t = table_of(sections_with_levels({{10, 11}, {10.5, 11}, {9, 12}}));
    // The raw levels are 10, 10.5 and 9, and the middle one becomes (10 + 9) / 2. The slopes do
    // not follow the mended level: 0.015 is (10.5 - 9) / 100 from the raw levels, and it also
    // replaces the negative slopes of the first two sections.
    EXPECT_DOUBLE_EQ(t(1, 8), 9.5);
    for (arma::uword k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(t(k, 9), 0.015) << k;
    EXPECT_EQ(t(0, 8), 10.0);
    EXPECT_EQ(t(2, 8), 9.0);
}

TEST(XsTable, ALevelRisingAtTheLastSectionFollowsTheMeanSlope)
{
    // Raw levels 10, 9, 9.5: slopes 0.01 (twice, s[0] copies s[1]); the last is flagged.
    const arma::mat t = table_of(sections_with_levels({{10, 11}, {9, 12}, {9.5, 12}}));
    EXPECT_DOUBLE_EQ(t(2, 9), 0.01);
    EXPECT_DOUBLE_EQ(t(2, 8), 9.0 - 0.01 * 100);
}

TEST(XsTable, EqualLevelsGiveZeroSlopes)
{
    const arma::mat t = table_of(sections_with_levels({{10, 11}, {10, 11}, {10, 10}}));
    for (arma::uword k = 0; k < 3; ++k) {
        // A slope of 0 does not count as rising, so nothing is mended and the levels stay as they
        // were.
        EXPECT_EQ(t(k, 9), 0.0) << k;
        EXPECT_EQ(t(k, 8), 10.0) << k;
    }
}

TEST(XsTable, LevelsThatOnlyRiseGiveNoSlope)
{
    const arma::mat t = table_of(sections_with_levels({{9, 11}, {10, 11}, {11, 12}, {12, 13}}));
    for (arma::uword k = 0; k < 4; ++k)
        EXPECT_TRUE(std::isnan(t(k, 9))) << k;
    // No slope is left to average, so the mean is NaN, and so is the last level, which is the
    // previous level minus the mean slope times the distance.
    EXPECT_TRUE(std::isnan(t(3, 8)));
    // Flagged levels between average the first raw level and the last one's raw level.
    EXPECT_DOUBLE_EQ(t(1, 8), (9.0 + 12.0) / 2);
    EXPECT_DOUBLE_EQ(t(2, 8), (9.0 + 12.0) / 2);
}

TEST(XsTable, AnUnpairedLastPointIsIgnored)
{
    arma::mat points = sections_with_levels({{10, 11}, {9, 12}});
    points.insert_rows(4, arma::rowvec{500, 500, 1});
    EXPECT_EQ(table_of(points).n_rows, 2u);
}

TEST(XsTable, WritesOneQuadrantLinePerSection)
{
    const arma::mat points = sections_with_levels({{10, 11}, {9, 12}, {8, 9}});
    const std::string out = captured_diagnostics([&] { site_tarvel().build_xs_table(points); });
    EXPECT_EQ(out, "treti kvadrant\ntreti kvadrant\ntreti kvadrant\n");
}

TEST(XsTable, RefusesFewerThanTwoSectionsOrThreeColumns)
{
    const site_tarvel site;
    // Three points make one pair and an unpaired point, which is one section too few.
    EXPECT_NE(refusal_of([&] { site.build_xs_table(arma::mat(3, 3, arma::fill::ones)); })
                  .find("build_xs_table"),
              std::string::npos);
    EXPECT_NE(refusal_of([&] { site.build_xs_table(arma::mat(4, 2, arma::fill::ones)); })
                  .find("columns"),
              std::string::npos);
}

// ----- shape terms -----

namespace
{
arma::mat table_row(double x1, double y1, double x2, double y2)
{
    arma::mat row(1, 10, arma::fill::zeros);
    row(0, 0) = x1;
    row(0, 1) = y1;
    row(0, 3) = x2;
    row(0, 4) = y2;
    return row;
}
} // namespace

TEST(ShapeTerms, OrientationByBankPositions)
{
    const site_tarvel site;
    const arma::mat t = site.build_shape_terms(
        arma::join_cols(table_row(0, 10, 10, 0), table_row(10, 0, 0, 10)));
    EXPECT_EQ(t(0, 0), 1.0); // theta / theta
    // A row divides its angle by the ratio stored in the row before, not by that row's angle. As
    // the first ratio is 1, the second row keeps its full angle.
    EXPECT_DOUBLE_EQ(t(1, 0), 5 * M_PI / 4); // divided by the stored 1 of row 0
    for (arma::uword c = 1; c < 4; ++c)
        EXPECT_EQ(t(0, c), 1.0);
}

TEST(ShapeTerms, BankTermIsTheRatioOfBankLengths)
{
    const site_tarvel site;
    const arma::mat t = site.build_shape_terms(
        arma::join_cols(table_row(0, 10, 0, -10), table_row(30, 10, 20, -10)));
    // The first banks are 30 m apart and the second banks 20 m, so the last column is 30 / 20 =
    // 1.5.
    EXPECT_DOUBLE_EQ(t(1, 1), 30.0);
    EXPECT_DOUBLE_EQ(t(1, 2), 20.0);
    EXPECT_DOUBLE_EQ(t(1, 3), 1.5);
}

TEST(ShapeTerms, ZeroAnglesGiveNotANumberAndInfinity)
{
    const site_tarvel site;
    // Banks sharing x: theta = 0. First section: 0/0 in every later row too.
    const arma::mat first_zero = site.build_shape_terms(
        arma::join_cols(table_row(0, 10, 0, -10), table_row(0, 10, 10, 0)));
    EXPECT_TRUE(std::isnan(first_zero(0, 0)));
    EXPECT_TRUE(std::isnan(first_zero(1, 0)));

    const arma::mat later_zero = site.build_shape_terms(arma::join_cols(
        table_row(0, 10, 10, 0), table_row(5, 10, 5, 0), table_row(0, 10, 10, 0)));
    // The shared x gives 0 / 1 = 0 in its own row, and the row after it divides by that 0. The
    // damage thus shows one section later than its cause.
    EXPECT_EQ(later_zero(1, 0), 0.0);
    EXPECT_TRUE(std::isinf(later_zero(2, 0)));
}
