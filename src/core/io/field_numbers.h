#pragma once
// How Quendal reads numbers typed into its fields and given as options. A command reads
// each number whole (`read_number`): blanks around it are fine, anything else makes it
// unreadable, and a number outside what the field needs is refused; either refusal names
// the field, what it reads and what it needs. The lenient readers below (`leading_double`
// and the like, as the C library's atof and _wtoi read) serve only the dialogs' members
// that follow a field while it is typed into. Decimals always use a point, whatever the
// user's locale.

#include <string>

#include "core/quendal_error.h"

// What a field's number must be: within [low, high] (an open end excludes it), finite, and
// whole when `whole` is set. `needs` says it in words ("a number greater than 0").
struct number_rule
{
    double low;
    bool low_open;
    double high;
    bool high_open;
    bool whole;
    const char* needs;
};

namespace rules
{
// Q and n: greater than 0; 0 passes, for the run to say "Q or n is not available!!".
extern const number_rule flow_input;
extern const number_rule positive;           // the search radius
extern const number_rule count_of_sections;  // "Number of XS :"
extern const number_rule depth_step;
extern const number_rule points_in_xs;
extern const number_rule points_between_xs;
extern const number_rule any_finite;         // the shaping parameters
extern const number_rule non_negative;       // a length that may be 0 (the DEM's taper)
} // namespace rules

// The text does not read as one number (exit 2 in the batch command).
struct unreadable_number : input_refused
{
    using input_refused::input_refused;
};

// The number reads but is not what the field needs (exit 1 in the batch command).
struct number_out_of_range : input_refused
{
    using input_refused::input_refused;
};

// The number in `text`, read whole, meeting `rule`; `field` names the field in refusals:
//   Flow rate (m3/s): "40abc" is not a number.
//   Manning's roughness coefficient: "0,035" is not a number; use a point: 0.035.
//   Depth iteration step: "1.5" is out of range; it must be greater than 0 and less than 1.
double read_number(const std::string& field, const std::string& text, const number_rule& rule);

// The same for whole-number fields, as an int.
int read_count(const std::string& field, const std::string& text, const number_rule& rule);

// Whether a field's text leaves the number unset: empty, blanks, or the placeholder "---"
// that the flow-rate field starts with.
bool is_unset(const std::string& text);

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
