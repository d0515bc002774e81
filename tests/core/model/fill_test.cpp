#include <gtest/gtest.h>

#include <cmath>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
arma::mat fill_straight(const arma::mat& a, const arma::mat& b, double count)
{
    arma::mat f;
    captured_diagnostics([&] { f = site_tarvel().interpolate_between_sections(a, b, count); });
    return f;
}

arma::mat fill_curved(const arma::mat& a, const arma::mat& b, unsigned count)
{
    arma::mat f;
    captured_diagnostics([&] { f = site_tarvel().curve_between_sections(a, b, count); });
    return f;
}

// A cross-section of `n` rows across x = `at`, from y = `from` to y = `to`, at elevation z.
arma::mat across_x(double at, double from, double to, arma::uword n, double z)
{
    arma::mat s(n, 4);
    for (arma::uword i = 0; i < n; ++i) {
        const double y = from + (to - from) * i / (n - 1);
        s.row(i) = arma::rowvec{at, y, z, std::fabs(y - from)};
    }
    return s;
}
} // namespace

TEST(StraightFill, CountZeroGivesNothing)
{
    EXPECT_EQ(fill_straight(across_x(0, 0, 10, 5, 1), across_x(10, 0, 10, 5, 2), 0).n_rows, 0u);
}

TEST(StraightFill, OnePointSitsMidwayAtTheMeanElevation)
{
    const arma::mat f = fill_straight(arma::mat{{0, 0, 10}}, arma::mat{{4, 2, 12}}, 1);
    ASSERT_EQ(f.n_rows, 1u);
    EXPECT_NEAR(f(0, 0), 2, 1e-12);
    EXPECT_NEAR(f(0, 1), 1, 1e-12);
    EXPECT_NEAR(f(0, 2), 11, 1e-12);
}

TEST(StraightFill, SegmentsComeRowByRow)
{
    const arma::mat f = fill_straight(across_x(0, 0, 20, 21, 5), across_x(21, 0, 20, 21, 5), 20);
    ASSERT_EQ(f.n_rows, 420u);
    ASSERT_EQ(f.n_cols, 3u);
    for (arma::uword k = 0; k < 21; ++k)
        for (arma::uword i = 0; i < 20; ++i) {
            EXPECT_NEAR(f(k * 20 + i, 0), i + 1.0, 1e-9);
            EXPECT_NEAR(f(k * 20 + i, 1), double(k), 1e-9);
            EXPECT_NEAR(f(k * 20 + i, 2), 5.0, 1e-12); // equal end elevations stay level
        }
}

TEST(StraightFill, CoincidingEndsStayPutWithZSteppingEvenly)
{
    arma::mat seg;
    captured_diagnostics([&] { seg = site_tarvel().interpolate_segment(arma::mat{{3, 4, 0}}, arma::mat{{3, 4, 3}}, 2); });
    ASSERT_EQ(seg.n_rows, 4u);
    for (arma::uword i = 0; i < 4; ++i) {
        EXPECT_EQ(seg(i, 0), 3.0);
        EXPECT_EQ(seg(i, 1), 4.0);
        EXPECT_NEAR(seg(i, 2), double(i), 1e-12);
    }
}

TEST(StraightFill, RefusesALaterSectionWithFewerRows)
{
    const site_tarvel site;
    EXPECT_NE(refusal_of([&] { site.interpolate_between_sections(across_x(0, 0, 10, 5, 1), across_x(5, 0, 10, 4, 1), 3); })
                  .find("later cross-section"),
              std::string::npos);
}

TEST(CurvedFill, ParallelSectionsGiveTheSmoothStep)
{
    // Sections across x: dm = 0, so both end slopes are 0.
    const arma::mat a = across_x(0, 0, 10, 3, 100);
    const arma::mat b = across_x(10, 4, 14, 3, 99);
    const arma::mat f = fill_curved(a, b, 4);
    ASSERT_EQ(f.n_rows, 12u);
    ASSERT_EQ(f.n_cols, 4u);
    for (arma::uword k = 0; k < 3; ++k)
        for (arma::uword j = 1; j <= 4; ++j) {
            const arma::uword row = k * 4 + j - 1;
            const double t = j / 5.0;
            EXPECT_NEAR(f(row, 0), 2.0 * j, 1e-9);
            EXPECT_NEAR(f(row, 1), a(k, 1) + 4 * (3 * t * t - 2 * t * t * t), 1e-9);
            EXPECT_NEAR(f(row, 2), 100 - t, 1e-9);
            EXPECT_NEAR(f(row, 3), 2.0 * j, 1e-12); // distance along the main axis
        }
}

TEST(CurvedFill, MainAxisIsYWhenTheSectionsLieApartInY)
{
    // Sections across y (along x), 10 m apart in y: main = y, results still x, y.
    arma::mat a(3, 4), b(3, 4);
    for (arma::uword i = 0; i < 3; ++i) {
        a.row(i) = arma::rowvec{5.0 * i, 0, 1, 5.0 * i};
        b.row(i) = arma::rowvec{5.0 * i, 10, 1, 5.0 * i};
    }
    const arma::mat f = fill_curved(a, b, 1);
    ASSERT_EQ(f.n_rows, 3u);
    for (arma::uword k = 0; k < 3; ++k) {
        EXPECT_NEAR(f(k, 0), 5.0 * k, 1e-9);
        EXPECT_NEAR(f(k, 1), 5.0, 1e-9);
    }
}

TEST(CurvedFill, ALaterSectionBehindIsExchanged)
{
    const arma::mat a = across_x(10, 0, 10, 3, 1);
    const arma::mat b = across_x(0, 0, 10, 3, 2);
    const arma::mat f = fill_curved(a, b, 1);
    // The fill runs from the later (at x = 0) towards the earlier: z starts at 2.
    EXPECT_NEAR(f(0, 0), 5.0, 1e-9);
    EXPECT_NEAR(f(0, 2), 1.5, 1e-9);
}

TEST(CurvedFill, RowsAtTheSameMainCoordinateStayWithinATenthOfAMillimetre)
{
    arma::mat a = across_x(0, 0, 10, 3, 1);
    arma::mat b = across_x(0.5, 0, 10, 3, 2);
    b(1, 0) = 0; // the middle rows share their x
    const arma::mat f = fill_curved(a, b, 2);
    for (arma::uword row : {2u, 3u}) {
        EXPECT_LE(std::fabs(f(row, 0) - 0.0), 0.0001 + 1e-12);
        EXPECT_GT(f(row, 2), 1.0);
    }
}

TEST(CurvedFill, ASectionWithoutDirectionStillGivesFinitePoints)
{
    arma::mat a = across_x(0, 0, 10, 3, 1);
    a.row(2) = a.row(0); // first and last rows coincide
    const arma::mat f = fill_curved(a, across_x(10, 0, 10, 3, 2), 3);
    EXPECT_TRUE(f.is_finite());
}

TEST(CurvedFill, CountZeroGivesNothing)
{
    EXPECT_EQ(fill_curved(across_x(0, 0, 10, 3, 1), across_x(9, 0, 10, 3, 1), 0).n_rows, 0u);
}

TEST(HermitePoint, UnorderableCoordinatesWriteTheirLine)
{
    const site_tarvel site;
    const double nan = std::nan("");
    EXPECT_EQ(captured_diagnostics([&] { site.hermite_point(arma::mat{{nan, 0}}, arma::mat{{1, 1}}, 0.5, 0, 0); }),
              "CHS2 - v prdeli\n");
}

TEST(Flatten, SlicesStackInOrder)
{
    arma::cube c(2, 4, 3);
    for (arma::uword k = 0; k < 3; ++k)
        c.slice(k).fill(double(k));
    const arma::mat flat = site_tarvel().flatten_sections(c);
    ASSERT_EQ(flat.n_rows, 6u);
    EXPECT_EQ(flat(0, 0), 0.0);
    EXPECT_EQ(flat(3, 3), 1.0);
    EXPECT_EQ(flat(5, 2), 2.0);
    EXPECT_EQ(site_tarvel().flatten_sections(arma::cube()).n_rows, 0u);
}
