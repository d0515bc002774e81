// Straight fill: row k of one cross-section joined to row k of the next by evenly spaced
// points whose elevation varies linearly along the segment.

#include <cmath>
#include <string>

#include "core/model/checks.h"
#include "core/model/site_tarvel.h"

namespace
{
void require_count(double count, const char* operation)
{
    if (!(count >= 0) || !std::isfinite(count) || count != std::floor(count))
        throw QuendalError(std::string(operation) +
                           ": the number of points between cross-sections must be a whole number, "
                           "0 or more; it is " +
                           checks::num(count));
}
} // namespace

arma::mat site_tarvel::interpolate_segment(const arma::mat& a, const arma::mat& b,
                                           double count) const
{
    checks::require_size(a, 1, 3, "interpolate_segment", "the start point");
    checks::require_size(b, 1, 3, "interpolate_segment", "the end point");
    require_count(count, "interpolate_segment");

    const arma::uword rows = static_cast<arma::uword>(static_cast<int>(count + 2));
    arma::mat segment(rows, 3, arma::fill::zeros);
    segment.row(0) = a(0, arma::span(0, 2));
    segment.row(rows - 1) = b(0, arma::span(0, 2));

    const double length = planar_distance(a, b);
    const double za = a(0, 2), zb = b(0, 2);
    if (length == 0) {
        // Coinciding end points have no direction: the points stay on a, their z steps evenly.
        for (arma::uword i = 1; i + 1 < rows; ++i) {
            segment(i, 0) = a(0, 0);
            segment(i, 1) = a(0, 1);
            segment(i, 2) = za + (zb - za) * static_cast<double>(i) / (count + 1);
        }
        return segment;
    }

    const double theta = direction_angle(a, b);
    for (arma::uword i = 1; static_cast<double>(i) <= count; ++i) {
        const double s = (length / (count + 1)) * static_cast<double>(i);
        const arma::mat xy = point_at(a, theta, s);
        segment(i, 0) = xy(0, 0);
        segment(i, 1) = xy(0, 1);
        segment(i, 2) = za - (za - zb) / length * s;
    }
    return segment;
}

arma::mat site_tarvel::interpolate_between_sections(const arma::mat& xs_a, const arma::mat& xs_b,
                                                    double count) const
{
    require_count(count, "interpolate_between_sections");
    const arma::uword m = xs_a.n_rows;
    if (m == 0)
        return arma::mat(0, 3);
    checks::require_size(xs_a, 1, 3, "interpolate_between_sections", "the earlier cross-section");
    checks::require_size(xs_b, m, 3, "interpolate_between_sections", "the later cross-section");

    const arma::uword per_segment = static_cast<arma::uword>(static_cast<int>(count));
    arma::mat fill(static_cast<arma::uword>(static_cast<long>(count * m)), 3, arma::fill::zeros);
    for (arma::uword k = 0; k < m; ++k) {
        const arma::mat segment = interpolate_segment(xs_a(k, arma::span(0, 2)),
                                                      xs_b(k, arma::span(0, 2)), count);
        if (per_segment > 0)
            fill.rows(k * per_segment, (k + 1) * per_segment - 1) =
                segment.rows(1, per_segment);
    }
    return fill;
}
