#pragma once
// Fitting the comparison's shape to measured cross-sections.
//
// The model shape depends on intercept, a and b only through their sum x = intercept + a + b:
// it is the Kumaraswamy density with alpha = ST and beta = ST * x. So the fit searches alpha
// and beta, each from 1 (below 1 the curve is infinite at a bank) to `max_shape`, for the
// smallest sum of the sections' comparison errors, then gives ST = alpha and the intercept
// that makes x = beta / alpha with a and b kept as they were typed. It starts from the
// typed values and from the best points of a coarse scan, each polished by NLopt's BOBYQA,
// so that it does not stop in a poor local minimum.

#include <vector>

#include <armadillo>

struct fit_result
{
    arma::mat params;           // intercept, a, b, ST (1 x 4)
    std::vector<double> errors; // each section's comparison error for those parameters
    double total = 0;           // their sum, the value minimised
};

// The largest alpha and beta the fit considers: shapes far narrower than any channel.
inline constexpr double max_shape = 50.0;

// Throws QuendalError when there is no section, a section cannot be compared, or `start`
// has fewer than 4 values.
// `deep_banks` (empty, or one per section): the side each section's shape is mirrored to, as
// compare_section takes it.
fit_result fit_parameters(const std::vector<arma::mat>& sections, const arma::mat& start,
                          const std::vector<int>& deep_banks = {});

// The sum of the sections' comparison errors for alpha and beta (a, b and intercept folded
// into x = beta / alpha); infinity where a section gives no finite error.
double total_error(const std::vector<arma::mat>& sections, double alpha, double beta,
                   const std::vector<int>& deep_banks = {});
