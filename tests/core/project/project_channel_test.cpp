// The bed along the channel from a terrain read straight into the DEM's cells: its matrix
// holds only the points near the cross-sections, so where the scan and its water lie comes
// from the cells' marks, and the DEM is the one its whole matrix makes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dem/wetted_outline.h"
#include "core/io/las_reader.h"
#include "core/model/diagnostics.h"
#include "core/project/project.h"
#include "core/project/project_channel.h"
#include "core/quendal_error.h"
#include "support/settings_cases.h"

namespace
{
const char* const valley_las = QUENDAL_EXAMPLES "/valley_dmt.las";

using quiet_model = diagnostics_capture; // the model's lines kept from the output

// The example valley with its RUN done and the bed along the channel chosen, the terrain
// read into a matrix or straight into 1 m cells.
void valley(project& p, bool into_cells, const std::vector<int>& classes)
{
    p.change_settings(changed(p.settings(), [&](project_settings& s) {
        s.dem.between = bed_between::channel;
        s.dem.max_dry_cut = 1e9; // compared here, not refused
        s.terrain.las_classes = classes;
    }));
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    if (into_cells)
        p.load_terrain_into_cells({valley_las}, 1.0, 10);
    else
        p.load_terrain(valley_las);
    p.run(40, 0.035);
}

std::size_t cells_differing(const cell_mask& a, const cell_mask& b)
{
    std::size_t n = 0;
    for (std::size_t k = 0; k < a.cells.size(); ++k)
        n += bool(a.cells[k]) != bool(b.cells[k]);
    return n;
}
} // namespace

TEST(ChannelFromCells, TheDemIsTheOneOfTheWholeMatrixToTheBit)
{
    const quiet_model quiet;
    struct classes_case
    {
        const char* name;
        std::vector<int> classes;
        bool water; // water points among those read
    };
    const classes_case cases[] = {
        {"ground and water (the default)", {}, true},
        {"ground and water chosen", {9, 2}, true},
        {"another class beside them", {2, 9, 7}, true},
    };
    for (const classes_case& c : cases) {
        SCOPED_TRACE(c.name);
        project from_matrix, from_cells;
        valley(from_matrix, false, c.classes);
        valley(from_cells, true, c.classes);
        ASSERT_TRUE(from_cells.dmt_cells.has_value());
        const project::dem_made a = from_matrix.make_dem(1.0, "32633"), b = from_cells.make_dem(1.0, "32633");
        ASSERT_EQ(b.dem.cells.size(), a.dem.cells.size());
        EXPECT_EQ(std::memcmp(b.dem.cells.data(), a.dem.cells.data(), a.dem.cells.size() * sizeof(float)), 0);
        EXPECT_EQ(b.log, a.log);
        EXPECT_GT(a.channel_cells.count(), 0u);
        EXPECT_EQ(cells_differing(b.channel_cells, a.channel_cells), 0u);

        // The masks the bed took: those of the whole matrix and of the file's water read again.
        const raster_geometry& grid = a.dem.grid;
        const cell_mask scanned = scanned_cells_of(from_cells, grid);
        EXPECT_EQ(cells_differing(scanned, cells_holding(from_matrix.dmt_points, grid)), 0u);
        const cell_mask water = water_cells_of(from_cells, grid), expected = water_cells_of(from_matrix, grid);
        ASSERT_EQ(water.cells.empty(), !c.water);
        ASSERT_EQ(expected.cells.empty(), !c.water);
        if (c.water) {
            EXPECT_GT(water.count(), 1000u);
            EXPECT_EQ(cells_differing(water, expected), 0u);
        }
        // The points kept beside the cells would not do: most of the scan lies beyond them.
        EXPECT_GT(cells_differing(scanned, cells_holding(from_cells.dmt_points, grid)), scanned.count() / 2);
    }
}

TEST(ChannelFromCells, WithoutWaterPointsBothRefuseAlike)
{
    // Ground alone: no cell under the centre line is water, read either way.
    const quiet_model quiet;
    std::string refusals[2];
    for (const bool into_cells : {false, true}) {
        project p;
        valley(p, into_cells, {2});
        try {
            p.make_dem(1.0, "32633");
        } catch (const input_refused& e) {
            refusals[into_cells] = e.what();
        }
    }
    EXPECT_NE(refusals[0].find("the terrain shows no water there"), std::string::npos) << refusals[0];
    EXPECT_EQ(refusals[1], refusals[0]);
}

TEST(ChannelFromCells, CellsReadForTheSectionsFillAreRefusedForTheChannel)
{
    // Read unmarked, for the sections' fill: where the scan lies beyond the kept points is
    // not known, and the channel's DEM is refused instead of being made from them.
    const quiet_model quiet;
    project p;
    p.change_settings(changed(p.settings(), [](project_settings& s) { s.dem.between = bed_between::sections; }));
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    p.load_terrain_into_cells({valley_las}, 1.0, 10);
    ASSERT_TRUE(p.dmt_cells->marks.empty());
    p.run(40, 0.035);
    p.change_settings(changed(p.settings(), [](project_settings& s) { s.dem.between = bed_between::channel; }));
    std::string refusal;
    try {
        p.make_dem(1.0, "32633");
    } catch (const input_refused& e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("load it again for the bed along the channel"), std::string::npos) << refusal;
}

TEST(ChannelFromCells, CellsOfAnotherGridAreJudgedFromThePoints)
{
    // A grid the cells were not summed into: their marks say nothing of it.
    const quiet_model quiet;
    project p;
    valley(p, true, {});
    raster_geometry other = p.dmt_cells->grid;
    other.left += 0.5;
    EXPECT_EQ(cells_differing(scanned_cells_of(p, other), cells_holding(p.dmt_points, other)), 0u);
    const cell_mask water = water_cells_of(p, other);
    EXPECT_GT(water.count(), 1000u);
    EXPECT_EQ(cells_differing(water, cells_holding(load_las_points(valley_las, {9}).points, other)), 0u);
}
