#include "core/model/checks.h"

#include <cstdio>

namespace checks
{
std::string num(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

void require_size(const arma::mat& m, arma::uword rows, arma::uword cols, const char* operation,
                  const char* argument)
{
    if (m.n_rows >= rows && m.n_cols >= cols)
        return;
    throw QuendalError(std::string(operation) + ": " + argument + " has " +
                       std::to_string(m.n_rows) + " rows and " + std::to_string(m.n_cols) +
                       " columns; at least " + std::to_string(rows) + " rows and " +
                       std::to_string(cols) + " columns are needed");
}

void require_elements(const arma::mat& m, arma::uword count, const char* operation,
                      const char* argument)
{
    if (m.n_elem >= count)
        return;
    throw QuendalError(std::string(operation) + ": " + argument + " has " +
                       std::to_string(m.n_elem) + " values; at least " + std::to_string(count) +
                       " are needed");
}
} // namespace checks
