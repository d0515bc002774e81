/*
 * Checks how site_tarvel resamples a depth profile, together with interpolate_depth and
 * deepest_point. Each test builds a profile whose rows hold x, y, depth and station, then compares
 * single rows or refusal texts with values worked out by hand. The deepest row splits the result:
 * count / 2 evenly spaced rows go on either side of it, which gives count + 1 rows and needs an
 * even count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
// A profile along +x from (0, 0): stations 0 .. width, depths as given.
arma::mat profile_of(std::initializer_list<double> depths, double width)
{
    // At least two depths are needed, because the spacing divides by n - 1.
    const arma::uword n = depths.size();
    arma::mat p(n, 4);
    arma::uword i = 0;
    for (double d : depths) {
        const double s = width * i / (n - 1);
        p.row(i) = arma::rowvec{s, 0, d, s};
        ++i;
    }
    return p;
}

arma::mat resample(const arma::mat& profile, int count)
{
    arma::mat r;
    captured_diagnostics([&] { r = site_tarvel().resample_cross_section(profile, count); });
    return r;
}
} // namespace

TEST(Resample, DeepestPointTakesTheMiddleRow)
{
    // Deepest at station 2 of 10: the left half is spaced 2/5, the right half 8/5.
    const arma::mat p = profile_of({0, 1, 3, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0}, 10);
    const arma::mat r = resample(p, 10);
    ASSERT_EQ(r.n_rows, 11u);
    EXPECT_EQ(r(5, 2), 3.0);
    EXPECT_EQ(r(5, 3), 2.0);
    EXPECT_NEAR(r(1, 3), 0.4, 1e-12);
    EXPECT_NEAR(r(1, 0), 0.4, 1e-12);
    EXPECT_NEAR(r(1, 2), 0.4, 1e-12); // depth 0 -> 1 over the first metre
    EXPECT_NEAR(r(6, 3), 3.6, 1e-12);
    EXPECT_NEAR(r(6, 2), 2.0 - 0.6, 1e-12); // between stations 3 (2) and 4 (1)
    EXPECT_TRUE(arma::approx_equal(r.row(0), p.row(0), "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(r.row(10), p.row(10), "absdiff", 0));
}

TEST(Resample, SmallCountsKeepOnlyTheKeyRows)
{
    // Depth 5 lies at station 8 * 2 / 4 = 4. With count 2 each half is a single step, from the
    // deepest row to a bank; with count 0 there are no halves, so even the banks drop out.
    const arma::mat p = profile_of({0, 2, 5, 1, 0}, 8);
    const arma::mat two = resample(p, 2);
    ASSERT_EQ(two.n_rows, 3u);
    EXPECT_EQ(two(0, 3), 0.0);
    EXPECT_EQ(two(1, 2), 5.0);
    EXPECT_EQ(two(1, 3), 4.0);
    EXPECT_EQ(two(2, 3), 8.0);

    const arma::mat zero = resample(p, 0);
    ASSERT_EQ(zero.n_rows, 1u);
    EXPECT_EQ(zero(0, 2), 5.0);
    EXPECT_EQ(zero(0, 3), 4.0);
}

TEST(Resample, EqualDepthsPutTheDeepestPointOnTheLastBank)
{
    const arma::mat r = resample(profile_of({1, 1, 1, 1, 1}, 8), 4);
    EXPECT_EQ(r(2, 3), 8.0); // L is the full width
    EXPECT_NEAR(r(1, 3), 4.0, 1e-12);
    EXPECT_NEAR(r(3, 3), 8.0, 1e-12); // R = 0: the right half sits on the last bank
    EXPECT_NEAR(r(3, 0), 8.0, 1e-12);
}

TEST(Resample, DeepestOnTheFirstBankGivesTheFirstDepthOnTheLeft)
{
    // L is 0 here, so the left half collapses onto station 0. The finite check below would catch a
    // division by that zero length.
    const arma::mat r = resample(profile_of({4, 3, 2, 1, 0}, 8), 4);
    EXPECT_EQ(r(1, 3), 0.0);
    EXPECT_EQ(r(1, 2), 4.0);
    EXPECT_TRUE(r.is_finite());
}

TEST(Resample, OddOrNegativeCountsAreRefused)
{
    const site_tarvel site;
    const arma::mat p = profile_of({0, 1, 0}, 2);
    // -2 is even, yet it is refused with the same text as 3.
    for (int count : {3, -2})
        EXPECT_NE(refusal_of([&] { site.resample_cross_section(p, count); }).find("even"),
                  std::string::npos);
    EXPECT_NE(refusal_of([&] { site.resample_cross_section(arma::mat(3, 3), 2); }).find("4 columns"),
              std::string::npos);
}

TEST(InterpolateDepth, QueriesOnRowsAndOutsideTheProfile)
{
    const site_tarvel site;
    const arma::mat p = profile_of({0.5, 2, 3, 1}, 6);
    const auto depth_at = [&](double x) {
        // The query's station is 0 whatever x is, so the answer has to come from its position. Its
        // depth of -1 is a placeholder.
        return site.interpolate_depth(p, arma::mat{{x, 0, -1, 0}})(0, 2);
    };
    EXPECT_NEAR(depth_at(2), 2.0, 1e-12);
    EXPECT_NEAR(depth_at(4), 3.0, 1e-12);
    EXPECT_NEAR(depth_at(3), 2.5, 1e-12);
    EXPECT_NEAR(depth_at(5), 2.0, 1e-12);
    EXPECT_EQ(depth_at(0), 0.5);  // at the first station
    // The distance has no sign, so this reads like x = 1: 0.5 + (2 - 0.5) * 1 / 2 = 1.25.
    EXPECT_NEAR(depth_at(-1), 1.25, 1e-12); // a distance: 1 m from the first row
    EXPECT_EQ(depth_at(7), 1.0);  // past the last station
    EXPECT_EQ(depth_at(20), 1.0);
}

TEST(DeepestPoint, OfEqualDepthsTheLastWins)
{
    const arma::mat p = profile_of({1, 3, 2, 3, 0}, 4);
    EXPECT_EQ(site_tarvel().deepest_point(p)(0, 3), 3.0);
}
