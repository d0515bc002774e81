// The same river gives the same bed whichever way the map is turned: the river's bend term
// and its curved fill depend only on the reach's own geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "core/model/run.h"
#include "core/model/site_tarvel.h"
#include "support/test_support.h"

namespace
{
arma::mat example_sections()
{
    arma::mat xs;
    xs.load(QUENDAL_EXAMPLES "/valley_xs.txt", arma::raw_ascii);
    return xs;
}

// Cross-sections across a wandering channel whose levels fall downstream.
arma::mat random_reach(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto between = [&](double a, double b) { return a + (b - a) * unit(rng); };
    arma::mat xs(0, 3);
    double x = 0, y = 0, heading = between(0, 2 * std::numbers::pi), level = 250;
    for (int k = 0; k < 7; ++k) {
        const double half = between(5, 20), normal = heading + std::numbers::pi / 2 + between(-0.4, 0.4);
        xs.insert_rows(xs.n_rows, arma::rowvec{x + half * std::cos(normal), y + half * std::sin(normal), level + between(0, 1)});
        xs.insert_rows(xs.n_rows, arma::rowvec{x - half * std::cos(normal), y - half * std::sin(normal), level + between(0, 1)});
        const double step = between(30, 90);
        heading += between(-0.6, 0.6);
        x += step * std::cos(heading);
        y += step * std::sin(heading);
        level -= between(0.05, 0.3);
    }
    return xs;
}

// The plan turned by `degrees` about (ox, oy) after mirroring x and/or y (mx, my = +1 or -1).
struct plan_change
{
    double degrees, mx, my;
};

arma::mat changed(arma::mat points, const plan_change& c, double ox, double oy)
{
    const double a = c.degrees * std::numbers::pi / 180;
    for (arma::uword r = 0; r < points.n_rows; ++r) {
        const double x = (points(r, 0) - ox) * c.mx, y = (points(r, 1) - oy) * c.my;
        points(r, 0) = ox + x * std::cos(a) - y * std::sin(a);
        points(r, 1) = oy + x * std::sin(a) + y * std::cos(a);
    }
    return points;
}

arma::mat changed_back(arma::mat points, const plan_change& c, double ox, double oy)
{
    const double a = -c.degrees * std::numbers::pi / 180;
    for (arma::uword r = 0; r < points.n_rows; ++r) {
        const double x = points(r, 0) - ox, y = points(r, 1) - oy;
        points(r, 0) = ox + (x * std::cos(a) - y * std::sin(a)) * c.mx;
        points(r, 1) = oy + (x * std::sin(a) + y * std::cos(a)) * c.my;
    }
    return points;
}

// The largest elevation difference between the points of `b` and the points of `a` at the
// same place (within 1 mm in plan); infinite when a point of `b` has none there. The two
// sites are the same bed when each holds the other's points, in whatever order.
double largest_difference(const arma::mat& a, const arma::mat& b)
{
    const arma::uvec order = arma::sort_index(a.col(0));
    const arma::vec xs = a.col(0);
    const arma::vec sorted_x = xs(order);
    double largest = 0;
    for (arma::uword r = 0; r < b.n_rows; ++r) {
        const auto from = std::lower_bound(sorted_x.begin(), sorted_x.end(), b(r, 0) - 1e-3) - sorted_x.begin();
        double nearest = std::numeric_limits<double>::infinity();
        for (arma::uword i = from; i < sorted_x.n_elem && sorted_x(i) <= b(r, 0) + 1e-3; ++i) {
            const arma::uword k = order(i);
            if (std::hypot(a(k, 0) - b(r, 0), a(k, 1) - b(r, 1)) <= 1e-3)
                nearest = std::min(nearest, std::fabs(a(k, 2) - b(r, 2)));
        }
        largest = std::max(largest, nearest);
    }
    return largest;
}

run_result quiet_run(const arma::mat& xs, site_kind type = defaults::site_type, bend_term bend = bend_term::river)
{
    run_settings settings;
    settings.site_type = type;
    settings.bend = bend;
    run_result r;
    captured_diagnostics([&] { r = run_model(xs, 40, 0.035, settings, true); }); // the map's beds may be spikes
    return r;
}
} // namespace

TEST(Orientation, TheBedIsTheSameUnderTurnsMovesAndMirrors)
{
    const plan_change changes[] = {{0, 1, 1}, {37, 1, 1}, {90, 1, 1}, {180, 1, 1}, {270, 1, 1}, {0, -1, 1}, {0, 1, -1},
                                   {123, -1, 1}};
    for (const auto& [name, reach] : {std::pair{"the example", example_sections()}, {"a random reach", random_reach(7)}})
        for (const site_kind type :
             {site_kind::profiles_straight_fill, site_kind::resampled_straight_fill, site_kind::resampled_curved_fill}) {
            const run_result base = quiet_run(reach, type);
            ASSERT_GT(base.site_points.n_rows, 400u) << name;
            const double ox = arma::mean(reach.col(0)), oy = arma::mean(reach.col(1));
            for (const plan_change& c : changes) {
                // Moved far from the origin too: a bed is no more the map's origin's than its north's.
                const double far = c.degrees == 0 ? 0 : 250000;
                arma::mat moved = changed(reach, c, ox, oy);
                moved.col(0) += far;
                arma::mat site = quiet_run(moved, type).site_points;
                site.col(0) -= far;
                const double difference = largest_difference(base.site_points, changed_back(site, c, ox, oy));
                EXPECT_LE(difference, 1e-3) << name << ", site type " << site_type_number(type) << ", turned by "
                                            << c.degrees << " degrees, mirrored " << c.mx << " " << c.my;
            }
        }
}

// The map's term turns with the map: the same example mirrored is another bed (kept only to
// reproduce earlier results).
TEST(Orientation, TheMapsTermDependsOnWhereNorthIs)
{
    const arma::mat reach = example_sections();
    const double ox = arma::mean(reach.col(0)), oy = arma::mean(reach.col(1));
    const plan_change mirror{0, -1, 1};
    const run_result base = quiet_run(reach, defaults::site_type, bend_term::map);
    const run_result mirrored = quiet_run(changed(reach, mirror, ox, oy), defaults::site_type, bend_term::map);
    EXPECT_GT(largest_difference(base.site_points, changed_back(mirrored.site_points, mirror, ox, oy)), 0.1);
}

// A section drawn exactly north-south (both banks in one pixel column) is a section like any
// other: its bed is that of the same section turned by 0.01 degrees.
TEST(Orientation, ANorthSouthSectionIsOrdinary)
{
    arma::mat straight = {{0, 10, 101}, {0, -10, 100.5}, {100, 10, 100.6}, {100, -10, 100.2}, {200, 9, 100.2},
                          {200, -11, 100.1}};
    arma::mat turned = straight;
    for (arma::uword k = 0; k < turned.n_rows; k += 2)
        turned.rows(k, k + 1) = changed(straight.rows(k, k + 1), {0.01, 1, 1}, straight(k, 0), 0);
    const run_result a = quiet_run(straight), b = quiet_run(turned);
    EXPECT_TRUE(a.warnings.empty()) << a.log;
    for (arma::uword k = 0; k < a.xs_profiles.n_slices; ++k) {
        EXPECT_GT(arma::max(a.xs_profiles.slice(k).col(2)), 0.1) << "cross-section " << k + 1;
        EXPECT_LE(arma::max(arma::abs(a.xs_profiles.slice(k).col(2) - b.xs_profiles.slice(k).col(2))), 1e-3)
            << "cross-section " << k + 1;
    }
}

// Removing a cross-section changes the terms of the one after it only, and leaves no section
// deeper than half its width.
TEST(Orientation, RemovingASectionChangesOnlyItsNeighbour)
{
    const site_tarvel site;
    for (const arma::mat& reach : {example_sections(), random_reach(11)}) {
        const arma::mat all = site.build_river_shape_terms(site.build_xs_table(reach));
        const arma::uword sections = reach.n_rows / 2;
        for (arma::uword gone = 1; gone + 1 < sections; ++gone) {
            arma::mat fewer = reach;
            fewer.shed_rows(2 * gone, 2 * gone + 1);
            const arma::mat terms = site.build_river_shape_terms(site.build_xs_table(fewer));
            for (arma::uword k = 0; k < terms.n_rows; ++k)
                if (k != gone) // the one after the removed section now follows another
                    EXPECT_TRUE(arma::approx_equal(terms.row(k), all.row(k < gone ? k : k + 1), "absdiff", 0))
                        << "section " << gone + 1 << " removed, terms of row " << k;
            const run_result r = quiet_run(fewer);
            for (arma::uword k = 0; k < r.xs_profiles.n_slices; ++k) {
                const arma::mat& p = r.xs_profiles.slice(k);
                EXPECT_LE(arma::max(p.col(2)), p(p.n_rows - 1, 3) / 2)
                    << "section " << gone + 1 << " removed: cross-section " << k + 1 << " is deeper than half its width";
            }
        }
    }
}
