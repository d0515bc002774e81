// A DEM a 2D flow model can trust: the same bed wherever the map's origin is, cells centred
// on a lattice terrain's points, transitions instead of walls, and refusals of nonsense.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <sched.h>

#include "core/dem/channel.h"
#include "core/dem/dem_conveyance.h"
#include "core/dem/dem_raster.h"
#include "core/model/diagnostics.h"
#include "core/model/hydraulics.h"
#include "core/project/project.h"
#include "support/test_support.h"
#include "support/settings_cases.h"

namespace
{
using quiet_model = diagnostics_capture; // the model's lines kept from the output

// The example valley after a RUN, its terrain and cross-sections turned by `quarter_turns`
// right angles anticlockwise about (512250, 1043100) and moved by (dx, dy).
project example_valley(double dx = 0, double dy = 0, std::optional<double> taper = std::nullopt,
                       bend_term bend = bend_term::river, int quarter_turns = 0)
{
    const quiet_model quiet;
    project p;
    p.change_settings(changed(p.settings(), [&](project_settings& s) { s.run.bend = bend; }));
    p.load_terrain(QUENDAL_EXAMPLES "/valley_dmt.xyz");
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    for (arma::mat* m : {&p.dmt_points, &p.xs_points}) {
        for (int turn = 0; turn < quarter_turns; ++turn) {
            const arma::vec x = m->col(0) - 512250, y = m->col(1) - 1043100;
            m->col(0) = 512250 - y;
            m->col(1) = 1043100 + x;
        }
        m->col(0) += dx;
        m->col(1) += dy;
    }
    p.run(40, 0.035);
    p.change_settings(changed(p.settings(), [&](project_settings& s) { s.dem.taper = taper; }));
    return p;
}

// `p` with the sections' fill as the bed between its cross-sections.
project with_sections_fill(project p)
{
    p.change_settings(changed(p.settings(), [](project_settings& s) { s.dem.between = bed_between::sections; }));
    return p;
}

// The largest step between cells 1 m apart along the line out of the reach through the
// deepest bed point of each end section, from 3 m inside to 15 m beyond (where the valley's
// own terrain has steps of its own).
double largest_step_at_the_ends(const project& p, const dem_raster& dem)
{
    const arma::cube& sections = p.finished_sections();
    double largest = 0;
    for (const auto& [end, neighbour] : {std::pair<arma::uword, arma::uword>{0, 1}, {sections.n_slices - 1, sections.n_slices - 2}}) {
        const arma::mat& s = sections.slice(end);
        const arma::uword deepest = s.col(2).index_min();
        const arma::uword last = s.n_rows - 1;
        double nx = -(s(last, 1) - s(0, 1)), ny = s(last, 0) - s(0, 0);
        const double length = std::hypot(nx, ny);
        nx /= length, ny /= length;
        const arma::mat& o = sections.slice(neighbour);
        if (nx * (s(0, 0) - o(0, 0)) + ny * (s(0, 1) - o(0, 1)) < 0)
            nx = -nx, ny = -ny;
        double previous = NAN;
        for (double d = -3; d <= 15; d += 1) {
            const double x = s(deepest, 0) + nx * d, y = s(deepest, 1) + ny * d;
            const int c = static_cast<int>(std::floor((x - dem.grid.left) / dem.grid.cell_width));
            const int r = static_cast<int>(std::floor((dem.grid.top - y) / dem.grid.cell_height));
            const double v = dem.at(r, c);
            if (!std::isnan(previous))
                largest = std::max(largest, std::fabs(v - previous));
            previous = v;
        }
    }
    return largest;
}
} // namespace

namespace
{
// The DEM made with the thread pinned to its first core, so that every step takes one thread.
project::dem_made made_on_one_core(const project& p, double cell)
{
    cpu_set_t all, one;
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    project::dem_made made = p.make_dem(cell);
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    return made;
}
} // namespace

TEST(DemTrust, TheDemIsTheSameOnOneCoreAsOnEvery)
{
    // The bed between sections laid out on threads of its own while the terrain's cells are
    // made, the channel's cells shared between the cores: the same cells, report and log
    // either way.
    const project p = example_valley();
    for (const bed_between between : {bed_between::sections, bed_between::channel})
        for (const double cell : {0.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << (between == bed_between::sections ? "sections" : "channel") << ", "
                                            << cell << " m");
            project q = p;
            q.change_settings(changed(q.settings(), [&](project_settings& s) { s.dem.between = between; }));
            const project::dem_made one = made_on_one_core(q, cell), every = q.make_dem(cell);
            EXPECT_TRUE(one.dem.cells == every.dem.cells);
            EXPECT_EQ(one.log, every.log);
            EXPECT_EQ(hydraulic_report_csv(one.report), hydraulic_report_csv(every.report));
        }
}

TEST(DemTrust, TheBedDoesNotDependOnWhereTheOriginIs)
{
    // The sections' fill on the map term's bed: the river term's bed puts a bank cell where
    // GDAL's gridding of the site picks its triangles by the coordinates' rounding (0.8 mm
    // apart at one cell).
    const project here = with_sections_fill(example_valley(0, 0, std::nullopt, bend_term::map));
    const project far = with_sections_fill(example_valley(-350000, -5200000, std::nullopt, bend_term::map));
    const project::dem_made a = here.make_dem(1.0), b = far.make_dem(1.0);
    ASSERT_EQ(a.dem.grid.columns, b.dem.grid.columns);
    ASSERT_EQ(a.dem.grid.rows, b.dem.grid.rows);
    EXPECT_NEAR(a.dem.grid.left - 350000, b.dem.grid.left, 1e-6);
    double largest = 0;
    for (std::size_t k = 0; k < a.dem.cells.size(); ++k)
        largest = std::max(largest, std::fabs(double(a.dem.cells[k]) - b.dem.cells[k]));
    EXPECT_LE(largest, 1e-4); // float precision at 250 m is 1.5e-5
    arma::mat moved = here.merged_points();
    moved.col(0) -= 350000;
    moved.col(1) -= 5200000;
    EXPECT_TRUE(arma::approx_equal(moved, far.merged_points(), "absdiff", 1e-6));
}

TEST(DemTrust, CellsOfALatticeTerrainAreCentredOnItsPoints)
{
    arma::mat t(0, 3);
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j)
            t.insert_rows(t.n_rows, arma::rowvec{512000.0 + i, 1043000.0 + j, 200 + std::sin(i * 7.0 + j)});
    const raster_geometry g = grid_over(t, 1.0, "cell");
    EXPECT_EQ(g.left, 511999.5);
    EXPECT_EQ(g.top, 1043019.5);
    EXPECT_EQ(g.columns, 30); // no column or row without a point
    EXPECT_EQ(g.rows, 20);
    const dem_raster cells = terrain_cells(t, g);
    for (arma::uword k = 0; k < t.n_rows; ++k) {
        const int c = static_cast<int>(t(k, 0) - 512000), r = static_cast<int>(1043019 - t(k, 1));
        EXPECT_EQ(cells.at(r, c), static_cast<float>(t(k, 2))) << k;
    }
    const raster_geometry edges = grid_over(t, 1.0, "cell", cell_alignment::edge);
    EXPECT_EQ(edges.left, 512000.0);
    EXPECT_EQ(edges.top, 1043019.0);
}

TEST(DemTrust, TransitionsInsteadOfWallsAtTheEnds)
{
    const project cut = example_valley(0, 0, 0.0), tapered = example_valley();
    const double wall = largest_step_at_the_ends(cut, cut.make_dem(1.0).dem);
    const double step = largest_step_at_the_ends(tapered, tapered.make_dem(1.0).dem);
    std::printf("the largest step between cells 1 m apart out of the reach's ends: %.2f m cut, %.2f m with "
                "transitions\n", wall, step);
    // Cut, the bed ends in a wall of most of its depth; the transition over the end's width
    // (about 15 m) rises at most 1.5 times depth / width a metre, less than the bed's own
    // slope across the channel.
    EXPECT_GT(wall, 0.5);
    EXPECT_LT(step, wall / 3);
}

// Told as the coordinates that do not meet, whichever bed: not as water the channel's
// terrain does not show.
TEST(DemTrust, CrossSectionsOutsideTheTerrainAreRefused)
{
    project p = example_valley();
    p.dmt_points.col(0) += 10000; // the terrain elsewhere
    for (const bed_between between : {bed_between::channel, bed_between::sections}) {
        p.change_settings(changed(p.settings(), [&](project_settings& s) { s.dem.between = between; }));
        const std::string refusal = refusal_of([&] { p.make_dem(1.0); });
        EXPECT_NE(refusal.find("the cross-sections lie outside it"), std::string::npos) << refusal;
    }
}

TEST(DemTrust, TheReportCarriesQAtEveryCrossSectionByTheRunsFormula)
{
    for (const discharge_formula formula : {discharge_formula::root_radius, discharge_formula::manning}) {
        const quiet_model quiet;
        project p;
        p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
        p.change_settings(changed(p.settings(), [&](project_settings& s) { s.run.formula = formula; }));
        p.run(40, 0.035);
        const std::vector<hydraulic_line> lines = p.hydraulic_report();
        int sections = 0;
        for (const hydraulic_line& l : lines) {
            if (l.name.rfind("XS ", 0) != 0)
                continue;
            ++sections;
            const double q = formula == discharge_formula::manning ? l.q_manning : l.q_run_formula;
            // The iteration stops one scaling of 1 % after crossing Q, and the discharge
            // grows as about the depth to the power 5/3: two scalings' worth bound it.
            EXPECT_GE(q, 40 / std::pow(1.01, 4)) << l.name;
            EXPECT_LE(q, 40 * std::pow(1.01, 4)) << l.name;
            EXPECT_NEAR(l.radius, l.area / l.perimeter, 1e-12);
            EXPECT_NEAR(l.q_manning / l.q_run_formula, std::pow(l.radius, 2.0 / 3) / std::sqrt(l.radius), 1e-9);
        }
        EXPECT_EQ(sections, 9);
        EXPECT_EQ(lines.size(), 9u + 8u * 20u); // and twenty fill lines between each pair
    }
}

TEST(DemTrust, ARoughnessTenTimesTooLargeWarns)
{
    const quiet_model quiet;
    project p;
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    const run_result r = p.run(40, 0.35);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_NE(r.warnings[0].find("more than half the width"), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[0].find("check Q and n"), std::string::npos);
}

namespace
{
// The example's terrain lattice (1 m, x from 512000, y from 1043000) and its bilinear
// value anywhere inside it.
struct example_lattice
{
    arma::mat z; // z(i, j) at x = 512000 + i, y = 1043000 + j
    explicit example_lattice(const arma::mat& points) : z(500, 200, arma::fill::value(NAN))
    {
        for (arma::uword k = 0; k < points.n_rows; ++k)
            z(static_cast<arma::uword>(std::lround(points(k, 0) - 512000)),
              static_cast<arma::uword>(std::lround(points(k, 1) - 1043000))) = points(k, 2);
    }
    double at(double x, double y) const
    {
        const double fi = x - 512000, fj = y - 1043000;
        const double i0 = std::floor(fi), j0 = std::floor(fj);
        if (!(i0 >= 0 && j0 >= 0 && i0 + 1 < z.n_rows && j0 + 1 < z.n_cols))
            return NAN;
        const double ti = fi - i0, tj = fj - j0;
        const auto v = [&](double i, double j) { return z(static_cast<arma::uword>(i), static_cast<arma::uword>(j)); };
        return (1 - ti) * (1 - tj) * v(i0, j0) + ti * (1 - tj) * v(i0 + 1, j0) + (1 - ti) * tj * v(i0, j0 + 1) +
               ti * tj * v(i0 + 1, j0 + 1);
    }
};
} // namespace

TEST(DemTrust, TheBurnOnlyLowersAndReachesEveryCellOnTheOutline)
{
    for (int turns = 0; turns < 4; ++turns)
    for (const double cell : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(std::to_string(cell) + " m, turned " + std::to_string(90 * turns));
        // The sections' outline and its fill: the channel's own bed is ChannelBed's.
        const project p = with_sections_fill(example_valley(0, 0, std::nullopt, bend_term::river, turns));
        const arma::mat outline = channel_outline(p.finished_sections(), p.site_points, *p.run_site_type, p.run_points_between);
        const project::dem_made made = p.make_dem(cell);
        const dem_raster& dem = made.dem;
        const dem_raster terrain = terrain_cells(p.dmt_points, dem.grid);
        std::size_t above_terrain = 0, above_water = 0, on_last_line = 0;
        for (std::size_t k = 0; k < dem.cells.size(); ++k)
            above_terrain += dem.cells[k] > terrain.cells[k];
        EXPECT_EQ(above_terrain, 0u);
        // Every cell whose centre is inside or on the outline is at or below the water level
        // of the report's line nearest to it (lines about 0.7 m apart: 0.01 m of slope).
        const auto spans = cells_inside(outline, dem.grid);
        const arma::mat& last = p.finished_sections().slice(p.finished_sections().n_slices - 1);
        for (int r = 0; r < dem.grid.rows; ++r)
            for (const auto& [first, end] : spans[static_cast<std::size_t>(r)])
                for (int c = first; c <= end; ++c) {
                    const double x = dem.centre_x(c), y = dem.centre_y(r);
                    double nearest = INFINITY, level = NAN;
                    for (const hydraulic_line& l : made.report)
                        for (arma::uword i = 0; i < l.plan.n_rows; ++i)
                            if (const double d = std::hypot(l.plan(i, 0) - x, l.plan(i, 1) - y); d < nearest)
                                nearest = d, level = l.water_level;
                    above_water += dem.at(r, c) > level + 0.01;
                    // Centres on the last section's line, where the scanned water surface stood.
                    const double ax = last(0, 0), ay = last(0, 1), bx = last(last.n_rows - 1, 0) - ax,
                                 by = last(last.n_rows - 1, 1) - ay;
                    on_last_line += std::fabs((x - ax) * by - (y - ay) * bx) / std::hypot(bx, by) < 1e-6;
                }
        EXPECT_EQ(above_water, 0u);
        if (cell == 1.0) {
            EXPECT_GT(on_last_line, 0u) << "the example puts cell centres on its last section's line";
        }
        // What the DEM carries along the interior lines, at its own cells: Q at the
        // cross-sections, and at every line what the line's modelled bed carries (the fill
        // between two sections need not carry Q itself: up to 1.06 Q on the example).
        double lowest = INFINITY, highest = 0, kept_lowest = INFINITY, kept_highest = 0;
        for (const hydraulic_line& l : made.report)
            if (l.name != "XS 1" && l.name != "XS 9") {
                if (l.name.rfind("XS ", 0) == 0) {
                    lowest = std::min(lowest, l.dem_ratio);
                    highest = std::max(highest, l.dem_ratio);
                }
                kept_lowest = std::min(kept_lowest, l.dem_q_run_formula / l.q_run_formula);
                kept_highest = std::max(kept_highest, l.dem_q_run_formula / l.q_run_formula);
            }
        std::printf("cells of %.1f m, turned %d: the DEM carries %.3f to %.3f Q along the interior cross-sections, "
                    "%.3f to %.3f of what each interior line's bed carries\n",
                    cell, 90 * turns, lowest, highest, kept_lowest, kept_highest);
        EXPECT_GE(lowest, dem_ratio_low);
        EXPECT_LE(highest, dem_ratio_high);
        EXPECT_GT(kept_lowest, 0.92);
        EXPECT_LT(kept_highest, 1.01) << "the burn only lowers, and keeps the bed's flow area";
    }
}

TEST(DemTrust, EachCellsPointsHaveTheirCentroidAtItsCentre)
{
    // A plane on a 1 m lattice: a cell's value is the plane at its points' centroid, so the
    // DEM equals the plane at each cell's centre only when the two coincide.
    arma::mat plane(0, 3);
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j)
            plane.insert_rows(plane.n_rows, arma::rowvec{700000.0 + i, 1200000.0 + j, 300 + 0.3 * i - 0.2 * j});
    const quiet_model quiet;
    project valley;
    valley.load_terrain(QUENDAL_EXAMPLES "/valley_dmt.xyz");
    const example_lattice lattice(valley.dmt_points);
    for (const cell_alignment align : {cell_alignment::centre, cell_alignment::edge})
        for (const double cell : {0.5, 1.0, 2.0, 3.0}) {
            SCOPED_TRACE(std::to_string(cell) + (align == cell_alignment::edge ? " edge" : " centre"));
            const raster_geometry g = grid_over(plane, cell, "cell", align);
            const dem_raster dem = terrain_cells(plane, g);
            double largest = 0;
            for (int r = 1; r + 1 < g.rows; ++r) // the outermost cells may lack the points beyond
                for (int c = 1; c + 1 < g.columns; ++c)
                    largest = std::max(largest, std::fabs(dem.at(r, c) - (300 + 0.3 * (dem.centre_x(c) - 700000) -
                                                                          0.2 * (dem.centre_y(r) - 1200000))));
            if (cell >= 1) { // whole multiples of the lattice's spacing
                EXPECT_LT(largest, 1e-3);
            }

            // The example: the DEM against the terrain's own value at each cell's centre fits
            // far better than against the value half a lattice spacing off it.
            const raster_geometry eg = grid_over(valley.dmt_points, cell, "cell", align);
            const dem_raster example = terrain_cells(valley.dmt_points, eg);
            double centred = 0, shifted = 0;
            int count = 0;
            for (int r = 2; r + 2 < eg.rows; ++r)
                for (int c = 2; c + 2 < eg.columns; ++c) {
                    const double x = example.centre_x(c), y = example.centre_y(r);
                    const double here = lattice.at(x, y), off = lattice.at(x - 0.5, y + 0.5);
                    if (std::isnan(here) || std::isnan(off))
                        continue;
                    centred += std::fabs(example.at(r, c) - here);
                    shifted += std::fabs(example.at(r, c) - off);
                    ++count;
                }
            std::printf("cells of %.1f m: mean error %.3f m at the centre, %.3f m half a metre off\n", cell,
                        centred / count, shifted / count);
            EXPECT_LT(centred, shifted / 2);
        }
}
