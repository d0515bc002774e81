#include <gtest/gtest.h>

#include <cmath>

#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
arma::mat pt(double x, double y) { return arma::mat{{x, y}}; }
} // namespace

TEST(Geometry, DirectionByQuadrantWritesItsName)
{
    struct Case
    {
        double x, y, degrees;
        const char* line;
    };
    const Case cases[] = {
        {1, 1, 45, "prvni kvadrant\n"},   {1, -1, 315, "druhy kvadrant\n"},
        {-1, -1, 225, "treti kvadrant\n"}, {-1, 1, 135, "ctvrty kvadrant\n"},
        {1, 0, 0, "prvni kvadrant\n"},     {0, 1, 90, "prvni kvadrant\n"},
        {-1, 0, 180, "treti kvadrant\n"},  {0, -1, 270, "treti kvadrant\n"},
        {3, -4, 360 - std::atan(4.0 / 3.0) * 180 / M_PI, "druhy kvadrant\n"},
    };
    const site_tarvel site;
    for (const Case& c : cases) {
        double angle = 0;
        EXPECT_EQ(captured_diagnostics([&] { angle = site.direction_angle(pt(0, 0), pt(c.x, c.y)); }),
                  c.line)
            << c.x << "," << c.y;
        EXPECT_NEAR(angle, c.degrees, 1e-12) << c.x << "," << c.y;
    }
}

TEST(Geometry, DirectionOfIdenticalPointsIsNotANumber)
{
    const site_tarvel site;
    double angle = 0;
    EXPECT_EQ(captured_diagnostics([&] { angle = site.direction_angle(pt(5, 5), pt(5, 5)); }),
              "prvni kvadrant\n");
    EXPECT_TRUE(std::isnan(angle));
}

TEST(Geometry, PointAtWalksFromOnePointToAnother)
{
    const site_tarvel site;
    const arma::mat a = pt(712345.25, 1045678.5), b = pt(712301.75, 1045699.0);
    captured_diagnostics([&] {
        const arma::mat reached = site.point_at(a, site.direction_angle(a, b), site.planar_distance(a, b));
        EXPECT_NEAR(reached(0, 0), b(0, 0), 1e-8);
        EXPECT_NEAR(reached(0, 1), b(0, 1), 1e-8);
    });
    const arma::mat same = site.point_at(a, 123.0, 0.0);
    EXPECT_EQ(same(0, 0), a(0, 0));
    EXPECT_EQ(same(0, 1), a(0, 1));
}

TEST(Geometry, AreaAndLengthOfADepthProfile)
{
    const site_tarvel site;
    const arma::vec s{0, 1, 2}, d{0, 1, 0};
    EXPECT_DOUBLE_EQ(site.profile_area(s, d), 1.0);
    EXPECT_DOUBLE_EQ(site.profile_length(s, d), 2 * std::sqrt(2.0));
    const arma::vec one{3};
    EXPECT_EQ(site.profile_area(one, one), 0.0);
    EXPECT_EQ(site.profile_length(one, one), 0.0);
}

TEST(Geometry, TooSmallArgumentsAreRefusedByName)
{
    const site_tarvel site;
    EXPECT_NE(refusal_of([&] { site.planar_distance(arma::mat(1, 1), pt(0, 0)); }).find("planar_distance"),
              std::string::npos);
    EXPECT_NE(refusal_of([&] { site.profile_area(arma::vec{0}, arma::vec{1, 2}); }).find("profile_area"),
              std::string::npos);
}
