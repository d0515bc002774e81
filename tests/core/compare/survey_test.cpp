#include <gtest/gtest.h>

#include "core/compare/survey.h"
#include "support/matrices.h"
#include "support/test_support.h"

TEST(Survey, TheWettedStretchFromCrossingToCrossing)
{
    // Along x, banks at z = 10 and 11; the water level defaults to the lower end, 10.
    const arma::mat line{{0, 0, 10}, {2, 0, 9}, {4, 0, 7}, {6, 0, 8}, {8, 0, 10.5}, {10, 0, 11}};
    const arma::mat section = section_from_survey(line);
    // First crossing at x = 0 (the end point itself), the last between x = 6 and 8:
    // 6 + (8 - 10) / (8 - 10.5) * 2 = 7.6.
    const arma::mat expected{{0, 0}, {2, 1}, {4, 3}, {6, 2}, {7.6, 0}};
    EXPECT_TRUE(arma::approx_equal(section, expected, "absdiff", 1e-12)) << section;
}

TEST(Survey, AGivenLevelAndDistancesAlongABendingLine)
{
    // The line bends: distances are measured point to point in plan.
    const arma::mat line{{0, 0, 12}, {3, 4, 9}, {3, 8, 8}, {6, 12, 12}};
    const arma::mat section = section_from_survey(line, 10.0);
    // Crossing between points 0 and 1 at 2/3 of 5 m; the last between 2 and 3 at half of 5 m.
    const double start = 5.0 * 2 / 3;
    const arma::mat expected{{0, 0}, {5 - start, 1}, {9 - start, 2}, {11.5 - start, 0}};
    EXPECT_TRUE(arma::approx_equal(section, expected, "absdiff", 1e-12)) << section;
}

TEST(Survey, AnIslandKeepsTheOtherChannelOut)
{
    // Two channels split by an island above the water: only the deeper one is the section.
    const arma::mat line{{0, 0, 10}, {1, 0, 9}, {2, 0, 9.5}, {3, 0, 11}, {4, 0, 8}, {5, 0, 7}, {6, 0, 10}};
    const arma::mat section = section_from_survey(line);
    ASSERT_EQ(section.n_rows, 4u);
    EXPECT_NEAR(section(0, 0), 0, 1e-12);
    EXPECT_NEAR(section(1, 0), 4 - (3 + 1.0 / 3), 1e-12); // crossing at 3 + (11 - 10) / (11 - 8)
    EXPECT_NEAR(section(2, 1), 3, 1e-12);
    EXPECT_NEAR(section(3, 0), 6 - (3 + 1.0 / 3), 1e-12);
}

TEST(Survey, LinesWithoutAWettedSectionAreRefused)
{
    const arma::mat dry{{0, 0, 10}, {1, 0, 11}, {2, 0, 12}, {3, 0, 10}};
    EXPECT_NE(refusal_of([&] { section_from_survey(dry); }).find("Fewer than two points"), std::string::npos);
    const arma::mat one_below{{0, 0, 10}, {1, 0, 9}, {2, 0, 10}};
    EXPECT_NE(refusal_of([&] { section_from_survey(one_below); }).find("Fewer than two points"), std::string::npos);
    const arma::mat in_the_water{{0, 0, 8}, {1, 0, 7}, {2, 0, 8}, {3, 0, 12}};
    EXPECT_NE(refusal_of([&] { section_from_survey(in_the_water, 10.0); }).find("must reach the bank"),
              std::string::npos);
    EXPECT_NE(refusal_of([&] { section_from_survey(arma::mat{{0, 1}, {2, 3}}); }).find("x, y and z"),
              std::string::npos);
}
