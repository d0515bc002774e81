/*
 * Takes cross-section points to a finished site, or throws. run_model first has check_run_inputs
 * refuse unusable inputs, then hands over to compute and turns any other standard exception from
 * it into a QuendalError. compute fills one run_result in a fixed order: cross-section table,
 * shape terms, a depth profile per cross-section, then the site points. The profiles hold depths
 * until build_site, which for type 1 overwrites them with elevations, so the hydraulic and
 * plausibility checks have to come before it. A throw at any stage drops the whole result.
 */
#include "core/model/run.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "core/model/checks.h"
#include "core/model/hydraulics.h"
#include "core/model/plausibility.h"
#include "core/model/site_tarvel.h"
#include "core/reach/section_order.h"

using checks::num;

namespace
{
// A count too large for an int, in full digits.
std::string whole(double count)
{
    // The largest double has 309 digits before its point, so 400 characters hold any double with
    // its sign and ending zero.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", count);
    return text;
}
} // namespace

void check_run_inputs(const arma::mat& xs_points, double Q, double n, const run_settings& settings)
{
    if (xs_points.n_rows == 0)
        throw run_refused("Define XS!!");
    if (n == 0 || Q == 0)
        throw run_refused("Q or n is not available!!");
    // Must precede the loop below, which reads columns 0 to 2 of the rows.
    if (xs_points.n_cols < 3)
        throw run_refused("The cross-section points have " + std::to_string(xs_points.n_cols) +
                           " columns; x, y and z are needed.");
    if (xs_points.n_rows < 4)
        throw run_refused("At least two cross-sections (four points) are needed; there are " +
                           std::to_string(xs_points.n_rows) + " cross-section points.");
    // Rows k and k + 1 are the two bank points of one cross-section: k = 2 is cross-section 2.
    // With 5 rows k takes only 0 and 2.
    for (arma::uword k = 0; k + 1 < xs_points.n_rows; k += 2) {
        const std::string name = "cross-section " + std::to_string(k / 2 + 1);
        for (arma::uword r = k; r < k + 2; ++r)
            for (arma::uword c = 0; c < 3; ++c)
                if (!std::isfinite(xs_points(r, c)))
                    throw run_refused("The " + name + " has a coordinate that is not a finite number (bank point " +
                                      std::to_string(r - k + 1) + ").");
        // Only x and y count, so two points one above the other are refused too. The width divides
        // every station in model_section; 0 would make the depths not numbers.
        if (xs_points(k, 0) == xs_points(k + 1, 0) && xs_points(k, 1) == xs_points(k + 1, 1))
            throw run_refused("The " + name + " has no width: its bank points coincide.");
    }
    if (const auto fault = river_order_fault(xs_points))
        throw run_refused("The cross-sections are not in river order: " + *fault +
                          ". List them from upstream to downstream, or order lines from a GIS file by a field "
                          "of theirs (an order field) or along a centre line drawn from upstream.");
    // An odd count loses one: 21 gives 20, while 1 gives 0 and is refused. compute repeats this
    // rounding, and the two must agree.
    const int even = settings.n_points_in_xs - settings.n_points_in_xs % 2;
    if (even < 2)
        throw run_refused("A cross-section needs at least 2 points; the number of points in a "
                           "cross-section is " +
                           std::to_string(settings.n_points_in_xs) + ".");
    if (settings.n_points_between_xs < 0)
        throw run_refused("The number of points between cross-sections cannot be negative; it "
                           "is " +
                           std::to_string(settings.n_points_between_xs) + ".");
    // Written as a negation so that a NaN step is refused as well.
    if (!(settings.depth_step > 0))
        throw run_refused("The depth iteration step must be greater than 0; it is " +
                           num(settings.depth_step) + ".");
    // An enum can hold a number outside its names. The message counts as users do: a stored 3 is
    // reported as 4.
    if (static_cast<int>(settings.site_type) < 0 || static_cast<int>(settings.site_type) > 2)
        throw run_refused("The site type must be 1, 2 or 3; it is " +
                          std::to_string(site_type_number(settings.site_type)) + ".");
    // Worked out in doubles, since the product could overflow an int. Ten cross-sections with 20
    // points each and 20 between them give 10 * 21 * 21 = 4410. The first + 1 is there because a
    // resampled cross-section has one row more than its point count.
    const double sections = std::floor(xs_points.n_rows / 2.0);
    const double site_points = sections * (even + 1.0) * (settings.n_points_between_xs + 1.0);
    if (site_points > max_site_points)
        throw run_refused("The site would have about " + whole(site_points) + " points; at most " +
                          whole(max_site_points) +
                          " fit in memory. Use fewer points in a cross-section or between cross-sections.");
    if (settings.params.n_elem < 4)
        throw run_refused("The shaping parameters need 4 values (intercept, a, b, ST); there are " +
                           std::to_string(settings.params.n_elem) + ".");
}

namespace
{
// The cross-sections whose bank points share their x, as "cross-section 2" or
// "cross-sections 2, 5": such a pair makes the shape terms not numbers.
std::string sections_sharing_x(const arma::mat& xs_table)
{
    std::string numbers;
    arma::uword count = 0;
    // Columns 0 and 3 are the x of bank points 1 and 2. The singular or plural wording has to wait
    // until all rows are counted.
    for (arma::uword k = 0; k < xs_table.n_rows; ++k)
        if (xs_table(k, 0) == xs_table(k, 3)) {
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(k + 1);
            ++count;
        }
    // The empty string means no such cross-section; zero_depth_cause tests for it.
    return count == 0 ? std::string() : (count == 1 ? "cross-section " : "cross-sections ") + numbers;
}

// Why a cross-section's modelled depths all ended as 0.
std::string zero_depth_cause(const arma::mat& table_row, const arma::mat& terms_row, const std::string& sharing_x)
{
    const double slope = table_row(9);
    // NaN fails every comparison, so it needs its own test.
    if (std::isnan(slope))
        return "its water-surface slope is not a number";
    // With a slope of 0 the discharge stays 0 however deep the profile, so model_section scales
    // the depths until they overflow and then sets them to 0.
    if (slope == 0)
        return "its water-surface slope is 0";
    if (slope < 0)
        return "its water-surface slope is negative";
    // Terms 0 and 3 are the two that enter the shaping equation; 1 and 2 are only compared with
    // each other.
    if (!std::isfinite(terms_row(0)) || !std::isfinite(terms_row(3)))
        return "its shape terms are not numbers" +
               (sharing_x.empty() ? std::string() : " (the bank points of " + sharing_x + " share their x)");
    return "the shaping parameters give it no depth";
}

// Puts the line in both places, so the list and the log stay in step; only the log gets the line
// break.
void warn(run_result& result, const std::string& line)
{
    result.warnings.push_back(line);
    result.log += line + "\n";
}

// The first three columns of the pieces, one after another, in one allocation: joining them
// one at a time would copy the growing site again for every cross-section.
arma::mat stack_xyz(const std::vector<arma::mat>& pieces)
{
    arma::uword rows = 0;
    for (const arma::mat& piece : pieces)
        rows += piece.n_rows;
    arma::mat site(rows, 3);
    arma::uword at = 0;
    for (const arma::mat& piece : pieces) {
        // An empty piece has no last row: at + 0 - 1 would fall before at, and wrap round when at
        // is 0.
        if (piece.n_rows == 0)
            continue;
        // A fourth column, the station in a profile, is left behind. Pieces of 3 and 5 rows land
        // in rows 0 to 2 and 3 to 7.
        site.rows(at, at + piece.n_rows - 1) = piece.cols(0, 2);
        at += piece.n_rows;
    }
    return site;
}

// A site is never handed back with a value that is not a finite number: the cross-sections
// whose modelled beds hold one are named.
void refuse_non_finite(const run_result& r, site_kind kind)
{
    if (r.site_points.is_finite())
        return;
    // Type 1 leaves its elevations in xs_profiles, the other types in xs_resampled.
    const arma::cube& beds = kind == site_kind::profiles_straight_fill ? r.xs_profiles : r.xs_resampled;
    std::string named;
    for (arma::uword k = 0; k < beds.n_slices; ++k)
        if (!beds.slice(k).cols(0, 2).is_finite())
            named += (named.empty() ? "" : ", ") + std::to_string(k + 1);
    // If every bed is finite, the bad value can only have arisen in the fill.
    throw QuendalError("The site holds values that are not finite numbers" +
                       (named.empty() ? std::string(" in the fill between cross-sections")
                                      : " in cross-section(s) " + named) +
                       "; it was not kept. Check those cross-sections' points and the shaping parameters.");
}

// Needs depths in xs_profiles, water levels in column 8 of xs_table and xs_resampled already sized
// to m + 1 rows. Running it twice on one type 1 result would subtract the depths' elevations
// again.
void build_site(const site_tarvel& site, const run_settings& settings, run_result& r)
{
    const arma::uword N = r.xs_table.n_rows;
    const int m = r.n_points_in_xs;
    const double b = settings.n_points_between_xs;
    std::vector<arma::mat> pieces; // the fill between each pair, then every cross-section

    r.log += "SITE: type " + std::to_string(site_type_number(settings.site_type)) + "\n";
    if (settings.site_type == site_kind::profiles_straight_fill) {
        // Depth becomes elevation in place: level 312.5 and depth 2 give 310.5. All profiles are
        // converted before the next loop, which reads two neighbours at a time.
        for (arma::uword k = 0; k < N; ++k) {
            const double level = r.xs_table(k, 8);
            r.xs_profiles.slice(k).col(2).transform([level](double d) {
                const double e = level - d;
                return e / e == 1.0 ? e : level; // 0, infinite or NaN: the water level
            });
        }
        for (arma::uword k = 1; k < N; ++k)
            pieces.push_back(site.interpolate_between_sections(r.xs_profiles.slice(k - 1), r.xs_profiles.slice(k), b));
        pieces.push_back(site.flatten_sections(r.xs_profiles));
        r.site_points = stack_xyz(pieces);
        return;
    }

    for (arma::uword k = 0; k < N; ++k) {
        arma::mat resampled = site.resample_cross_section(r.xs_profiles.slice(k), m);
        // Resampling works on depths, so the change to elevations comes after it. xs_profiles
        // keeps its depths here, unlike in type 1.
        resampled.col(2) = r.xs_table(k, 8) - resampled.col(2);
        r.xs_resampled.slice(k) = resampled;
    }
    if (settings.site_type == site_kind::resampled_straight_fill) {
        // The last row, bank point 2, is not joined by the straight fill.
        for (arma::uword k = 1; k < N; ++k)
            pieces.push_back(site.interpolate_between_sections(r.xs_resampled.slice(k - 1).rows(0, m - 1),
                                                               r.xs_resampled.slice(k).rows(0, m - 1), b));
    } else {
        for (arma::uword k = 0; k + 1 < N; ++k) {
            const arma::mat &a = r.xs_resampled.slice(k), &b = r.xs_resampled.slice(k + 1);
            // check_run_inputs has refused negative counts, so the cast cannot wrap.
            const auto count = static_cast<unsigned>(settings.n_points_between_xs);
            pieces.push_back(settings.bend == bend_term::map ? site.curve_between_sections(a, b, count)
                                                             : site.curve_between_sections_along_reach(a, b, count));
        }
    }
    pieces.push_back(site.flatten_sections(r.xs_resampled));
    r.site_points = stack_xyz(pieces);
}

run_result compute(const arma::mat& xs_points, double Q, double n, const run_settings& settings,
                   bool allow_implausible, const arma::vec& deep_marks)
{
    const site_tarvel site;
    run_result r;
    r.xs_table = site.build_xs_table(xs_points);
    // One positive slope is enough to go on. NaN slopes do not count as positive, so a table of
    // them is refused here.
    if (!arma::any(r.xs_table.col(9) > 0.0))
        throw run_refused("No water level falls from one cross-section to the next, so no "
                          "water-surface slope is positive and the channel carries no flow. "
                          "Are the cross-sections listed from upstream to downstream?");
    // A level the table's rule replaced (one that rose downstream) is told, section by section.
    for (arma::uword k = 0; k < r.xs_table.n_rows; ++k) {
        // Columns 2 and 5 are the banks' elevations. Banks at 101.20 and 100.90 with a level of
        // 100.50 are reported as 0.40 m lower.
        const double lower_bank = std::min(r.xs_table(k, 2), r.xs_table(k, 5)), level = r.xs_table(k, 8);
        if (level == lower_bank)
            continue;
        char text[320];
        std::snprintf(text, sizeof text,
                      "Warning: cross-section %llu: its water level, the lower bank's %.2f m, rises above the one "
                      "upstream; it was replaced by %.2f m (%.2f m %s). Check the order of the cross-sections and "
                      "their banks' elevations.",
                      static_cast<unsigned long long>(k + 1), lower_bank, level, std::fabs(lower_bank - level),
                      level < lower_bank ? "lower" : "higher");
        warn(r, text);
    }
    // build_site picks its curved fill by the same bend setting, so terms and fill follow one
    // convention.
    r.shape_terms = settings.bend == bend_term::map ? site.build_shape_terms(r.xs_table)
                                                    : site.build_river_shape_terms(r.xs_table);
    r.n_points_in_xs = settings.n_points_in_xs - settings.n_points_in_xs % 2;

    const arma::uword N = r.xs_table.n_rows;
    const int m = r.n_points_in_xs;
    const std::string sharing_x = sections_sharing_x(r.xs_table);
    refuse_undefined_shapes(r.shape_terms, settings.params, sharing_x);
    for (const std::string& line : parameter_range_warnings(settings.params))
        warn(r, line);
    r.xs_profiles.zeros(m, 4, N);
    // Has to be ready before the loop: a bank of 1 or 2 makes model_section mirror the shape if
    // needed, and 0 leaves the choice to the bank lengths.
    r.deep_banks = deep_banks(deep_marks, N);
    for (arma::uword k = 0; k < N; ++k) {
        depth_iteration_report report;
        r.xs_profiles.slice(k) =
            site.model_section(static_cast<unsigned>(m), r.shape_terms.row(k), r.xs_table.row(k), Q, n,
                               settings.params, settings.depth_step, &report, settings.formula, r.deep_banks[k].bank);
        // With m even the deepest point is never exactly in the middle, so this gives 1 or 2: of
        // 20 points, index 9 gives 1 and index 10 gives 2.
        if (r.deep_banks[k].bank == 0)
            r.deep_banks[k].bank = deepest_half(r.xs_profiles.slice(k).col(2));
        // A section that carries no flow, or not Q, has no bed to stand behind: no site.
        const std::string name = "Cross-section " + std::to_string(k + 1) + ": ";
        // Tested apart from the depths, because a profile stopped here may still hold nonzero
        // ones.
        if (report.stopped_at_bound)
            throw QuendalError(name + "the depth iteration stopped after " +
                               std::to_string(site_tarvel::max_depth_passes) +
                               " passes without its discharge reaching Q; the site was not built.");
        // Also catches depths that overflowed during the iteration, which come back as 0.
        if (arma::all(r.xs_profiles.slice(k).col(2) == 0.0))
            throw QuendalError(name + "every modelled depth is 0 (" +
                               zero_depth_cause(r.xs_table.row(k), r.shape_terms.row(k), sharing_x) +
                               "), so it carries no flow; the site was not built.");
    }
    // One row more than the profiles. For type 1 it stays all zeros.
    r.xs_resampled.zeros(m + 1, 4, N);

    // Depths, velocities and flows no river has are told, not passed over in silence. Before
    // the site is built every profile still holds depths (as a type 3 RUN leaves them).
    const hydraulic_inputs checked{r.xs_table, r.xs_profiles, r.site_points, site_kind::resampled_curved_fill, 0, m, Q, n,
                                   settings.formula};
    for (const std::string& line : hydraulic_warnings(hydraulic_report(checked)))
        warn(r, line);
    // Decided before build_site, so a refused bed costs no site building.
    if (const std::vector<std::string> implausible = implausible_sections(r.xs_profiles); !implausible.empty()) {
        if (!allow_implausible)
            throw implausible_bed(implausible);
        for (const std::string& line : implausible)
            warn(r, "Warning: " + line);
    }
    build_site(site, settings, r);
    refuse_non_finite(r, settings.site_type);
    r.log += "The site was build\n";
    return r;
}
} // namespace

run_result run_model(const arma::mat& xs_points, double Q, double n, const run_settings& settings,
                     bool allow_implausible, const arma::vec& deep_marks)
{
    // Outside the try, so its refusals reach the caller unchanged.
    check_run_inputs(xs_points, Q, n, settings);
    try {
        return compute(xs_points, Q, n, settings, allow_implausible, deep_marks);
    } catch (const QuendalError&) {
        // Rethrows the original object, so an implausible_bed keeps its type and its findings.
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler must stand before the general one.
        throw QuendalError("The run needs more memory than is available; try fewer points in a "
                           "cross-section or between cross-sections.");
    } catch (const std::exception& e) {
        // Every operation checks its inputs; this is the last net for anything they missed.
        throw QuendalError(std::string("The run stopped on an internal error (") + e.what() +
                           "). The project was not changed.");
    }
}
