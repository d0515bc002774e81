// Curved fill: cubic Hermite curves in (main, cross) coordinates that leave each
// cross-section at right angles, with the bed elevation linear along the main axis.

#include <cmath>
#include <utility>

#include "core/model/checks.h"
#include "core/model/diagnostics.h"
#include "core/model/site_tarvel.h"

namespace
{
// Slope d(cross)/d(main) of the direction perpendicular to a cross-section whose first and
// last rows are `first` and `last` (column 0 main, column 1 cross).
// A cross-section whose end rows coincide has no direction; the curve then leaves it along
// the main axis (slope 0) rather than with a slope that is not a number.
double perpendicular_slope(const arma::mat& section, arma::uword last)
{
    const double dm = section(last, 0) - section(0, 0);
    const double dc = section(last, 1) - section(0, 1);
    if (dm == 0 && dc == 0)
        return 0.0;
    double slope = std::tan(std::acos(std::fabs(dc) / std::sqrt(dm * dm + dc * dc)));
    if ((dm > 0 && dc > 0) || (dm < 0 && dc < 0))
        slope = -slope;
    return slope;
}
} // namespace

arma::mat site_tarvel::hermite_point(const arma::mat& a, const arma::mat& b, double dist,
                                     double slope_a, double slope_b) const
{
    checks::require_size(a, 1, 2, "hermite_point", "the start point");
    checks::require_size(b, 1, 2, "hermite_point", "the end point");
    const double m0 = a(0, 0), c0 = a(0, 1), c1 = b(0, 1);
    double m1 = b(0, 0);
    if (m0 == m1)
        m1 = m0 + 0.0001;

    double m;
    if (m1 > m0) {
        m = m0 + dist;
    } else if (m1 < m0) {
        m = m0 - dist;
    } else { // a coordinate is not a number
        m = m0 + dist;
        diagnostic_line("CHS2 - v prdeli");
    }

    const double w = m1 - m0;
    const double t = (m - m0) / w;
    const double t2 = t * t, t3 = t2 * t;
    const double cross = c0 * (2 * t3 - 3 * t2 + 1) + w * (t3 - 2 * t2 + t) * slope_a +
                         c1 * (-2 * t3 + 3 * t2) + w * (t3 - t2) * slope_b;

    arma::mat point(1, 4, arma::fill::zeros);
    point(0, 0) = m;
    point(0, 1) = cross;
    point(0, 3) = dist;
    return point;
}

arma::mat site_tarvel::curve_between_sections(const arma::mat& xs_a, const arma::mat& xs_b,
                                              unsigned count) const
{
    checks::require_size(xs_a, 1, 3, "curve_between_sections", "the earlier cross-section");
    const arma::uword n = xs_a.n_rows;
    checks::require_size(xs_b, n, 3, "curve_between_sections", "the later cross-section");

    arma::mat A = xs_a;
    arma::mat B = xs_b;
    // The main axis is the one along which the two first points lie further apart.
    const bool swapped = std::fabs(A(0, 1) - B(0, 1)) > std::fabs(A(0, 0) - B(0, 0));
    if (swapped) {
        A.swap_cols(0, 1);
        B.swap_cols(0, 1);
    }
    if (A(0, 0) > B(0, 0) && A(n - 1, 0) > B(n - 1, 0))
        std::swap(A, B);

    const double slope_a = perpendicular_slope(A, n - 1);
    const double slope_b = perpendicular_slope(B, n - 1);

    arma::mat fill(static_cast<arma::uword>(count) * n, 4, arma::fill::zeros);
    for (arma::uword k = 0; k < n; ++k) {
        double span = std::fabs(A(k, 0) - B(k, 0));
        if (span == 0)
            span = 0.0001;
        const double step = span / (count + 1.0);
        const double za = A(k, 2), zb = B(k, 2);
        const double dz = std::fabs(za - zb) / span;
        for (unsigned j = 1; j <= count; ++j) {
            const double dist = j * step;
            arma::mat point = hermite_point(A.row(k), B.row(k), dist, slope_a, slope_b);
            point(0, 2) = za <= zb ? za + dz * dist : za - dz * dist;
            fill.row(k * count + (j - 1)) = point;
        }
    }
    if (swapped)
        fill.swap_cols(0, 1);
    return fill;
}

arma::mat site_tarvel::curve_between_sections_along_reach(const arma::mat& xs_a, const arma::mat& xs_b,
                                                          unsigned count) const
{
    checks::require_size(xs_a, 1, 3, "curve_between_sections_along_reach", "the earlier cross-section");
    const arma::uword n = xs_a.n_rows;
    checks::require_size(xs_b, n, 3, "curve_between_sections_along_reach", "the later cross-section");
    const double ox = (xs_a(0, 0) + xs_a(n - 1, 0)) / 2, oy = (xs_a(0, 1) + xs_a(n - 1, 1)) / 2;
    const double along = std::atan2((xs_b(0, 1) + xs_b(n - 1, 1)) / 2 - oy, (xs_b(0, 0) + xs_b(n - 1, 0)) / 2 - ox);
    const double c = std::cos(along), s = std::sin(along);
    const auto to_reach = [&](arma::mat m) {
        for (arma::uword r = 0; r < m.n_rows; ++r) {
            const double dx = m(r, 0) - ox, dy = m(r, 1) - oy;
            m(r, 0) = dx * c + dy * s;
            m(r, 1) = -dx * s + dy * c;
        }
        return m;
    };
    arma::mat fill = curve_between_sections(to_reach(xs_a), to_reach(xs_b), count);
    for (arma::uword r = 0; r < fill.n_rows; ++r) {
        const double main = fill(r, 0), cross = fill(r, 1);
        fill(r, 0) = ox + main * c - cross * s;
        fill(r, 1) = oy + main * s + cross * c;
    }
    return fill;
}
