#pragma once
// The Kumaraswamy density that shapes a cross-section's depth profile:
//   f(u) = p q u^(p-1) (1 - u^p)^(q-1),  0 <= u <= 1.
// The section model and the comparison both draw their shapes from it.

#include <cmath>

inline double kumaraswamy_density(double u, double p, double q)
{
    return p * q * std::pow(u, p - 1.0) * std::pow(1.0 - std::pow(u, p), q - 1.0);
}
