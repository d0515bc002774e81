#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/model/plausibility.h"
#include "core/model/run.h"
#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
run_result run(const arma::mat& xs, const run_settings& settings, double Q = 25, double n = 0.03)
{
    run_result r;
    captured_diagnostics([&] { r = run_model(xs, Q, n, settings); });
    return r;
}

run_settings of_type(site_kind site_type)
{
    run_settings s;
    s.site_type = site_type;
    return s;
}
} // namespace

TEST(Run, SiteRowsForEachTypeWithTheDefaults)
{
    struct Case
    {
        arma::mat xs;
        site_kind site_type;
        arma::uword rows;
    };
    constexpr site_kind type1 = site_kind::profiles_straight_fill;
    constexpr site_kind type2 = site_kind::resampled_straight_fill;
    constexpr site_kind type3 = site_kind::resampled_curved_fill;
    // The counts follow from 20 points per section and 20 fill rows per gap. Type 1 gives 20 * (20
    // + 2) = 440. Type 2 keeps 20-point fill rows but has 21-point sections: 20 * 20 + 2 * 21 =
    // 442. Type 3 uses 21 points in both: 21 * (20 + 2) = 462. Three sections have two gaps, so
    // type 3 gives 21 * (40 + 3) = 903.
    const Case cases[] = {
        {two_sections(), type1, 440},   {two_sections(), type2, 442},   {two_sections(), type3, 462},
        {three_sections(), type1, 860}, {three_sections(), type2, 863}, {three_sections(), type3, 903},
    };
    for (const Case& c : cases) {
        const run_result r = run(c.xs, of_type(c.site_type));
        EXPECT_EQ(r.site_points.n_rows, c.rows) << "type " << site_type_number(c.site_type);
        EXPECT_EQ(r.site_points.n_cols, 3u);
        EXPECT_TRUE(r.site_points.is_finite());
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(Run, TheSiteIsTheFillThenEverySection)
{
    const run_result r = run(three_sections(), of_type(site_kind::resampled_straight_fill));
    ASSERT_EQ(r.xs_resampled.n_slices, 3u);
    const arma::mat last = r.xs_resampled.slice(2);
    // A resampled section has 20 + 1 rows, so the last 21 site rows must be the third section.
    // Only x, y and z of the slice reach the site.
    const arma::mat tail = r.site_points.rows(r.site_points.n_rows - 21, r.site_points.n_rows - 1);
    EXPECT_TRUE(arma::approx_equal(tail, last.cols(0, 2), "absdiff", 0));
    // Bed elevations: the water level minus the depth; the banks sit at the water level.
    EXPECT_DOUBLE_EQ(last(0, 2), r.xs_table(2, 8));
    // Row 10 is the middle row of 21, where resampling puts the deepest point.
    EXPECT_LT(last(10, 2), r.xs_table(2, 8) - 0.1);
}

TEST(Run, LogEndsWithTheSiteTypeAndTheClosingLine)
{
    EXPECT_EQ(run(two_sections(), run_settings()).log, "SITE: type 3\nThe site was build\n");
    EXPECT_EQ(run(two_sections(), of_type(site_kind::profiles_straight_fill)).log, "SITE: type 1\nThe site was build\n");
}

TEST(Run, AnOddPointCountIsMadeEven)
{
    run_settings s;
    s.n_points_in_xs = 21;
    const run_result r = run(two_sections(), s);
    // The evened count is what the result reports. The profiles use it as it is, and resampling
    // adds the middle row: 20 + 1 = 21.
    EXPECT_EQ(r.n_points_in_xs, 20);
    EXPECT_EQ(r.xs_profiles.n_rows, 20u);
    EXPECT_EQ(r.xs_resampled.n_rows, 21u);
}

TEST(Run, NoFillBetweenSectionsLeavesOnlyTheSections)
{
    run_settings s;
    // Only the three resampled sections remain: 3 * 21 = 63.
    s.n_points_between_xs = 0;
    EXPECT_EQ(run(three_sections(), s).site_points.n_rows, 63u);
}

TEST(Run, RefusesInputsItCannotWorkWith)
{
    struct Case
    {
        arma::mat xs;
        double Q, n;
        int points, between;
        double step;
        const char* message;
    };
    const arma::mat xs = two_sections();
    // Each case spoils one input and leaves the others valid, so the message shows which check
    // refused it. The texts are compared whole, including the offending value as it was passed in.
    const Case cases[] = {
        {arma::mat(), 25, 0.03, 20, 20, 0.01, "Define XS!!"},
        {xs, 0, 0.03, 20, 20, 0.01, "Q or n is not available!!"},
        {xs, 25, 0, 20, 20, 0.01, "Q or n is not available!!"},
        {xs.cols(0, 1), 25, 0.03, 20, 20, 0.01, "The cross-section points have 2 columns; x, y and z are needed."},
        {xs.rows(0, 2), 25, 0.03, 20, 20, 0.01, "At least two cross-sections (four points) are needed; there are 3 cross-section points."},
        {xs, 25, 0.03, 1, 20, 0.01, "A cross-section needs at least 2 points; the number of points in a cross-section is 1."},
        {xs, 25, 0.03, 20, -1, 0.01, "The number of points between cross-sections cannot be negative; it is -1."},
        {xs, 25, 0.03, 20, 20, 0, "The depth iteration step must be greater than 0; it is 0."},
        {xs, 25, 0.03, 20, 20, -0.5, "The depth iteration step must be greater than 0; it is -0.5."},
    };
    for (const Case& c : cases) {
        run_settings s;
        s.n_points_in_xs = c.points;
        s.n_points_between_xs = c.between;
        s.depth_step = c.step;
        EXPECT_EQ(refusal_of([&] { run_model(c.xs, c.Q, c.n, s); }), c.message);
    }
}

// A cross-section that carries no flow has no bed to stand behind: the RUN fails, naming it
// and the cause, and no site is built.
TEST(Run, SectionsWithoutDepthFailTheRunByNumberAndCause)
{
    // The level falls to the second cross-section, then stays: the third's slope is 0, and
    // its depths overflow and end as 0.
    arma::mat xs = three_sections();
    xs(4, 2) = xs(5, 2) = 100.2;
    const std::string failure = refusal_of([&] { run(xs, of_type(site_kind::profiles_straight_fill)); });
    EXPECT_EQ(failure, "Cross-section 3: every modelled depth is 0 (its water-surface slope is 0), so it carries no "
                       "flow; the site was not built.");
}

TEST(Run, RefusesReachesItCannotModel)
{
    arma::mat rising = three_sections(); // as if listed from downstream to upstream
    rising.col(2) = arma::flipud(rising.col(2));
    arma::mat level = three_sections();
    level.col(2).fill(100.0);
    arma::mat no_width = three_sections();
    no_width.row(3) = no_width.row(2);
    arma::mat not_finite = three_sections();
    // Row 5 is the second bank point of cross-section 3, which is how the message has to name it.
    not_finite(5, 1) = arma::datum::inf;
    const std::pair<arma::mat, const char*> cases[] = {
        {rising, "No water level falls from one cross-section to the next, so no water-surface slope "
                 "is positive and the channel carries no flow. Are the cross-sections listed from "
                 "upstream to downstream?"},
        {level, "No water level falls from one cross-section to the next"},
        {no_width, "The cross-section 2 has no width: its bank points coincide."},
        {not_finite, "The cross-section 3 has a coordinate that is not a finite number (bank point 2)."},
    };
    for (const auto& [xs, message] : cases) {
        // The init capture is needed because a lambda cannot capture a structured binding by
        // default before C++20.
        const std::string refusal = refusal_of([&, &xs = xs] { run_model(xs, 25, 0.03, run_settings()); });
        // rfind with position 0 can match only at the start, so this is a prefix test; the second
        // case therefore gives just the opening sentence.
        EXPECT_EQ(refusal.rfind(message, 0), 0u) << refusal;
    }
}

TEST(Run, ASiteWithValuesThatAreNotFiniteIsNeverHandedBack)
{
    // Cross-sections 2e-300 m wide: their shapes are not finite numbers, and no depth is left.
    const arma::mat xs{{0, 1e-300, 101}, {0, -1e-300, 100.5}, {100, 1e-300, 100.6}, {100, -1e-300, 100.2}};
    const std::string refusal = refusal_of([&] { run_model(xs, 25, 0.03, run_settings()); });
    EXPECT_EQ(refusal, "Cross-section 1: every modelled depth is 0 (the shaping parameters give it no depth), so it "
                       "carries no flow; the site was not built.");
}

// The map's bend term is not a number for banks that share their x (the river's term is).
TEST(Run, SharedBankXInTheFirstSectionIsReportedAsShapeTerms)
{
    arma::mat xs = two_sections();
    xs(1, 0) = xs(0, 0); // the first section's banks share their x
    run_settings map_term;
    map_term.bend = bend_term::map;
    const std::string refusal = refusal_of([&] { run(xs, map_term); });
    EXPECT_EQ(refusal.rfind("Cross-section 1: its shape terms are not numbers (the bank points of cross-section 1 "
                            "share their x)", 0), 0u) << refusal;
}

TEST(Run, SharedBankXIsReportedForTheCrossSectionThatHasIt)
{
    arma::mat xs = three_sections();
    xs(3, 0) = xs(2, 0); // the second section's banks share their x
    run_settings map_term;
    map_term.bend = bend_term::map;
    const std::string refusal = refusal_of([&] { run(xs, map_term); });
    EXPECT_EQ(refusal.rfind("Cross-section 3: its shape terms are not numbers (the bank points of cross-section 2 "
                            "share their x)", 0), 0u) << refusal;
}

// Shaping parameters that leave a shape undefined are refused naming the section and the
// parameter; values outside their calibrated ranges are built, with a warning saying so.
TEST(Run, ShapesThatDoNotExistAreRefusedAndUncalibratedOnesWarned)
{
    const struct
    {
        arma::mat params;
        const char* refusal; // empty: built
        const char* warning;
    } cases[] = {
        {{{1.0654, -0.08152, 0.11097, -1}}, "The shaping parameter ST is -1; it must be greater than 0", ""},
        {{{-1, -0.08152, 0.11097, 1.47}}, "Cross-section 1: the shaping equation gives x = ", ""},
        {{{1.3, -0.08152, 0.11097, 1.47}}, "",
         "Warning: the shaping parameter intercept = 1.3 lies outside the range it was calibrated in (1.00896 to 1.19303)."},
        {{{1.0654, -0.08152, 0.11097, 1.47}}, "", ""},
    };
    for (const auto& c : cases) {
        run_settings s;
        s.params = c.params;
        if (*c.refusal) {
            const std::string refusal = refusal_of([&] { run(two_sections(), s); });
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
            continue;
        }
        const run_result r = run(two_sections(), s);
        const bool warned = std::find(r.warnings.begin(), r.warnings.end(), c.warning) != r.warnings.end();
        EXPECT_EQ(warned, *c.warning != 0) << c.params;
    }
}

// A bed deeper than it is wide is refused, naming the section and both figures, unless asked for.
TEST(Run, ImplausibleBedsAreRefusedUnlessAllowed)
{
    run_result r;
    const std::string refusal = refusal_of([&] { run_model(two_sections(), 5000, 0.03, run_settings()); });
    EXPECT_NE(refusal.find("Cross-section 1: its modelled depth of "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(" m is more than its width of "), std::string::npos) << refusal;
    captured_diagnostics([&] { r = run_model(two_sections(), 5000, 0.03, run_settings(), true); });
    EXPECT_GT(r.site_points.n_rows, 0u);
    EXPECT_NE(r.log.find("Warning: Cross-section 1: its modelled depth"), std::string::npos);
}

// The share of a profile's area within a tenth of its width: a spike has most of it, a
// channel little.
TEST(Run, ASpikeHoldsMostOfItsAreaInATenthOfItsWidth)
{
    arma::mat spike(41, 4, arma::fill::zeros), bowl(41, 4, arma::fill::zeros);
    for (arma::uword i = 0; i < 41; ++i) {
        const double u = i / 40.0;
        spike(i, 3) = bowl(i, 3) = 20 * u;
        spike(i, 2) = std::max(0.0, 1 - std::fabs(u - 0.5) * 40); // 1 m wide at its base
        bowl(i, 2) = 4 * u * (1 - u);
    }
    EXPECT_GT(largest_tenth_share(spike), 0.99);
    EXPECT_NEAR(largest_tenth_share(bowl), 0.149, 0.002); // 1.5 (1 - 1/300) / 10 of a parabola's area at its middle
    arma::cube one(41, 4, 1);
    one.slice(0) = spike;
    const std::vector<std::string> lines = implausible_sections(one);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Cross-section 1: 100 % of its area lies in a tenth of its width of 20.00 m (depth 1.00 m): a "
                        "spike, not a channel.");
}
