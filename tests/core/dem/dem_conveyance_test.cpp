// What a DEM itself carries along a line: a trench worked out by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "core/dem/dem_conveyance.h"

namespace
{
// Cells of 1 m, 30 columns by 5 rows from (0, 5): ground at 10 m, a trench at 8 m in the
// columns 10 to 19 (x from 10 to 20).
dem_raster trench()
{
    dem_raster dem;
    dem.grid.left = 0;
    dem.grid.top = 5;
    dem.grid.cell_width = dem.grid.cell_height = 1;
    dem.grid.columns = 30;
    dem.grid.rows = 5;
    dem.cells.assign(150, 10.0f);
    for (int r = 0; r < 5; ++r)
        for (int c = 10; c < 20; ++c)
            dem.at(r, c) = 8.0f;
    return dem;
}

hydraulic_line across(double level)
{
    hydraulic_line l;
    l.name = "XS 1";
    l.water_level = level;
    l.slope = 0.001;
    l.plan = {{5, 2.5}, {12, 2.5}, {25, 2.5}}; // a bend in the plan changes nothing on a straight line
    return l;
}
} // namespace

TEST(DemConveyance, ATrenchCarriesWhatItsBilinearSurfaceHoldsBelowTheWater)
{
    // Between the centres at x = 19.5 (8 m) and 20.5 (10 m) the surface reaches 9.5 m at
    // 20.25; so at 9.75. The wet part: 1.5 m deep from 10.5 to 19.5, wedges of 0.75 m beyond.
    const double area = 9 * 1.5 + 2 * 0.75 * 1.5 / 2, perimeter = 9 + 2 * std::hypot(0.75, 1.5);
    const double radius = area / perimeter, n = 0.03;
    std::vector<hydraulic_line> lines{across(9.5)};
    add_dem_conveyance(lines, trench(), 10, n, discharge_formula::root_radius);
    EXPECT_NEAR(lines[0].dem_q_run_formula, area * std::sqrt(radius * 0.001) / n, 1e-9);
    EXPECT_NEAR(lines[0].dem_q_manning, area * std::cbrt(radius * radius) * std::sqrt(0.001) / n, 1e-9);
    EXPECT_NEAR(lines[0].dem_ratio, lines[0].dem_q_run_formula / 10, 1e-12);

    // A cell without data leaves the bilinear surface to its neighbours: the same here.
    dem_raster holed = trench();
    holed.at(2, 15) = holed.no_data;
    std::vector<hydraulic_line> again{across(9.5)};
    add_dem_conveyance(again, holed, 10, n, discharge_formula::manning);
    EXPECT_NEAR(again[0].dem_q_run_formula, lines[0].dem_q_run_formula, 1e-9);
    EXPECT_NEAR(again[0].dem_ratio, lines[0].dem_q_manning / 10, 1e-12);

    // A line running off the DEM under water: dry beyond, a finite figure.
    dem_raster open_end = trench();
    for (int r = 0; r < 5; ++r)
        for (int c = 20; c < 30; ++c)
            open_end.at(r, c) = 8.0f;
    std::vector<hydraulic_line> off{across(9.5)};
    off[0].plan = {{5, 2.5}, {40, 2.5}};
    add_dem_conveyance(off, open_end, 10, n, discharge_formula::root_radius);
    EXPECT_TRUE(std::isfinite(off[0].dem_q_run_formula));
    EXPECT_GT(off[0].dem_q_run_formula, lines[0].dem_q_run_formula);

    // Below the trench's floor nothing flows; a line with no slope has no figure.
    std::vector<hydraulic_line> dry{across(7.9), across(9.5)};
    dry[1].slope = 0;
    add_dem_conveyance(dry, trench(), 10, n, discharge_formula::root_radius);
    EXPECT_EQ(dry[0].dem_q_run_formula, 0);
    EXPECT_TRUE(std::isnan(dry[1].dem_ratio));
}

TEST(DemConveyance, WarningsNameTheLineAndItsRatioOutsideTheBand)
{
    std::vector<hydraulic_line> lines{across(9.5), across(9.5), across(9.5)};
    lines[0].name = "XS 2", lines[0].dem_ratio = 0.9496;
    lines[1].name = "fill 2-3 (1 of 20)", lines[1].dem_ratio = 1.0;
    lines[2].name = "XS 3", lines[2].dem_ratio = 1.0504;
    const auto warned = dem_conveyance_warnings(lines, 2);
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_NE(warned[0].find("XS 2: the DEM's cells of 2 m carry 0.950 Q there"), std::string::npos) << warned[0];
    EXPECT_NE(warned[1].find("XS 3: the DEM's cells of 2 m carry 1.050 Q there"), std::string::npos) << warned[1];
}
