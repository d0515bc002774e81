/*
 * Judges a RUN's shaping parameters and its modelled profiles, and puts what it finds into words.
 * Parameters that give no shape stop the work with an exception at the first one found, while
 * calibration ranges and odd beds are returned as lines, leaving the consequence to the caller.
 * The spike test slides a window a tenth of the width wide across the profile and compares the
 * fullest window with the whole area.
 */
#include "core/model/plausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/checks.h"
#include "core/model/run.h"

using checks::num;

namespace
{
std::string metres(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
} // namespace

void refuse_undefined_shapes(const arma::mat& shape_terms, const arma::mat& params, const std::string& sharing_x)
{
    const double intercept = params(0), a = params(1), b = params(2), st = params(3);
    // The negated comparison refuses NaN as well as zero and negative values.
    if (!(st > 0))
        throw run_refused("The shaping parameter ST is " + num(st) +
                          "; it must be greater than 0, or no cross-section has a shape.");
    for (arma::uword k = 0; k < shape_terms.n_rows; ++k) {
        const std::string name = "Cross-section " + std::to_string(k + 1);
        const double p_uhly = shape_terms(k, 0), p_brehy = shape_terms(k, 3);
        // Tested before x is computed: a NaN term would make x NaN and be refused below with
        // advice to change parameters that are not the cause.
        if (!std::isfinite(p_uhly) || !std::isfinite(p_brehy))
            throw run_refused(name + ": its shape terms are not numbers" +
                              (sharing_x.empty() ? std::string()
                                                 : " (the bank points of " + sharing_x + " share their x)") +
                              ", so it has no shape; the map's bend term needs banks at different x "
                              "(the river's term does not).");
        // The terms pair crosswise with the columns: a goes with column 3, b with column 0. With
        // intercept 1.1, a = -0.1, b = 0.1, p_brehy = 2 and p_uhly = 1, x is 1.1 - 0.2 + 0.1 =
        // 1.0, which passes.
        const double x = intercept + a * p_brehy + b * p_uhly;
        if (!(x > 0))
            throw run_refused(name + ": the shaping equation gives x = " + num(x) + " (intercept " + num(intercept) +
                              ", a " + num(a) + " times p_brehy " + num(p_brehy) + ", b " + num(b) +
                              " times p_uhly " + num(p_uhly) + "); x must be greater than 0 for the shape to "
                              "exist. Change the intercept, a or b.");
    }
}

std::vector<std::string> parameter_range_warnings(const arma::mat& params)
{
    std::vector<std::string> lines;
    // params must hold its values in the order of the calibrated arrays; a value equal to a limit
    // counts as inside.
    for (int k = 0; k < 4; ++k)
        if (params(k) < calibrated::low[k] || params(k) > calibrated::high[k])
            lines.push_back(std::string("Warning: the shaping parameter ") + calibrated::names[k] + " = " +
                            num(params(k)) + " lies outside the range it was calibrated in (" +
                            num(calibrated::low[k]) + " to " + num(calibrated::high[k]) + ").");
    return lines;
}

namespace
{
// The area of the profile from station 0 to `s`, the depths straight between the points.
double area_to(const arma::vec& stations, const arma::vec& depths, double s)
{
    double area = 0;
    for (arma::uword i = 1; i < stations.n_elem && stations(i - 1) < s; ++i) {
        // The segment containing s is cut there and its depth interpolated. From depth 0 at
        // station 0 to depth 2 at station 10, s = 5 gives d1 = 1 and an area of 2.5. Two points at
        // one station have no span, so the division is skipped and they add no area.
        const double s0 = stations(i - 1), s1 = std::min(stations(i), s);
        const double span = stations(i) - s0;
        const double d1 = span > 0 ? depths(i - 1) + (depths(i) - depths(i - 1)) * (s1 - s0) / span : depths(i);
        area += (s1 - s0) * (depths(i - 1) + d1) / 2;
    }
    return area;
}
} // namespace

double largest_tenth_share(const arma::mat& profile)
{
    const arma::vec stations = profile.col(3), depths = profile.col(2);
    const double width = stations(stations.n_elem - 1) - stations(0);
    const double total = area_to(stations, depths, stations(stations.n_elem - 1));
    // A profile without width or area has no share to speak of; 0 keeps it below the spike limit.
    if (!(width > 0) || !(total > 0))
        return 0;
    const double tenth = width / 10;
    double largest = 0;
    constexpr int samples = 400; // windows start every 0.225 % of the width
    for (int i = 0; i <= samples; ++i) {
        // The last window ends exactly at the far bank, since its start stops a tenth short of it.
        // A flat bed gives a share of 0.1; a triangle 10 wide and 2 deep in the middle gives 1.9 /
        // 10 = 0.19.
        const double from = stations(0) + (width - tenth) * i / samples;
        largest = std::max(largest, area_to(stations, depths, from + tenth) - area_to(stations, depths, from));
    }
    return largest / total;
}

std::vector<std::string> implausible_sections(const arma::cube& profiles)
{
    std::vector<std::string> lines;
    for (arma::uword k = 0; k < profiles.n_slices; ++k) {
        const arma::mat& p = profiles.slice(k);
        // Column 2 must hold depths here, not bed elevations, and each slice needs at least one
        // row. The two tests are independent, so one section can add two lines.
        const double width = p(p.n_rows - 1, 3) - p(0, 3), deepest = p.col(2).max();
        const std::string name = "Cross-section " + std::to_string(k + 1) + ": ";
        if (deepest > width)
            lines.push_back(name + "its modelled depth of " + metres(deepest) + " m is more than its width of " +
                            metres(width) + " m.");
        const double share = largest_tenth_share(p);
        if (share > 0.5)
            lines.push_back(name + std::to_string(static_cast<int>(std::round(share * 100))) +
                            " % of its area lies in a tenth of its width of " + metres(width) + " m (depth " +
                            metres(deepest) + " m): a spike, not a channel.");
    }
    return lines;
}
