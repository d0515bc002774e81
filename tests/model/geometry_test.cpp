#include <gtest/gtest.h>

#include <cmath>

#include "site_tarvel.h"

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
    };
    const site_tarvel site;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const double angle = site.direction_angle(pt(0, 0), pt(c.x, c.y));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.x << "," << c.y;
        EXPECT_NEAR(angle, c.degrees, 1e-12) << c.x << "," << c.y;
    }
}
