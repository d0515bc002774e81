/*
 * Checks model_section, which spaces points between two banks, gives them a Kumaraswamy-shaped
 * depth and then scales all depths by 1 + step or 1 - step until the discharge crosses Q. A NaN
 * for Q leaves the bare shape, so tests can compare it with the closed formula or with the scaled
 * result. The depth_iteration_report tells how the scaling ended: its passes, the bound, an
 * overflow or a shape without depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
const double nan_q = std::numeric_limits<double>::quiet_NaN(); // no iteration

// A cross-section row from (0, 0) to (10, 0) with the given slope.
arma::mat section_row(double slope, double x2 = 10)
{
    // Columns 0 and 1 hold the first bank's x and y, 3 and 4 the second's, and 9 the slope. The
    // zeros left elsewhere put both banks on the x axis.
    arma::mat row(1, 10, arma::fill::zeros);
    row(0, 3) = x2;
    row(0, 9) = slope;
    return row;
}

const arma::mat equal_banks{{1.0, 1.0, 1.0, 1.0}};            // p_uhly, bank 1, bank 2, p_brehy
const arma::mat defaults{{1.0654, -0.08152, 0.11097, 1.47}};

arma::mat model(unsigned points, const arma::mat& terms, const arma::mat& section, double Q,
                const arma::mat& eq, double step = 0.01, depth_iteration_report* report = nullptr)
{
    arma::mat profile;
    captured_diagnostics([&] {
        profile = site_tarvel().model_section(points, terms, section, Q, 0.03, eq, step, report);
    });
    return profile;
}
} // namespace

TEST(SectionModel, PointsAreEvenlySpacedBetweenTheBanks)
{
    const arma::mat p = model(6, equal_banks, section_row(0.001), nan_q, defaults);
    ASSERT_EQ(p.n_rows, 6u);
    ASSERT_EQ(p.n_cols, 4u);
    for (arma::uword i = 0; i < 6; ++i) {
        EXPECT_NEAR(p(i, 3), 2.0 * i, 1e-12);
        EXPECT_NEAR(p(i, 0), 2.0 * i, 1e-12);
        EXPECT_NEAR(p(i, 1), 0.0, 1e-12);
    }
}

TEST(SectionModel, ShapeIsTheKumaraswamyDensity)
{
    // x = intercept + a p_brehy + b p_uhly; alpha = ST, beta = x ST.
    const arma::mat flat = model(5, equal_banks, section_row(0.001), nan_q, arma::mat{{1, 0, 0, 1}});
    for (arma::uword i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(flat(i, 2), 1.0);

    const arma::mat linear = model(5, equal_banks, section_row(0.001), nan_q, arma::mat{{2, 0, 0, 1}});
    for (arma::uword i = 0; i < 5; ++i)
        EXPECT_NEAR(linear(i, 2), 2.0 * (1.0 - i / 4.0), 1e-12);

    // A longer second bank exchanges alpha and beta: the shape leans the other way.
    const arma::mat mirrored = model(5, arma::mat{{1, 1, 2, 0.5}}, section_row(0.001), nan_q,
                                     arma::mat{{2, 0, 0, 1}});
    for (arma::uword i = 0; i < 5; ++i)
        EXPECT_NEAR(mirrored(i, 2), 2.0 * (i / 4.0), 1e-12);

    // x = 1.0654 - 0.08152 + 0.11097 = 1.09485, so alpha = 1.47 and beta is about 1.609. Both
    // exceed 1, which makes the density 0 at either bank.
    const arma::mat usual = model(20, equal_banks, section_row(0.001), nan_q, defaults);
    EXPECT_EQ(usual(0, 2), 0.0);
    EXPECT_EQ(usual(19, 2), 0.0);
}

TEST(SectionModel, ALastStationPastTheWidthByRoundingStillIterates)
{
    // From (0, 10) to (2, -10) with 20 points, 19 * (W / 19) exceeds W in the last bit.
    arma::mat section(1, 10, arma::fill::zeros);
    section(0, 1) = 10;
    section(0, 3) = 2;
    section(0, 4) = -10;
    section(0, 9) = 0.002;
    const double width = std::sqrt(404.0);
    // Guards the premise: without the excess the test would prove nothing. Past u = 1 the density
    // raises a negative number to the power beta - 1, about 0.609, which is NaN and would leave
    // the discharge without a comparison to iterate on.
    ASSERT_GT(19 * (width / 19), width);
    depth_iteration_report report;
    const arma::mat p = model(20, equal_banks, section, 100.0, defaults, 0.01, &report);
    EXPECT_GT(report.passes, 0u);
    EXPECT_EQ(p(19, 2), 0.0);
    EXPECT_GT(p(10, 2), 1.5);
}

TEST(SectionModel, IterationEndsOneScalingAfterCrossingQ)
{
    const site_tarvel site;
    const arma::mat shape = model(20, equal_banks, section_row(0.002), nan_q, defaults);
    const double first = site.discharge(shape.col(3), shape.col(2), 0.03, 0.002);
    const double step = 0.01;
    for (const double Q : {first * 40, first / 40}) {
        const double factor = Q > first ? 1 + step : 1 - step;
        depth_iteration_report report;
        const arma::mat p = model(20, equal_banks, section_row(0.002), Q, defaults, step, &report);
        const auto q_after = [&](int undo) {
            // Dividing by the factor once or twice recovers the depths of one or two passes
            // earlier, so the stopping point can be checked without a trace of the loop.
            return site.discharge(p.col(3), p.col(2) / std::pow(factor, undo), 0.03, 0.002);
        };
        // One scaling back the discharge had crossed Q; two scalings back it had not.
        if (Q > first) {
            EXPECT_GE(q_after(1), Q);
            EXPECT_LT(q_after(2), Q);
        } else {
            EXPECT_LE(q_after(1), Q);
            EXPECT_GT(q_after(2), Q);
        }
        // The tolerance is relative, since repeated multiplication and std::pow round differently.
        EXPECT_NEAR(p(10, 2), shape(10, 2) * std::pow(factor, report.passes), 1e-9 * p(10, 2));
        EXPECT_FALSE(report.stopped_at_bound);
    }
}

TEST(SectionModel, ZeroSlopeGrowsTheDepthsUntilTheyOverflowToZero)
{
    depth_iteration_report report;
    const arma::mat p = model(20, equal_banks, section_row(0.0), 25.0, defaults, 0.01, &report);
    EXPECT_TRUE(arma::all(p.col(2) == 0.0));
    EXPECT_FALSE(report.stopped_at_bound);
    // With slope 0 the discharge stays 0 however deep the water gets, so the depths grow by 1.01 a
    // pass up to the largest double, about 1.8e308. That takes ln(1.8e308) / ln(1.01), roughly
    // 71300 passes, for depths near 1.
    EXPECT_GT(report.passes, 70000u);
    EXPECT_TRUE(report.overflowed);
}

TEST(SectionModel, AShapeWithoutDepthStopsAtOnce)
{
    // ST = 1e6 makes every value of the density underflow to 0.
    depth_iteration_report report;
    const arma::mat p = model(20, equal_banks, section_row(0.002), 25.0, arma::mat{{1, 0, 0, 1e6}},
                              0.01, &report);
    EXPECT_TRUE(report.all_depths_zero);
    // Scaling a zero gives zero, so no number of passes could bring the discharge nearer to Q.
    EXPECT_EQ(report.passes, 0u);
    EXPECT_TRUE(arma::all(p.col(2) == 0.0));
}

TEST(SectionModel, TheIterationIsBounded)
{
    depth_iteration_report report;
    model(6, equal_banks, section_row(0.002), 1e12, defaults, 1e-9, &report);
    EXPECT_TRUE(report.stopped_at_bound);
    EXPECT_EQ(report.passes, site_tarvel::max_depth_passes);
}

TEST(SectionModel, InfiniteEndDepthsBecomeZeroWithoutIteration)
{
    // alpha < 1: the density is infinite at u = 0, the first discharge is NaN.
    depth_iteration_report report;
    const arma::mat shape = model(6, equal_banks, section_row(0.002), nan_q, arma::mat{{1, 0, 0, 0.5}});
    const arma::mat p = model(6, equal_banks, section_row(0.002), 25.0, arma::mat{{1, 0, 0, 0.5}},
                              0.01, &report);
    // Comparisons with NaN are false, so no scaling starts. The infinite end is then set to 0
    // while the inner depths keep their unscaled shape.
    EXPECT_EQ(report.passes, 0u);
    EXPECT_EQ(p(0, 2), 0.0);
    EXPECT_EQ(p(3, 2), shape(3, 2));
}

TEST(SectionModel, RefusesWhatItCannotModel)
{
    const site_tarvel site;
    // NaN needs its own case, because a test such as step <= 0 is false for it.
    for (const double step : {0.0, -0.01, nan_q})
        EXPECT_NE(refusal_of([&] { site.model_section(20, equal_banks, section_row(0.002), 25, 0.03, defaults, step); })
                      .find("step"),
                  std::string::npos);
    EXPECT_NE(refusal_of([&] { site.model_section(1, equal_banks, section_row(0.002), 25, 0.03, defaults, 0.01); })
                  .find("at least 2 points"),
              std::string::npos);
    EXPECT_NE(refusal_of([&] { site.model_section(20, arma::mat(1, 3), section_row(0.002), 25, 0.03, defaults, 0.01); })
                  .find("shape terms"),
              std::string::npos);
}
