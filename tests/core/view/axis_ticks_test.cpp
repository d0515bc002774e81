#include <gtest/gtest.h>

#include <cmath>

#include "core/view/axis_ticks.h"

TEST(AxisTicks, RoundValuesWithinTheRange)
{
    EXPECT_EQ(nice_ticks(0, 1), (std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}));
    EXPECT_EQ(nice_ticks(241.3, 247.9), (std::vector<double>{242, 244, 246}));
    EXPECT_EQ(nice_ticks(0, 23.5), (std::vector<double>{0, 5, 10, 15, 20}));
    EXPECT_EQ(nice_ticks(-3, 3).front(), -3);
    EXPECT_TRUE(nice_ticks(1, 1).empty());
    EXPECT_TRUE(nice_ticks(0, NAN).empty());
}

TEST(AxisTicks, LabelsShowTheDecimalsTheStepNeeds)
{
    EXPECT_EQ(tick_label(0.4, 0.2), "0.4");
    EXPECT_EQ(tick_label(0.25, 0.05), "0.25");
    EXPECT_EQ(tick_label(245, 1), "245");
    EXPECT_EQ(tick_label(1045000, 500), "1045000");
}
