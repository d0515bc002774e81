#pragma once
// The parser for separated text (commas or semicolons), giving exactly the matrix that
// Armadillo's loader gives; whitespace-separated text has its own loader
// (whitespace_loader.h). text_format_error names the line at fault.

#include <armadillo>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

struct text_format_error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One value as the library reads it: strtod's longest numeric prefix; false when there is
// none. An empty token reads as 0.
bool read_value(std::string_view token, double& value);

// Values separated by `separator`; the widest line sets the number of columns, shorter lines
// and values that are not numbers read as 0. Reading stops at the first empty line.
arma::mat parse_separated_text(std::istream& in, char separator);
