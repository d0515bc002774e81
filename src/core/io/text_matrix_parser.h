#pragma once
// The parser for separated text (commas or semicolons); whitespace-separated text has its
// own loader (whitespace_loader.h). On text that is all numbers both give the matrix
// Armadillo's loader gives; where the library would quietly read something else (a field
// that is not a number read as 0, a short row filled with 0, "245.62m" read as 245.62)
// they refuse, and text_format_error names the line at fault.

#include <armadillo>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

struct text_format_error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One value, the whole token, as strtod reads it (decimals, exponents, "inf", "nan", a
// leading '+', hexadecimal); false when the token is not one number.
bool read_value(std::string_view token, double& value);

// Whether a first line is a header of names ("x y z", "x,y,z"): none of its fields is a number.
bool is_header_line(std::string_view line, char separator);

// Values separated by `separator`; every line must have as many as the first, each a number.
// A first line of names is skipped. Reading stops at the first empty line. `first_line` is
// the number of the stream's first line in its file, for messages.
arma::mat parse_separated_text(std::istream& in, char separator, unsigned long first_line = 1);
