/*
 * Measures the water-carrying geometry of lines across the channel and judges whether each is
 * plausible. Every line, whether a cross-section, a fill line or one handed in from outside, goes
 * through the same routine, so their figures and verdicts are comparable. The report walks the
 * cross-sections downstream in table order, adding up the distance, and interpolates level and
 * slope for the fill lines between neighbours. The CSV and the warnings are then made from the
 * finished lines alone, the warnings relying on the verdict text and on the name given to a
 * cross-section.
 */
#include "core/model/hydraulics.h"

#include <cmath>
#include <cstdio>

#include "core/model/site_tarvel.h"

namespace
{
constexpr double gravity = 9.81;

// Geometry and flow of one line of points across the channel: depths below `level` (points
// above it count as depth 0).
hydraulic_line measure(const std::string& name, double distance, double level, double slope, const arma::vec& stations,
                       arma::vec depths, double Q, double n, const arma::mat& plan, discharge_formula formula)
{
    // Works on the by-value copy, so the caller's depths stay as they were. Points above the level
    // keep their stations: the width below still spans the whole line, dry ends included.
    depths.transform([](double d) { return d > 0 ? d : 0.0; });
    const site_tarvel site;
    hydraulic_line l;
    l.name = name;
    l.distance = distance;
    l.water_level = level;
    l.slope = slope;
    l.plan = plan.cols(0, 1);
    l.width = stations.n_elem ? stations(stations.n_elem - 1) - stations(0) : 0;
    l.area = site.profile_area(stations, depths);
    l.perimeter = site.profile_length(stations, depths);
    l.radius = l.perimeter > 0 ? l.area / l.perimeter : 0;
    l.mean_depth = l.width > 0 ? l.area / l.width : 0;
    l.max_depth = depths.n_elem ? depths.max() : 0;
    // Velocity comes from the given Q, not from a formula's discharge, so it is what this area
    // would need to pass Q. Each ratio here falls back to 0 when its divisor is not positive,
    // which keeps a dry or empty line from dividing by zero.
    l.velocity = l.area > 0 ? Q / l.area : 0;
    l.froude = l.mean_depth > 0 ? l.velocity / std::sqrt(gravity * l.mean_depth) : 0;
    l.q_run_formula = site.discharge(stations, depths, n, slope);
    l.q_manning = site.manning_discharge(stations, depths, n, slope);
    std::string verdict;
    const auto add = [&](const std::string& what) { verdict += (verdict.empty() ? "" : "; ") + what; };
    char text[160];
    // Written as a negation so that a NaN slope is reported too, which slope <= 0 would let
    // through.
    if (!(slope > 0))
        add("the water-surface slope is not positive");
    if (l.max_depth > l.width / 2) {
        std::snprintf(text, sizeof text, "depth %.2f m is more than half the width %.2f m", l.max_depth, l.width);
        add(text);
    }
    // Every line carries the reach's Q: one far from it (none at all, or twice) is not ok.
    const double carried = formula == discharge_formula::manning ? l.q_manning : l.q_run_formula;
    // For Q = 10 the band runs from 8 to 12.5, both ends accepted. The negation also catches a NaN
    // discharge, and testing Q > 0 first keeps the ratio in the message from dividing by zero.
    if (Q > 0 && !(carried >= line_q_low * Q && carried <= line_q_high * Q)) {
        std::snprintf(text, sizeof text, "discharge %.2f m3/s is %.2f Q, outside %.2f to %.2f Q", carried, carried / Q,
                      line_q_low, line_q_high);
        add(text);
    }
    if (l.velocity > 6) {
        std::snprintf(text, sizeof text, "mean velocity %.2f m/s is above 6 m/s", l.velocity);
        add(text);
    }
    if (l.froude > 1) {
        std::snprintf(text, sizeof text, "Froude number %.2f is above 1 (supercritical)", l.froude);
        add(text);
    }
    l.verdict = verdict.empty() ? "ok" : verdict;
    return l;
}

// Distances along a line of points, from its first.
arma::vec stations_of(const arma::mat& points)
{
    // A running sum of the plan distances between neighbours, so the stations never fall and the
    // last one is the line's length. It follows every bend of the line, unlike a straight distance
    // from the first point.
    arma::vec s(points.n_rows, arma::fill::zeros);
    for (arma::uword i = 1; i < points.n_rows; ++i)
        s(i) = s(i - 1) + std::hypot(points(i, 0) - points(i - 1, 0), points(i, 1) - points(i - 1, 1));
    return s;
}
} // namespace

hydraulic_line measured_line(const std::string& name, double distance, double level, double slope,
                             const arma::vec& stations, const arma::vec& depths, double Q, double n,
                             const arma::mat& plan, discharge_formula formula)
{
    // The line comes back with cross_section false, so hydraulic_warnings passes over it unless
    // the caller sets the flag.
    return measure(name, distance, level, slope, stations, depths, Q, n, plan, formula);
}

std::vector<hydraulic_line> hydraulic_report(const hydraulic_inputs& in)
{
    std::vector<hydraulic_line> lines;
    const arma::uword sections = std::min<arma::uword>(in.xs_table.n_rows, in.xs_profiles.n_slices);
    // Columns up to index 9 are read below, hence at least 10 of them; leaving here on no sections
    // also keeps sections - 1 from wrapping round, as it is unsigned.
    if (sections == 0 || in.xs_table.n_cols < 10)
        return lines;
    // The fill block's layout: for each pair, each joined row's b points in turn.
    const arma::uword rows = static_cast<arma::uword>(std::max(in.points_in_xs, 0));
    const arma::uword joined = in.site_type == site_kind::resampled_curved_fill ? rows + 1 : rows;
    const arma::uword b = static_cast<arma::uword>(std::max(in.points_between, 0));
    const arma::uword per_section = in.site_type == site_kind::profiles_straight_fill ? rows : rows + 1;
    // The point count is the only check that the layout assumed is the real one. With 3 sections,
    // b = 20 and 10 rows in a resampled curved fill, joined and per_section are both 11, so 2 * 20
    // * 11 + 3 * 11 = 473 points are expected. On any other count the report holds the
    // cross-sections only.
    const bool fill_readable =
        b > 0 && joined > 1 && in.site_points.n_rows == (sections - 1) * b * joined + sections * per_section;

    double distance = 0;
    for (arma::uword k = 0; k < sections; ++k) {
        // Column 7 holds a section's distance from the one before it, so the first row's value is
        // not used.
        if (k > 0)
            distance += in.xs_table(k, 7);
        // A type 1 RUN leaves its profiles holding the bed's elevation; the others, depths.
        const arma::mat& profile = in.xs_profiles.slice(k);
        const arma::vec depths = in.site_type == site_kind::profiles_straight_fill
                                     ? arma::vec(in.xs_table(k, 8) - profile.col(2))
                                     : arma::vec(profile.col(2));
        lines.push_back(measure("XS " + std::to_string(k + 1), distance, in.xs_table(k, 8), in.xs_table(k, 9),
                                profile.col(3), depths, in.Q, in.n, profile.cols(0, 1), in.formula));
        // hydraulic_warnings picks out its lines by this flag, which measure leaves false.
        lines.back().cross_section = true;
        if (!fill_readable || k + 1 == sections)
            continue;
        // A fill may run from either end (the curved one from its lower main coordinate):
        // its lines are taken from cross-section k on, so each gets the level of its place.
        const auto fill_line = [&](arma::uword i) {
            // Consecutive points of one line lie b rows apart. With b = 20 and joined = 11, pair k
            // = 1, point j = 2 of line i = 3 is row 220 + 40 + 3 = 263.
            arma::mat points(joined, 3);
            for (arma::uword j = 0; j < joined; ++j)
                points.row(j) = in.site_points.row(k * b * joined + j * b + i);
            return points;
        };
        const auto from_section = [&](const arma::mat& points) {
            const double cx = (in.xs_table(k, 0) + in.xs_table(k, 3)) / 2, cy = (in.xs_table(k, 1) + in.xs_table(k, 4)) / 2;
            return std::hypot(arma::mean(points.col(0)) - cx, arma::mean(points.col(1)) - cy);
        };
        // Compares the first and last stored lines by how far their mean point lies from the
        // midpoint of section k's two banks; if the first is farther, the fill was stored from the
        // other end. A single line has no direction to settle.
        const bool reversed = b > 1 && from_section(fill_line(0)) > from_section(fill_line(b - 1));
        for (arma::uword i = 0; i < b; ++i) {
            // Lines divide the gap evenly without touching either section: b = 3 gives t = 0.25,
            // 0.5 and 0.75. Between levels of 100.0 and 99.6 the first line then gets 99.9.
            const double t = double(i + 1) / double(b + 1);
            const double level = (1 - t) * in.xs_table(k, 8) + t * in.xs_table(k + 1, 8);
            const double slope = (1 - t) * in.xs_table(k, 9) + t * in.xs_table(k + 1, 9);
            // Only the choice of stored line is turned round; i keeps counting from section k, so
            // name, distance, level and slope stay in step with the place.
            const arma::mat points = fill_line(reversed ? b - 1 - i : i);
            lines.push_back(measure("fill " + std::to_string(k + 1) + "-" + std::to_string(k + 2) + " (" +
                                        std::to_string(i + 1) + " of " + std::to_string(b) + ")",
                                    distance + t * in.xs_table(k + 1, 7), level, slope, stations_of(points),
                                    level - points.col(2), in.Q, in.n, points, in.formula));
        }
    }
    return lines;
}

std::string hydraulic_report_csv(const std::vector<hydraulic_line>& lines)
{
    std::string csv = "line,distance_m,water_level_m,width_m,area_m2,wetted_perimeter_m,hydraulic_radius_m,slope,"
                      "mean_depth_m,max_depth_m,mean_velocity_m_s,froude,q_run_formula_m3_s,q_manning_m3_s,verdict,"
                      "dem_q_run_formula_m3_s,dem_q_manning_m3_s,dem_q_ratio,deep_bank,deep_bank_from\n";
    char text[512];
    for (const hydraulic_line& l : lines) {
        std::snprintf(text, sizeof text, "%s,%.3f,%.4f,%.3f,%.4f,%.4f,%.4f,%.6g,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,",
                      l.name.c_str(), l.distance, l.water_level, l.width, l.area, l.perimeter, l.radius, l.slope,
                      l.mean_depth, l.max_depth, l.velocity, l.froude, l.q_run_formula, l.q_manning);
        csv += text;
        // Quoted because a verdict can contain commas, as the discharge item does.
        csv += "\"" + l.verdict + "\"";
        // Empty until a DEM is made.
        for (const double v : {l.dem_q_run_formula, l.dem_q_manning, l.dem_ratio}) {
            if (std::isnan(v))
                std::snprintf(text, sizeof text, ",");
            else
                std::snprintf(text, sizeof text, ",%.4f", v);
            csv += text;
        }
        // A deep bank of 0 is written as an empty field rather than as a number.
        csv += "," + (l.deep_bank ? std::to_string(l.deep_bank) : std::string()) + "," + l.deep_bank_from + "\n";
    }
    return csv;
}

std::vector<std::string> hydraulic_warnings(const std::vector<hydraulic_line>& lines)
{
    // Dropping three characters from the name turns "XS 3" into "3", so a line flagged as a
    // cross-section must have a name that starts with "XS ".
    std::vector<std::string> warnings;
    for (const hydraulic_line& l : lines)
        // A cross-section without depth has its own warning, with the cause.
        if (l.cross_section && l.verdict != "ok" && l.max_depth > 0)
            warnings.push_back("Warning: cross-section " + l.name.substr(3) + ": " + l.verdict +
                               " (check Q and n).");
    return warnings;
}
