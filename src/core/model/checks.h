#pragma once
// Size checks at the entry of every model operation. They throw QuendalError naming the
// operation and the argument, so Armadillo's own index errors never reach a user.

#include <armadillo>
#include <string>

#include "core/quendal_error.h"

namespace checks
{
// Formats a number for a message: up to 10 significant digits, no trailing zeros.
std::string num(double value);

// Throws unless `m` has at least `rows` rows and `cols` columns.
void require_size(const arma::mat& m, arma::uword rows, arma::uword cols,
                  const char* operation, const char* argument);

// Throws unless `m` has at least `count` elements.
void require_elements(const arma::mat& m, arma::uword count, const char* operation,
                      const char* argument);
} // namespace checks
