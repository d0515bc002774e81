#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/dem/dem_raster.h"
#include "core/dem/las_cells.h"
#include "core/io/las_reader.h"
#include "core/quendal_error.h"
#include "support/las_writer.h"
#include "support/temp_folder.h"

namespace
{
struct las_case
{
    const char* name;
    bool lattice;         // points on a 0.5 m lattice, else scattered at centimetres
    unsigned every_class; // 0: ground, water and others mixed; else every point of this class
    double cell;
    cell_alignment align;
    bool default_no_data; // one elevation is -9999
    int off_lattice = -1; // a point moved off the lattice
};

las_test_file cloud_of(const las_case& c)
{
    arma::arma_rng::set_seed(5);
    las_test_file f;
    f.offset[0] = 500000;
    f.offset[1] = 1040000;
    for (int i = 0; i < 120'000; ++i) {
        las_test_point p{};
        if (c.lattice) {
            p.x = 500000.25 + 0.5 * (i % 300);
            p.y = 1040000.25 + 0.5 * (i / 300);
        } else {
            p.x = 500000 + std::round(arma::randu() * 15000) / 100;
            p.y = 1040000 + std::round(arma::randu() * 20000) / 100;
        }
        p.z = std::round((200 + 0.01 * p.x - 500000 * 0.01 + 5 * arma::randu()) * 100) / 100;
        const unsigned classes[] = {2, 9, 2, 5, 2, 1};
        p.point_class = c.every_class ? c.every_class : classes[i % 6];
        if (!c.every_class && i % 101 == 0)
            p.point_class |= 0x80; // withheld
        f.points.push_back(p);
    }
    if (c.default_no_data)
        f.points[42].z = -9999;
    if (c.off_lattice >= 0)
        f.points[static_cast<std::size_t>(c.off_lattice)].x += 0.13;
    return f;
}
} // namespace

TEST(LasCells, TheCellsOfTheFileAreThoseOfItsLoadedMatrixToTheBit)
{
    const las_case cases[] = {
        {"scattered, 1 m", false, 0, 1.0, cell_alignment::centre, false},
        {"scattered, 0.25 m, -9999 among the elevations", false, 0, 0.25, cell_alignment::centre, true},
        {"lattice, cells of 1 m at its points", true, 0, 1.0, cell_alignment::centre, false},
        {"lattice, edges on whole metres (points on the edges)", true, 0, 1.0, cell_alignment::edge, false},
        {"neither ground nor water: every point", false, 1, 2.0, cell_alignment::centre, false},
        // The lattice is judged from every 29th of the 120,000 points, as from the matrix.
        {"lattice, a point off it among those judged", true, 1, 1.0, cell_alignment::centre, false, 29 * 5},
        {"lattice, a point off it among those not judged", true, 1, 1.0, cell_alignment::centre, false, 29 * 5 + 1},
    };
    const TempFolder files;
    arma::mat banks = {{500030, 1040010, 0}, {500032, 1040190, 0}, {500100, 1040010, 0}, {500104, 1040190, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    for (const las_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.path("terrain.las");
        write_las_test_file(path, cloud_of(c));

        const las_points loaded = load_las_points(path);
        const raster_geometry grid = grid_over(loaded.points, c.cell, "--cell", c.align);
        const float no_data = no_data_for(loaded.points, arma::mat());
        const dem_raster expected = terrain_cells(loaded.points, grid, no_data);

        const auto read = las_into_cells(path, {}, false, c.cell, c.align, "--cell", &near);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->file.note, loaded.note);
        EXPECT_EQ(read->file.taken, loaded.taken);
        EXPECT_EQ(read->on_lattice, c.align == cell_alignment::centre && lattice_under(loaded.points, c.cell));
        EXPECT_EQ(read->on_lattice, c.lattice && c.align == cell_alignment::centre && c.off_lattice != 29 * 5);
        EXPECT_EQ(read->holds_default_no_data, c.default_no_data);
        EXPECT_EQ(read->grid.left, grid.left);
        EXPECT_EQ(read->grid.top, grid.top);
        ASSERT_EQ(read->grid.columns, grid.columns);
        ASSERT_EQ(read->grid.rows, grid.rows);
        const dem_raster dem = terrain_cells_of_means(read->means, read->grid, no_data);
        std::size_t differ = 0;
        for (std::size_t k = 0; k < dem.cells.size(); ++k)
            differ += std::memcmp(&dem.cells[k], &expected.cells[k], sizeof(float)) != 0;
        EXPECT_EQ(differ, 0u);

        arma::mat kept = loaded.points;
        near.keep_rows(kept);
        EXPECT_GT(kept.n_rows, 0u);
        EXPECT_TRUE(arma::approx_equal(read->file.points, kept, "absdiff", 0)) << "the corridor's points, in file order";
    }
}

TEST(LasCells, WhatTheMatrixsLoadRefusesOrNamesIsLeftToIt)
{
    const TempFolder files;
    las_case c{"", false, 0, 1.0, cell_alignment::centre, false};
    las_test_file f = cloud_of(c);
    const std::string path = files.path("terrain.las");
    // A scale that overflows x, and one that makes elevations no Float32 holds: the load and
    // the DEM name the point.
    for (const auto& [at, scale] : {std::pair{131, 1e306}, {147, 1e300}}) {
        std::string bytes = las_test_bytes(f);
        std::memcpy(bytes.data() + at, &scale, sizeof scale);
        files.write("terrain.las", bytes);
        EXPECT_FALSE(las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "--cell", nullptr).has_value()) << at;
    }
    // No point of the classes chosen: refused as the load refuses it.
    write_las_test_file(path, f);
    std::string refusal;
    try {
        las_into_cells(path, {7}, false, 1.0, cell_alignment::centre, "--cell", nullptr);
    } catch (const QuendalError& e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("none of its 120000 points is of the classes chosen (7)"), std::string::npos) << refusal;
    // A cancel stops the reading.
    EXPECT_THROW(las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "--cell", nullptr,
                                [](double fraction) { return fraction < 0.5; }),
                 load_cancelled);
}
