#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/io/field_numbers.h"

TEST(FieldNumbers, DecimalsReadTheLeadingNumber)
{
    const std::pair<const char*, double> cases[] = {
        {"0.03", 0.03}, {"  1.5abc", 1.5}, {"---", 0}, {"", 0}, {"2e1", 20},
        {"-0.08152", -0.08152}, {"+3", 3}, {"20.9", 20.9}, {"1,5", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leading_double(text), value) << text;
    EXPECT_TRUE(std::isnan(leading_double("nan")));
}

TEST(FieldNumbers, IntegersStopAtTheFirstOtherCharacter)
{
    const std::pair<const char*, int> cases[] = {
        {"10", 10}, {"3abc", 3}, {"3.7", 3}, {"2e1", 2}, {" -4", -4}, {"abc", 0}, {"", 0},
        {"99999999999", INT_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leading_int(text), value) << text;
}

TEST(FieldNumbers, CountsTruncateTowardZero)
{
    EXPECT_EQ(truncated_int(20.9), 20);
    EXPECT_EQ(truncated_int(-2.5), -2);
    EXPECT_EQ(truncated_int(std::nan("")), 0);
    EXPECT_EQ(truncated_int(1e300), INT_MAX);
}

TEST(FieldNumbers, FieldTextReadsBackExactly)
{
    for (double v : {1.0654, -0.08152, 0.1 + 0.2, 1e-7, 20.0})
        EXPECT_EQ(leading_double(field_text(v)), v);
    EXPECT_EQ(field_text(20.0), "20");
}
