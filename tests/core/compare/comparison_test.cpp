/*
 * Checks compare_section, which sets a measured cross-section against the model shape for given
 * parameters. The first tests pin the numbers for a small example and for sections that have the
 * model's shape; the later ones check that extra columns are ignored and that unusable sections
 * are refused with an exact message.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/compare/comparison.h"
#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
const arma::mat defaults{{1.0654, -0.08152, 0.11097, 1.47}};
const arma::mat five_points{{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}};
} // namespace

TEST(Comparison, TheFivePointExample)
{
    const comparison_result r = compare_section(five_points, defaults);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%f", r.error);
    // The error is the sum of squared depth differences: with the rounded depths below, 0.29² +
    // 0.52² + 0.23² is about 0.407. Those modelled depths add up to 4, as the measured ones do.
    EXPECT_STREQ(shown, "0.406752");
    const arma::vec positions{0, 0.25, 0.5, 0.75, 1};
    EXPECT_TRUE(arma::approx_equal(r.measured.col(0), positions, "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(r.modelled.col(0), positions, "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(r.measured.col(1), arma::vec{0, 1, 2, 1, 0}, "absdiff", 1e-15));
    EXPECT_NEAR(r.modelled(1, 1), 1.29, 0.01);
    EXPECT_NEAR(r.modelled(2, 1), 1.48, 0.01);
    EXPECT_NEAR(r.modelled(3, 1), 1.23, 0.01);
    EXPECT_EQ(r.modelled(0, 1), 0.0);
    EXPECT_EQ(r.modelled(4, 1), 0.0);
}

TEST(Comparison, ASectionShapedLikeTheModelHasNoError)
{
    const arma::mat three{{0, 0}, {5, 3.5}, {10, 0}};
    // With both ends at 0 the middle depth alone carries the area, so a model of equal area must
    // meet it.
    EXPECT_NEAR(compare_section(three, defaults).error, 0.0, 1e-24);

    arma::mat shaped(9, 2, arma::fill::zeros);
    shaped.col(0) = arma::regspace(0, 8);
    const arma::mat unit = site_tarvel().model_profile(shaped, defaults);
    // Stretches the width by 2.5 and the depth by 7; the comparison must be blind to both scales.
    shaped.col(0) = arma::regspace(0, 8) * 2.5;
    shaped.col(1) = unit.col(1) * 7;
    EXPECT_NEAR(compare_section(shaped, defaults).error, 0.0, 1e-20);
}

TEST(Comparison, ExtraColumnsChangeNothing)
{
    arma::mat wide = arma::join_rows(five_points, arma::mat(5, 3, arma::fill::randu));
    EXPECT_EQ(compare_section(wide, defaults).error, compare_section(five_points, defaults).error);
}

TEST(Comparison, UnusableSectionsAreNamed)
{
    struct Case
    {
        arma::mat section;
        const char* message;
    };
    // The messages are compared whole, so a change of wording in the code has to be made here too.
    const Case cases[] = {
        {arma::mat(), "The measured cross-section has no points."},
        {arma::mat(2, 1, arma::fill::ones), "The measured cross-section has one column; it needs the distance across the section and the depth."},
        {arma::mat{{0, 1}}, "The measured cross-section has a single point; at least two are needed."},
        {arma::mat{{0, 1}, {0, 2}}, "The last point of the measured cross-section lies at distance 0, so the section has no width."},
        {arma::mat{{0, 0}, {1, 0}, {2, 0}}, "The measured cross-section encloses no area (all its depths are 0)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal_of([&] { compare_section(c.section, defaults); }), c.message);
}
