#pragma once
// How Quendal reads numbers typed into its fields: like the C library's atof and _wtoi,
// the leading number of the text and 0 when there is none. Decimals always use a point,
// whatever the user's locale.

#include <string>

// The longest decimal number at the start of `text` (after blanks), 0 when there is none.
// "2e1" gives 20, "1.5abc" 1.5, "abc" 0.
double leading_double(const std::string& text);

// The leading integer (after blanks, with an optional sign), 0 when there is none; values
// beyond the range of int are clamped. "2e1" gives 2, "3.7" 3.
int leading_int(const std::string& text);

// A decimal read the way the settings read counts: leading_double truncated toward zero,
// clamped to the range of int (not a number gives 0).
int truncated_int(double value);

// Text for a field showing `value`: the shortest form that reads back to the same double.
std::string field_text(double value);
