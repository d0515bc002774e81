#pragma once
// Parsers for the two plain-text forms of a matrix, giving exactly the matrix that
// Armadillo's loader gives for them, with a message that names the line when they fail.

#include <armadillo>
#include <istream>
#include <stdexcept>
#include <string>

struct text_format_error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Values separated by blanks or tabs, the same number on every line; reading stops at the
// first empty line. A value that is not a number fails the load.
arma::mat parse_whitespace_text(std::istream& in);

// Values separated by `separator`; the widest line sets the number of columns, shorter lines
// and values that are not numbers read as 0. Reading stops at the first empty line.
arma::mat parse_separated_text(std::istream& in, char separator);
