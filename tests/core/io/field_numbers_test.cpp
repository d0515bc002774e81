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

TEST(FieldNumbers, TypedNumbersAreReadWholeOrRefusedWithTheFieldAndWhatItNeeds)
{
    struct Case
    {
        const char* text;
        const number_rule& rule;
        double value;          // when read
        const char* refusal;   // otherwise: the message after "Field: "
        bool unreadable;
    };
    const Case cases[] = {
        {" 40 ", rules::flow_input, 40, nullptr, false},
        {"+2.5e1", rules::flow_input, 25, nullptr, false},
        {"0", rules::flow_input, 0, nullptr, false}, // for the run's "Q or n is not available!!"
        {"40abc", rules::flow_input, 0, "\"40abc\" is not a number.", true},
        {"0,035", rules::flow_input, 0, "\"0,035\" is not a number; use a point: 0.035.", true},
        {"-1,5", rules::any_finite, 0, "\"-1,5\" is not a number; use a point: -1.5.", true},
        {"1,2,3", rules::flow_input, 0, "\"1,2,3\" is not a number.", true},
        {"", rules::positive, 0, "\"\" is not a number.", true},
        {"+-3", rules::any_finite, 0, "\"+-3\" is not a number.", true},
        {"nan", rules::flow_input, 0, "\"nan\" is out of range; it must be a finite number greater than 0.", false},
        {"1e400", rules::flow_input, 0, "\"1e400\" is out of range; it must be a finite number greater than 0.", false},
        {"-25", rules::flow_input, 0, "\"-25\" is out of range; it must be a finite number greater than 0.", false},
        {"0", rules::positive, 0, "\"0\" is out of range; it must be a finite number greater than 0.", false},
        {"0.5", rules::depth_step, 0.5, nullptr, false},
        {"1", rules::depth_step, 0, "\"1\" is out of range; it must be greater than 0 and less than 1.", false},
        {"0", rules::depth_step, 0, "\"0\" is out of range; it must be greater than 0 and less than 1.", false},
        {"1", rules::count_of_sections, 1, nullptr, false},
        {"2.5", rules::count_of_sections, 0, "\"2.5\" is out of range; it must be a whole number of at least 1.", false},
        {"0", rules::points_between_xs, 0, nullptr, false},
        {"1000001", rules::points_in_xs, 0,
         "\"1000001\" is out of range; it must be a whole number from 2 to 1000000 (more would not fit in memory).", false},
        {"-0.08152", rules::any_finite, -0.08152, nullptr, false},
    };
    for (const Case& c : cases) {
        if (!c.refusal) {
            EXPECT_EQ(read_number("Field", c.text, c.rule), c.value) << c.text;
            continue;
        }
        try {
            read_number("Field", c.text, c.rule);
            ADD_FAILURE() << c.text << " was read";
        } catch (const unreadable_number& e) {
            EXPECT_TRUE(c.unreadable) << c.text;
            EXPECT_EQ(e.what(), std::string("Field: ") + c.refusal);
        } catch (const number_out_of_range& e) {
            EXPECT_FALSE(c.unreadable) << c.text;
            EXPECT_EQ(e.what(), std::string("Field: ") + c.refusal);
        }
    }
}

TEST(FieldNumbers, AnEmptyFieldOrThePlaceholderIsUnset)
{
    for (const char* text : {"", "  ", "---", " --- "})
        EXPECT_TRUE(is_unset(text)) << text;
    for (const char* text : {"0", "-", "abc"})
        EXPECT_FALSE(is_unset(text)) << text;
}
