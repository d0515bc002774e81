// The section model: a Kumaraswamy-shaped depth profile across a cross-section, scaled by
// the depth iteration until its discharge crosses the flow rate Q.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/checks.h"
#include "core/model/kumaraswamy.h"
#include "core/model/site_tarvel.h"

double site_tarvel::discharge(const arma::mat& stations, const arma::mat& depths, double n,
                              double slope) const
{
    const double area = profile_area(stations, depths);
    const double perimeter = profile_length(stations, depths);
    // The hydraulic radius enters with the power 1/2, under the root with the slope.
    return area * std::sqrt((area / perimeter) * slope) / n;
}

double site_tarvel::manning_discharge(const arma::mat& stations, const arma::mat& depths, double n,
                                     double slope) const
{
    const double area = profile_area(stations, depths);
    const double perimeter = profile_length(stations, depths);
    return area * std::cbrt((area / perimeter) * (area / perimeter)) * std::sqrt(slope) / n;
}

namespace
{
double discharge_by(const site_tarvel& site, discharge_formula formula, const arma::mat& stations,
                    const arma::mat& depths, double n, double slope)
{
    return formula == discharge_formula::manning ? site.manning_discharge(stations, depths, n, slope)
                                                 : site.discharge(stations, depths, n, slope);
}

// Scales the depths by `factor` until `keep_going(discharge)` fails. The discharge of each
// pass is taken before its scaling, so the loop ends one scaling after Q is crossed.
template <typename KeepGoing>
void iterate_depths(const site_tarvel& site, arma::mat& profile, double n, double slope,
                    double factor, KeepGoing keep_going, depth_iteration_report& report,
                    discharge_formula formula)
{
    const arma::mat stations = profile.col(3);
    double current;
    do {
        if (report.passes == site_tarvel::max_depth_passes) {
            report.stopped_at_bound = true;
            return;
        }
        current = discharge_by(site, formula, stations, profile.col(2), n, slope);
        profile.col(2) *= factor;
        ++report.passes;
    } while (keep_going(current));

    // Inside the loop the discharge turns into NaN only when the depths have grown past the
    // largest double (a discharge that can never reach Q, as with a slope of 0). Such depths
    // are no result: like infinite depths they become 0, everywhere, not only where they
    // happened to overflow.
    if (std::isnan(current)) {
        report.overflowed = true;
        profile.col(2).zeros();
    }
}
} // namespace

int deepest_half(const arma::vec& depths)
{
    // Infinite depths at a bank (a shape parameter below 1) count as the deepest.
    arma::uword deepest = 0;
    for (arma::uword i = 1; i < depths.n_elem; ++i)
        if (depths(i) > depths(deepest) || (std::isnan(depths(deepest)) && !std::isnan(depths(i))))
            deepest = i;
    return 2 * deepest < depths.n_elem - 1 ? 1 : 2 * deepest > depths.n_elem - 1 ? 2 : 0;
}

arma::mat site_tarvel::model_section(unsigned n_points, const arma::mat& terms,
                                     const arma::mat& section, double Q, double n,
                                     const arma::mat& eq, double step,
                                     depth_iteration_report* report, discharge_formula formula,
                                     int deep_bank) const
{
    if (n_points < 2)
        throw QuendalError("model_section: a cross-section needs at least 2 points; " +
                           std::to_string(n_points) + " were asked for");
    checks::require_elements(terms, 4, "model_section", "the shape terms");
    checks::require_elements(section, 10, "model_section", "the cross-section row");
    checks::require_elements(eq, 4, "model_section", "the shaping parameters");
    if (!(step > 0))
        throw QuendalError("model_section: the depth iteration step must be greater than 0; it is " +
                           checks::num(step));

    const arma::uword last = n_points - 1;
    arma::mat profile(n_points, 4, arma::fill::zeros);
    profile(0, 0) = section(0);
    profile(0, 1) = section(1);
    profile(last, 0) = section(3);
    profile(last, 1) = section(4);

    // Evenly spaced points on the line from bank point 1 to bank point 2.
    const double width = planar_distance(profile.row(0), profile.row(last));
    const double theta = direction_angle(profile.row(0), profile.row(last));
    const double spacing = width / static_cast<double>(last);
    for (arma::uword i = 0; i < n_points; ++i) {
        const double station = static_cast<double>(i) * spacing;
        const arma::mat point = point_at(profile.row(0), theta, station);
        profile(i, 0) = point(0, 0);
        profile(i, 1) = point(0, 1);
        profile(i, 3) = station;
    }

    const double x = eq(0) + eq(1) * terms(3) + eq(2) * terms(0);
    const double alpha = eq(3);
    const double beta = x * eq(3);
    // The longer bank decides which side of the channel the shape leans to, unless the user
    // named the deep bank: then the shape is mirrored so its deepest point lies in that half.
    const bool bank1_longer = deep_bank != 0 || terms(1) >= terms(2);
    for (arma::uword i = 0; i < n_points; ++i) {
        // The last station can exceed the width by rounding; u just above 1 would make the
        // bank's depth, and with it the whole iteration, not a number.
        const double u = std::min(profile(i, 3) / width, 1.0);
        profile(i, 2) = bank1_longer ? kumaraswamy_density(u, alpha, beta) : kumaraswamy_density(u, beta, alpha);
    }
    if (const int half = deepest_half(profile.col(2)); deep_bank != 0 && half != 0 && half != deep_bank)
        profile.col(2) = arma::flipud(arma::vec(profile.col(2)));

    const double slope = section(9);
    const double first = discharge_by(*this, formula, profile.col(3), profile.col(2), n, slope);
    depth_iteration_report local;
    depth_iteration_report& rep = report ? *report : local;
    rep = depth_iteration_report{};
    rep.all_depths_zero = arma::all(profile.col(2) == 0.0);

    // A profile without depth can never change its discharge: it stops at once.
    if (!rep.all_depths_zero) {
        if (Q > first)
            iterate_depths(*this, profile, n, slope, 1.0 + step,
                           [Q](double current) { return Q > current; }, rep, formula);
        else if (Q < first)
            iterate_depths(*this, profile, n, slope, 1.0 - step,
                           [Q](double current) { return current > Q; }, rep, formula);
    }

    profile.col(2).transform([](double d) { return std::isfinite(d) ? d : 0.0; });
    return profile;
}
