#pragma once
// Matrix comparisons for tests: equal to the last bit, where NaN equals NaN.

#include <armadillo>
#include <cmath>

// Same shape, and every element the same value with the same sign; NaN matches NaN.
inline bool identical(const arma::mat& a, const arma::mat& b)
{
    if (a.n_rows != b.n_rows || a.n_cols != b.n_cols)
        return false;
    for (arma::uword i = 0; i < a.n_elem; ++i) {
        if (std::isnan(a(i)) && std::isnan(b(i)))
            continue;
        if (a(i) != b(i) || std::signbit(a(i)) != std::signbit(b(i)))
            return false;
    }
    return true;
}
