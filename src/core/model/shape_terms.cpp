// The shape terms of the shaping equation: the angle term p_uhly, the two bank lengths
// between consecutive cross-sections and the bank term p_brehy.

#include <cmath>
#include <numbers>
#include <vector>

#include "core/model/checks.h"
#include "core/model/site_tarvel.h"

namespace
{
using std::numbers::pi;
constexpr double two_pi = 2 * pi;

// Orientation of a cross-section from its bank points, in radians within [0, 2 pi).
double orientation(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double alpha = std::acos(std::fabs(dy) / std::sqrt(dx * dx + dy * dy));
    if (x1 < x2 && y1 > y2)
        return alpha;
    if (x1 < x2 && y2 > y1)
        return pi - alpha;
    if (x1 > x2 && y2 > y1)
        return pi + alpha;
    if (x1 > x2 && y1 > y2)
        return two_pi - alpha;
    return alpha; // banks share their x or their y
}
// Columns 1 to 3: the plan lengths of the two banks from the previous cross-section, and
// their ratio p_brehy; 1 in row 0.
void bank_terms(const site_tarvel& site, const arma::mat& xs_table, arma::mat& terms)
{
    for (arma::uword k = 1; k < xs_table.n_rows; ++k) {
        const arma::mat bank1_before = xs_table(k - 1, arma::span(0, 1));
        const arma::mat bank1 = xs_table(k, arma::span(0, 1));
        const arma::mat bank2_before = xs_table(k - 1, arma::span(3, 4));
        const arma::mat bank2 = xs_table(k, arma::span(3, 4));
        terms(k, 1) = site.planar_distance(bank1_before, bank1);
        terms(k, 2) = site.planar_distance(bank2_before, bank2);
        terms(k, 3) = std::fabs(terms(k, 1) / terms(k, 2));
    }
    terms(0, 1) = 1.0;
    terms(0, 2) = 1.0;
    terms(0, 3) = 1.0;
}

// The angle between the directions, bank 1 to bank 2, of cross-sections k - 1 and k: from
// the cross product and the dot product, so in [0, pi] and the same under any rotation,
// move or mirror of the reach.
double turn_between(const arma::mat& xs_table, arma::uword k)
{
    const double ux = xs_table(k - 1, 3) - xs_table(k - 1, 0), uy = xs_table(k - 1, 4) - xs_table(k - 1, 1);
    const double vx = xs_table(k, 3) - xs_table(k, 0), vy = xs_table(k, 4) - xs_table(k, 1);
    return std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
}
} // namespace

arma::mat site_tarvel::build_shape_terms(const arma::mat& xs_table) const
{
    checks::require_size(xs_table, 1, 6, "build_shape_terms", "the cross-section table");
    const arma::uword n = xs_table.n_rows;
    arma::mat terms(n, 4, arma::fill::zeros);

    for (arma::uword k = 0; k < n; ++k) {
        const double theta =
            orientation(xs_table(k, 0), xs_table(k, 1), xs_table(k, 3), xs_table(k, 4));
        // Each row divides by the stored term of the row before, not by the previous angle.
        terms(k, 0) = k == 0 ? theta / theta : std::fabs(theta / terms(k - 1, 0));
    }

    bank_terms(*this, xs_table, terms);
    return terms;
}

arma::mat site_tarvel::build_river_shape_terms(const arma::mat& xs_table) const
{
    checks::require_size(xs_table, 1, 6, "build_river_shape_terms", "the cross-section table");
    arma::mat terms(xs_table.n_rows, 4, arma::fill::zeros);
    terms(0, 0) = 1.0;
    for (arma::uword k = 1; k < xs_table.n_rows; ++k)
        terms(k, 0) = 1.0 + turn_between(xs_table, k) / (pi / 2);
    bank_terms(*this, xs_table, terms);
    return terms;
}
