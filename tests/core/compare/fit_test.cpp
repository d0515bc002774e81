#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/compare/comparison.h"
#include "core/compare/fit.h"
#include "core/io/point_files.h"
#include "core/model/kumaraswamy.h"
#include "core/model/settings.h"
#include "support/test_support.h"

namespace
{
// A section of `points` evenly spaced points whose depths follow the model shape for alpha
// and beta, scaled by `depth`.
arma::mat model_section(double alpha, double beta, int points, double width = 20, double depth = 2)
{
    arma::mat section(static_cast<arma::uword>(points), 2);
    for (int i = 0; i < points; ++i) {
        const double u = i / (points - 1.0);
        section(static_cast<arma::uword>(i), 0) = width * u;
        // For alpha = beta = 2 and depth 2 the middle, u = 0.5, gets 2 * 2 * 2 * 0.5 * 0.75 = 3.
        // With both above 1 the two ends get 0; at exactly 1 an end keeps a depth, since pow(0, 0)
        // is 1.
        section(static_cast<arma::uword>(i), 1) =
            depth * alpha * beta * std::pow(u, alpha - 1) * std::pow(1 - std::pow(u, alpha), beta - 1);
    }
    return section;
}

// The smallest total error on a dense grid of alpha and beta over the fit's bounds, with a
// second, finer grid round the best point.
double dense_scan(const std::vector<arma::mat>& sections)
{
    double best = INFINITY, best_a = 1, best_b = 1;
    constexpr int steps = 250;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            // The exponents run from 0 to 1, so a and b run from 1 to max_shape in equal ratios,
            // which puts more grid points near 1.
            const double a = std::pow(max_shape, i / (steps - 1.0)), b = std::pow(max_shape, j / (steps - 1.0));
            const double e = total_error(sections, a, b);
            if (e < best) {
                best = e;
                best_a = a;
                best_b = b;
            }
        }
    const double step = std::pow(max_shape, 1.0 / (steps - 1.0));
    for (int i = -50; i <= 50; ++i)
        for (int j = -50; j <= 50; ++j) {
            // step is the ratio between neighbours on the coarse grid, so i / 25.0 from -2 to 2
            // covers two coarse steps either way in 25ths; the clamp keeps the trial inside the
            // bounds.
            const double a = std::clamp(best_a * std::pow(step, i / 25.0), 1.0, max_shape);
            const double b = std::clamp(best_b * std::pow(step, j / 25.0), 1.0, max_shape);
            best = std::min(best, total_error(sections, a, b));
        }
    return best;
}

void expect_at_least_as_good_as_the_scan(const std::vector<arma::mat>& sections, const fit_result& fit)
{
    const double scanned = dense_scan(sections);
    // The added 1e-12 matters when the scanned error is close to 0, where a relative margin is
    // worth nothing.
    EXPECT_LE(fit.total, scanned * 1.001 + 1e-12) << "the dense scan found " << scanned;
}
} // namespace

TEST(Fit, FindsTheShapeASectionWasMadeFrom)
{
    const struct
    {
        double alpha, beta;
    } shapes[] = {{1.47, 1.6}, {2.2, 3.1}, {1.2, 5.0}, {4.0, 1.3}};
    for (const auto& shape : shapes) {
        const fit_result fit = fit_parameters({model_section(shape.alpha, shape.beta, 25)}, defaults::params());
        // beta is this sum times alpha. For alpha 1.47 and beta 1.6 it must come to about 1.0884,
        // and as a and b stay, only the first parameter can take up the change.
        const double x = fit.params(0) + fit.params(1) + fit.params(2);
        EXPECT_NEAR(fit.params(3), shape.alpha, 1e-4) << shape.alpha << " " << shape.beta;
        EXPECT_NEAR(x * fit.params(3), shape.beta, 1e-4) << shape.alpha << " " << shape.beta;
        EXPECT_LT(fit.total, 1e-10);
        EXPECT_EQ(fit.params(1), defaults::a); // a and b are kept as typed
        EXPECT_EQ(fit.params(2), defaults::b);
    }
}

TEST(Fit, ABestFitAgainstABoundIsFound)
{
    // A box-shaped channel: flat bed, walls at the banks. The uniform shape (alpha = beta = 1)
    // is the nearest the bounds allow.
    arma::mat box(21, 2);
    for (arma::uword i = 0; i < 21; ++i) {
        box(i, 0) = double(i);
        box(i, 1) = i == 0 || i == 20 ? 0.0 : 3.0;
    }
    const fit_result fit = fit_parameters({box}, defaults::params());
    const double beta = (fit.params(0) + fit.params(1) + fit.params(2)) * fit.params(3);
    EXPECT_TRUE(std::fabs(fit.params(3) - 1) < 1e-6 || std::fabs(beta - 1) < 1e-6) << fit.params;
    expect_at_least_as_good_as_the_scan({box}, fit);
}

TEST(Fit, SeveralSectionsAreFittedTogether)
{
    const std::vector<arma::mat> sections = {model_section(1.5, 2.0, 15), model_section(2.5, 1.8, 31, 40, 5),
                                             load_matrix(QUENDAL_EXAMPLES "/measured_xs.txt")};
    const fit_result fit = fit_parameters(sections, defaults::params());
    ASSERT_EQ(fit.errors.size(), 3u);
    EXPECT_DOUBLE_EQ(fit.errors[0] + fit.errors[1] + fit.errors[2], fit.total);
    // One parameter set serves all three, so each error must be what compare_section gives for
    // that section with the shared parameters.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(fit.errors[k], compare_section(sections[k], fit.params).error, 1e-12);
    expect_at_least_as_good_as_the_scan(sections, fit);
}

TEST(Fit, NeverWorseThanTheDefaultsAndAsGoodAsADenseScan)
{
    arma::arma_rng::set_seed(5);
    std::vector<arma::mat> sections{load_matrix(QUENDAL_EXAMPLES "/measured_xs.txt")};
    for (int k = 0; k < 4; ++k) { // rough surveyed shapes
        arma::mat s = model_section(1 + 3 * arma::randu(), 1 + 3 * arma::randu(), 12 + 5 * k);
        // Multiplies each depth by its own factor between 0.7 and 1.3; the fixed seed above makes
        // the same shapes come up on each run.
        s.col(1) %= 0.7 + 0.6 * arma::randu<arma::vec>(s.n_rows);
        sections.push_back(s);
    }
    for (const arma::mat& section : sections) {
        const fit_result fit = fit_parameters({section}, defaults::params());
        EXPECT_LE(fit.total, compare_section(section, defaults::params()).error);
        expect_at_least_as_good_as_the_scan({section}, fit);
    }
}

// A long section is scanned thinned, then polished on every point: it still finds the shape.
TEST(Fit, ALongSectionIsFittedOnEveryPoint)
{
    const fit_result fit = fit_parameters({model_section(2.5, 6, 20001)}, defaults::params());
    EXPECT_NEAR(fit.params(3), 2.5, 1e-4);
    EXPECT_NEAR(fit.params(0) + fit.params(1) + fit.params(2), 6 / 2.5, 1e-4);
    EXPECT_LT(fit.total, 1e-8);
}

// a and b of 1e16 cancel in intercept + a + b; the fit's errors come from the shape itself.
TEST(Fit, LargeParametersDoNotCancelTheShape)
{
    const arma::mat measured = load_matrix(QUENDAL_EXAMPLES "/measured_xs.txt");
    const fit_result usual = fit_parameters({measured}, defaults::params());
    // In doubles 1.0 + 1e16 rounds to 1e16, so adding the three in order gives 0 instead of 1.
    const fit_result large = fit_parameters({measured}, arma::mat{{1.0, 1e16, -1e16, 1.47}});
    EXPECT_NEAR(large.total, usual.total, 1e-9);
    EXPECT_NEAR(large.params(3), usual.params(3), 1e-6);
}

TEST(Fit, RefusesWhatItCannotFit)
{
    EXPECT_NE(refusal_of([] { fit_parameters({arma::mat{{0, 0}, {3, 1}, {2, 2}, {4, 0}}}, defaults::params()); })
                  .find("distances must grow across the section"),
              std::string::npos);
    EXPECT_NE(refusal_of([] { fit_parameters({arma::mat{{0, 0}, {1, -1}, {2, -2}, {4, 0}}}, defaults::params()); })
                  .find("cannot be negative"),
              std::string::npos);
    EXPECT_EQ(refusal_of([] { fit_parameters({}, defaults::params()); }),
              "The fit needs at least one measured cross-section.");
    // The message carries the section's number, counted from 1, before the text that
    // compare_section gives for the same section.
    EXPECT_EQ(refusal_of([] { fit_parameters({model_section(2, 2, 9), arma::mat{{0, 1}}}, defaults::params()); }),
              "Measured cross-section 2: The measured cross-section has a single point; at least two are needed.");
}

// Sections of one skewed channel shape, half of them deep on their first bank and half on
// their second: fitted with the shape mirrored to each section's own deep side, the shape is
// found again, and it predicts a section it did not see better than the fit without mirroring.
TEST(Fit, MirroringEachSectionToItsDeepSideFindsTheSkewedShape)
{
    const double alpha = 1.6, beta = 3.2; // x = 2: the deepest point at 30 % of the width
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.03);
    std::uniform_real_distribution<double> width_of(15, 40);
    const auto section = [&](bool mirrored) {
        const double width = width_of(rng);
        arma::mat s(31, 2);
        for (arma::uword i = 0; i < s.n_rows; ++i) {
            const double u = i / 30.0;
            s(i, 0) = u * width;
            s(i, 1) = std::max(0.0, kumaraswamy_density(mirrored ? 1 - u : u, alpha, beta) * (1 + noise(rng)));
        }
        return s;
    };
    std::vector<arma::mat> sections;
    std::vector<int> sides;
    for (int k = 0; k < 10; ++k) {
        sections.push_back(section(k % 2 == 1));
        sides.push_back(measured_deep_half(sections.back()));
        EXPECT_EQ(sides.back(), k % 2 == 1 ? 2 : 1);
    }
    const arma::mat start{{1.0, 0.0, 0.0, 1.5}};
    const fit_result mirrored = fit_parameters(sections, start, sides);
    EXPECT_NEAR(mirrored.params(3), alpha, 0.05 * alpha);
    EXPECT_NEAR(mirrored.params(0), beta / alpha, 0.05 * beta / alpha);
    const fit_result plain = fit_parameters(sections, start);
    EXPECT_LT(mirrored.total, plain.total / 4);

    const arma::mat unseen = section(true);
    const double with_mirroring = compare_section(unseen, mirrored.params, measured_deep_half(unseen)).error;
    const double without = compare_section(unseen, plain.params).error;
    EXPECT_LT(with_mirroring, without / 2) << with_mirroring << " against " << without;
}
