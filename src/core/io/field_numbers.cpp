#include "core/io/field_numbers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>

namespace rules
{
constexpr double inf = std::numeric_limits<double>::infinity();
const number_rule flow_input{0, false, inf, true, false, "a finite number greater than 0"};
const number_rule positive{0, true, inf, true, false, "a finite number greater than 0"};
const number_rule count_of_sections{1, false, 1e9, false, true, "a whole number of at least 1"};
const number_rule depth_step{0, true, 1, true, false, "greater than 0 and less than 1"};
const number_rule points_in_xs{2, false, 1e6, false, true,
                               "a whole number from 2 to 1000000 (more would not fit in memory)"};
const number_rule points_between_xs{0, false, 1e6, false, true,
                                    "a whole number from 0 to 1000000 (more would not fit in memory)"};
const number_rule any_finite{-inf, true, inf, true, false, "a finite number"};
const number_rule non_negative{0, false, inf, true, false, "a finite number of at least 0"};
} // namespace rules

namespace
{
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "0,035" and "-1,5": a number written with a decimal comma, as the same with a point.
std::string with_point(std::string_view text)
{
    std::string fixed(text);
    const auto comma = fixed.find(',');
    if (comma == std::string::npos || fixed.find(',', comma + 1) != std::string::npos)
        return std::string();
    fixed[comma] = '.';
    double value;
    const std::string_view digits = fixed[0] == '-' || fixed[0] == '+' ? std::string_view(fixed).substr(1)
                                                                          : std::string_view(fixed);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool plain = digits.find_first_not_of("0123456789.") == std::string_view::npos;
    return plain && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size() ? fixed
                                                                                         : std::string();
}

bool meets(double value, const number_rule& rule)
{
    if (!std::isfinite(value))
        return false;
    const bool above = rule.low_open ? value > rule.low : value >= rule.low;
    const bool below = rule.high_open ? value < rule.high : value <= rule.high;
    return above && below && (!rule.whole || value == std::trunc(value));
}
} // namespace

bool is_unset(const std::string& text)
{
    const std::string_view t = trimmed(text);
    return t.empty() || t == "---";
}

double read_number(const std::string& field, const std::string& text, const number_rule& rule)
{
    const std::string_view t = trimmed(text);
    const std::string_view digits = !t.empty() && t[0] == '+' ? t.substr(1) : t;
    const std::string quoted = "\"" + std::string(t) + "\"";
    double value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool signed_twice = digits.size() < t.size() && !digits.empty() && digits[0] == '-';
    const bool whole_text = !digits.empty() && !signed_twice && parsed.ptr == digits.data() + digits.size();
    if (!whole_text || (parsed.ec != std::errc() && parsed.ec != std::errc::result_out_of_range)) {
        const std::string fixed = with_point(t);
        throw unreadable_number(field + ": " + quoted + " is not a number" +
                                (fixed.empty() ? std::string() : "; use a point: " + fixed) + ".");
    }
    if (parsed.ec == std::errc::result_out_of_range || !meets(value, rule))
        throw number_out_of_range(field + ": " + quoted + " is out of range; it must be " + rule.needs + ".");
    return value;
}

int read_count(const std::string& field, const std::string& text, const number_rule& rule)
{
    return static_cast<int>(read_number(field, text, rule));
}

namespace
{
locale_t c_locale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

double leading_double(const std::string& text)
{
    return ::strtod_l(text.c_str(), nullptr, c_locale());
}

int leading_int(const std::string& text)
{
    errno = 0;
    const long long value = ::strtoll_l(text.c_str(), nullptr, 10, c_locale());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int truncated_int(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

std::string field_text(double value)
{
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}
