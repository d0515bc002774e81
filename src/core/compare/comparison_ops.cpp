// The two operations that serve only the cross-section comparison.

#include <cmath>

#include "core/model/checks.h"
#include "core/model/kumaraswamy.h"
#include "core/model/site_tarvel.h"

arma::mat site_tarvel::model_profile(const arma::mat& section, const arma::mat& params) const
{
    checks::require_size(section, 1, 2, "model_profile", "the cross-section");
    checks::require_elements(params, 4, "model_profile", "the parameters");
    arma::mat result = section;
    const double s_last = result(result.n_rows - 1, 0);
    const double x = params(0) + params(1) + params(2);
    const double alpha = params(3);
    const double beta = params(3) * x;
    for (arma::uword i = 0; i < result.n_rows; ++i) {
        const double xi = result(i, 0) / s_last;
        result(i, 0) = xi;
        result(i, 1) = kumaraswamy_density(xi, alpha, beta);
    }
    return result;
}

double site_tarvel::squared_residuals(const arma::mat& a, const arma::mat& b) const
{
    checks::require_elements(b, a.n_rows, "squared_residuals", "the second vector");
    double sum = 0.0;
    for (arma::uword i = 0; i < a.n_rows; ++i) {
        const double d = a(i) - b(i);
        sum += d * d;
    }
    return sum;
}
