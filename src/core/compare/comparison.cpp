#include "core/compare/comparison.h"

#include <cmath>
#include <string>

#include "core/model/checks.h"
#include "core/model/kumaraswamy.h"
#include "core/model/site_tarvel.h"

namespace
{
void require_comparable(const arma::mat& measured, const arma::mat& params)
{
    if (measured.n_rows == 0)
        throw QuendalError("The measured cross-section has no points.");
    if (measured.n_cols < 2)
        throw QuendalError("The measured cross-section has one column; it needs the distance "
                           "across the section and the depth.");
    if (measured.n_rows < 2)
        throw QuendalError("The measured cross-section has a single point; at least two are "
                           "needed.");
    if (measured(measured.n_rows - 1, 0) == 0)
        throw QuendalError("The last point of the measured cross-section lies at distance 0, so "
                           "the section has no width.");
    if (params.n_elem < 4)
        throw QuendalError("The comparison needs 4 parameters (intercept, a, b, ST).");
    // Distances run across the section and depths down from the water: a section that
    // turns back or rises above the water has no shape to compare.
    for (arma::uword i = 0; i < measured.n_rows; ++i) {
        if (i > 0 && measured(i, 0) < measured(i - 1, 0))
            throw QuendalError("Point " + std::to_string(i + 1) + " of the measured cross-section lies at distance " +
                               checks::num(measured(i, 0)) + ", before the point ahead of it (" +
                               checks::num(measured(i - 1, 0)) + "); distances must grow across the section.");
        if (measured(i, 1) < 0)
            throw QuendalError("Point " + std::to_string(i + 1) + " of the measured cross-section has the depth " +
                               checks::num(measured(i, 1)) + "; depths are measured down from the water and "
                               "cannot be negative.");
    }
}
} // namespace

namespace
{
// The half of the unit interval that holds the Kumaraswamy shape's highest point.
int shape_deep_half(double alpha, double beta)
{
    double highest = -1, at = 0.5;
    for (int i = 1; i < 1000; ++i) {
        const double u = i / 1000.0, value = kumaraswamy_density(u, alpha, beta);
        if (value > highest) {
            highest = value;
            at = u;
        }
    }
    return at < 0.5 ? 1 : at > 0.5 ? 2 : 0;
}
} // namespace

int measured_deep_half(const arma::mat& measured)
{
    if (measured.n_rows < 2 || measured.n_cols < 2)
        return 0;
    const double first = measured(0, 0), width = measured(measured.n_rows - 1, 0) - first;
    const double at = (measured(measured.col(1).index_max(), 0) - first) / width;
    return at < 0.5 ? 1 : at > 0.5 ? 2 : 0;
}

comparison_result compare_section(const arma::mat& measured, const arma::mat& params, int deep_bank)
{
    require_comparable(measured, params);
    const site_tarvel site;
    const arma::uword n = measured.n_rows;

    comparison_result r;
    r.measured = measured;
    r.measured.col(0) = measured.col(0) / measured(n - 1, 0);
    r.modelled = site.model_profile(r.measured, params);
    const double alpha = params(3), beta = params(3) * (params(0) + params(1) + params(2));
    if (const int half = shape_deep_half(alpha, beta); deep_bank != 0 && half != 0 && half != deep_bank)
        for (arma::uword i = 0; i < n; ++i)
            r.modelled(i, 1) = kumaraswamy_density(1.0 - r.modelled(i, 0), alpha, beta);

    const double model_area = site.profile_area(r.modelled.col(0), r.modelled.col(1));
    const double measured_area = site.profile_area(r.measured.col(0), r.measured.col(1));
    if (measured_area == 0)
        throw QuendalError("The measured cross-section encloses no area (all its depths are 0).");
    if (model_area == 0)
        throw QuendalError("The model shape for these parameters encloses no area.");

    r.modelled.col(1) /= model_area;
    r.measured.col(1) /= measured_area;
    r.error = site.squared_residuals(r.modelled.col(1), r.measured.col(1));
    if (!std::isfinite(r.error))
        throw QuendalError("The comparison gives no finite error for these parameters: the model "
                           "shape is not finite at a bank (ST and ST * (intercept + a + b) must "
                           "be at least 1 there) or the measured depths are not all numbers.");
    return r;
}
