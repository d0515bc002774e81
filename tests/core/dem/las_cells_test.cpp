#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "core/dem/dem_raster.h"
#include "core/dem/las_cells.h"
#include "core/dem/terrain_cells.h"
#include "core/dem/wetted_outline.h"
#include "core/io/las_reader.h"
#include "core/io/las_stream.h"
#include "core/io/terrain_sources.h"
#include "core/parallel.h"
#include "core/project/project.h"
#include "core/quendal_error.h"
#include "support/las_writer.h"
#include "support/laz_writer.h"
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
    int points = 120'000; // from 200,000 the file is read on every core
    std::uint32_t laz_chunk = 0; // compressed in chunks of this many points; 0: LAS
    unsigned format = 1;         // 6: a LAZ file's in layers
    bool variable_chunks = false;
};

las_test_file cloud_of(const las_case& c)
{
    arma::arma_rng::set_seed(5);
    las_test_file f;
    f.format = c.format;
    f.minor = c.format >= 6 ? 4 : 2;
    f.offset[0] = 500000;
    f.offset[1] = 1040000;
    for (int i = 0; i < c.points; ++i) {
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
        if (!c.every_class && i % 101 == 0) { // withheld
            if (c.format >= 6)
                p.flags = 4;
            else
                p.point_class |= 0x80;
        }
        f.points.push_back(p);
    }
    if (c.default_no_data)
        f.points[42].z = -9999;
    if (c.off_lattice >= 0)
        f.points[static_cast<std::size_t>(c.off_lattice)].x += 0.13;
    return f;
}

// The cloud as a LAZ file at `path`, in chunks of `chunk_size` points (0: the writer's own).
void write_laz(const std::string& path, const las_test_file& cloud, std::uint32_t chunk_size = 0,
               bool variable_chunks = false)
{
    std::vector<std::string> records;
    for (const las_test_point& p : cloud.points)
        records.push_back(las_test_record(cloud, p));
    laz_test_options chunking;
    if (chunk_size)
        chunking.chunk_size = chunk_size;
    chunking.variable_chunks = variable_chunks;
    std::ofstream(path, std::ios::binary) << laz_test_bytes(cloud, records, chunking);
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
        {"scattered, 1 m, 300,000 points read on every core", false, 0, 1.0, cell_alignment::centre, false, -1, 300'000},
        // LAZ: its chunks are the pieces read, of sizes that are not whole words of bits.
        {"LAZ, chunks of 1,000 points", false, 0, 1.0, cell_alignment::centre, true, -1, 120'000, 1000},
        {"LAZ in layers, chunks of 1, 2, 3 ... points", false, 0, 0.5, cell_alignment::centre, false, -1, 120'000, 500,
         6, true},
        {"LAZ, a lattice with a point off it among those judged", true, 1, 1.0, cell_alignment::centre, false, 29 * 5,
         120'000, 777},
        {"LAZ, 300,000 points on every core", false, 0, 1.0, cell_alignment::centre, false, -1, 300'000, 50'000},
    };
    const TempFolder files;
    arma::mat banks = {{500030, 1040010, 0}, {500032, 1040190, 0}, {500100, 1040010, 0}, {500104, 1040190, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    for (const las_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.path(c.laz_chunk ? "terrain.laz" : "terrain.las");
        const las_test_file cloud = cloud_of(c);
        if (c.laz_chunk)
            write_laz(path, cloud, c.laz_chunk, c.variable_chunks);
        else
            write_las_test_file(path, cloud);

        const las_points loaded = load_las_points(path);
        const raster_geometry grid = grid_over(loaded.points, c.cell, "--cell", c.align);
        const float no_data = no_data_for(loaded.points, arma::mat());
        const dem_raster expected = terrain_cells(loaded.points, grid, no_data);

        const auto read = las_into_cells(path, {}, false, c.cell, c.align, "--cell", &near, true);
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

        // The marks: where the points lie and where the water points lie, as from their matrices.
        const cell_mask held = cells_holding(loaded.points, grid);
        const las_points water = load_las_points(path, {9});
        const cell_mask wet = cells_holding(water.points, grid);
        ASSERT_EQ(read->marks.size(), held.cells.size());
        std::size_t held_differ = 0, wet_differ = 0;
        for (std::size_t k = 0; k < held.cells.size(); ++k) {
            held_differ += bool(read->marks[k] & terrain_sums::held) != bool(held.cells[k]);
            wet_differ += bool(read->marks[k] & terrain_sums::water) != bool(wet.cells[k]);
        }
        EXPECT_EQ(held_differ, 0u);
        EXPECT_EQ(wet_differ, 0u);
        EXPECT_EQ(read->water_taken, water.points.n_rows > 0);
        EXPECT_EQ(read->water_taken, c.every_class == 0);

        arma::mat kept = loaded.points;
        near.keep_rows(kept);
        EXPECT_GT(kept.n_rows, 0u);
        EXPECT_TRUE(arma::approx_equal(read->file.points, kept, "absdiff", 0)) << "the corridor's points, in file order";
    }
}

namespace
{
// Whether the cells read from `path` are those of its loaded matrix to the bit, with the same
// points kept; how many readings of its points they took (0: the reading gave none).
int readings_of_cells_as_from_matrix(const std::vector<std::string>& paths, double cell, cell_alignment align,
                                     const corridor& near, const std::vector<int>& classes = {})
{
    const terrain_file loaded = read_terrain_files(paths, classes);
    const raster_geometry grid = grid_over(loaded.points, cell, "--cell", align);
    const dem_raster expected = terrain_cells(loaded.points, grid, no_data_for(loaded.points, arma::mat()));
    const auto read = las_into_cells(paths, classes, false, cell, align, "--cell", &near, false);
    if (!read)
        return 0;
    EXPECT_EQ(read->grid, grid);
    EXPECT_EQ(read->file.note, loaded.note);
    const dem_raster dem = terrain_cells_of_means(read->means, read->grid, expected.no_data);
    EXPECT_EQ(dem.cells.size(), expected.cells.size());
    if (dem.cells.size() == expected.cells.size())
        EXPECT_EQ(std::memcmp(dem.cells.data(), expected.cells.data(), dem.cells.size() * sizeof(float)), 0);
    arma::mat kept = loaded.points;
    near.keep_rows(kept);
    EXPECT_TRUE(arma::approx_equal(read->file.points, kept, "absdiff", 0)) << "the corridor's points, in file order";
    return read->readings;
}
} // namespace

TEST(LasCells, OneReadingServesWhereTheHeadersExtentAndEveryRecordTakenGiveTheGrid)
{
    // Every case's cells are those of the matrix; one reading sums the points as it learns
    // the grid only when the header foretold it.
    struct extent_case
    {
        const char* name;
        las_case cloud;
        double grow = 0;   // the header's extent made larger on every side by this (negative: smaller)
        bool none = false; // the header declares no extent (all zeros)
        int readings;
    };
    const extent_case cases[] = {
        {"ground alone, the extent true", {"", false, 2, 1.0, cell_alignment::centre, false}, 0, false, 1},
        {"a lattice, the extent true", {"", true, 2, 1.0, cell_alignment::centre, false}, 0, false, 1},
        {"a lattice with a point off it judged", {"", true, 2, 1.0, cell_alignment::centre, false, 29 * 5}, 0, false, 1},
        {"edges on whole metres", {"", true, 2, 1.0, cell_alignment::edge, false}, 0, false, 1},
        {"the extent 3 m too large", {"", false, 2, 1.0, cell_alignment::centre, false}, 3, false, 2},
        {"the extent 3 m too small: points beyond it", {"", false, 2, 1.0, cell_alignment::centre, false}, -3, false, 2},
        {"no extent declared", {"", false, 2, 1.0, cell_alignment::centre, false}, 0, true, 2},
        {"every core, the extent true", {"", false, 2, 1.0, cell_alignment::centre, false, -1, 300'000}, 0, false, 1},
        {"every core, the extent too large", {"", false, 2, 1.0, cell_alignment::centre, false, -1, 300'000}, 3, false, 2},
        {"neither ground nor water: every class taken", {"", false, 1, 2.0, cell_alignment::centre, false}, 0, false, 1},
    };
    const TempFolder files;
    const arma::mat banks = {{500030, 1040010, 0}, {500032, 1040190, 0}, {500100, 1040010, 0}, {500104, 1040190, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    const std::string path = files.path("terrain.las");
    for (const extent_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = las_test_bytes(cloud_of(c.cloud));
        for (int k = 0; k < 2; ++k) { // max x, min x, max y, min y from byte 179
            double high, low;
            std::memcpy(&high, bytes.data() + 179 + 16 * k, 8);
            std::memcpy(&low, bytes.data() + 187 + 16 * k, 8);
            high = c.none ? 0 : high + c.grow;
            low = c.none ? 0 : low - c.grow;
            std::memcpy(bytes.data() + 179 + 16 * k, &high, 8);
            std::memcpy(bytes.data() + 187 + 16 * k, &low, 8);
        }
        files.write("terrain.las", bytes);
        EXPECT_EQ(readings_of_cells_as_from_matrix({path}, c.cloud.cell, c.cloud.align, near), c.readings);
    }
    // Ground, water and other classes, and ground alone of them: the points judged are other
    // records than the header foretells, but scattered points give no lattice either way, and
    // the extent of those taken makes the header's grid. A lattice of classes mixed, its
    // records judged read again, gives the header's grid too.
    for (const bool lattice : {false, true}) {
        write_las_test_file(path, cloud_of({"", lattice, 0, 1.0, cell_alignment::centre, false}));
        EXPECT_EQ(readings_of_cells_as_from_matrix({path}, 1.0, cell_alignment::centre, near), 1) << lattice;
        EXPECT_EQ(readings_of_cells_as_from_matrix({path}, 1.0, cell_alignment::centre, near, {2}), 1) << lattice;
    }
    // A LAZ file's points are taken to be scattered until the reading has caught those the
    // lattice is judged from: a lattice found then makes another grid, and a second reading.
    for (const bool lattice : {false, true}) {
        las_test_file cloud = cloud_of({"", lattice, 2, 1.0, cell_alignment::centre, false});
        for (las_test_point& p : cloud.points) { // the lattice's cells' edges off whole metres
            p.x += 0.1;
            p.y += 0.1;
        }
        write_laz(files.path("terrain.laz"), cloud, 5000);
        EXPECT_EQ(readings_of_cells_as_from_matrix({files.path("terrain.laz")}, 1.0, cell_alignment::centre, near),
                  lattice ? 2 : 1)
            << lattice;
        EXPECT_EQ(readings_of_cells_as_from_matrix({files.path("terrain.laz")}, 1.0, cell_alignment::edge, near), 1)
            << lattice;
    }
}

TEST(LasCells, ThePointsCaughtAsTheyPassServeOnlyWhenEveryRecordIsTaken)
{
    // Classes 2, 2, 1 in turn on a 0.5 m lattice: 40,960 of 61,440 records taken, and every
    // 10th point taken is every 15th record, as every 15th record is foretold when all are
    // taken. Record 22, taken but not judged, lies off the lattice: caught in place of record
    // 15 it would hide the lattice, and shift the grid.
    las_test_file f;
    f.offset[0] = 500000;
    f.offset[1] = 1040000;
    for (int i = 0; i < 61'440; ++i) {
        const unsigned classes[] = {2, 2, 1};
        f.points.push_back({500000.35 + 0.5 * (i % 100), 1040000.25 + 0.5 * (i / 100), 200 + 0.01 * (i % 7),
                            classes[i % 3]});
    }
    f.points[22].x += 0.13;
    const TempFolder files;
    const arma::mat banks = {{500010, 1040010, 0}, {500012, 1040190, 0}, {500040, 1040010, 0}, {500042, 1040190, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    write_las_test_file(files.path("terrain.las"), f);
    write_laz(files.path("terrain.laz"), f, 5000);
    for (const char* name : {"terrain.las", "terrain.laz"}) {
        SCOPED_TRACE(name);
        const auto read = las_into_cells(files.path(name), {}, false, 1.0, cell_alignment::centre, "--cell", &near, false);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->on_lattice);
        EXPECT_NE(readings_of_cells_as_from_matrix({files.path(name)}, 1.0, cell_alignment::centre, near), 0);
    }
}

TEST(LasCells, TilesGoIntoCellsAsTheirMatrixTakesThem)
{
    // One cloud cut by x into three tiles, the third without a coordinate system.
    las_test_file cloud = cloud_of({"", false, 0, 1.0, cell_alignment::centre, false, -1, 120'000});
    las_test_file tiles[3];
    for (las_test_file& t : tiles) {
        t = cloud;
        t.points.clear();
    }
    tiles[0].geokey_epsg = tiles[1].geokey_epsg = 32633;
    for (const las_test_point& p : cloud.points)
        tiles[p.x < 500050 ? 0 : p.x < 500100 ? 1 : 2].points.push_back(p);
    las_test_file other_class = tiles[1];
    for (las_test_point& p : other_class.points)
        p.point_class = 1;
    const TempFolder files;
    const std::vector<std::string> las = {files.path("a.las"), files.path("b.las"), files.path("c.las")};
    for (int k = 0; k < 3; ++k)
        write_las_test_file(las[static_cast<std::size_t>(k)], tiles[k]);
    write_laz(files.path("c.laz"), tiles[2], 4000);
    const arma::mat banks = {{500030, 1040010, 0}, {500032, 1040190, 0}, {500100, 1040010, 0}, {500104, 1040190, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    for (const cell_alignment align : {cell_alignment::centre, cell_alignment::edge}) {
        SCOPED_TRACE(align == cell_alignment::centre ? "centred" : "edges on whole metres");
        EXPECT_EQ(readings_of_cells_as_from_matrix(las, 1.0, align, near), 1) << "the headers foretell the grid";
        EXPECT_EQ(readings_of_cells_as_from_matrix({las[2], las[0], las[1]}, 0.5, align, near), 1) << "in another order";
        EXPECT_EQ(readings_of_cells_as_from_matrix(las, 1.0, align, near, {2}), 1) << "ground alone";
        EXPECT_EQ(readings_of_cells_as_from_matrix({las[0], las[1], files.path("c.laz")}, 1.0, align, near), 1)
            << "a LAZ tile among them";
    }
    // A tile of neither ground nor water has every point taken, once the first reading has
    // found none of them: the others' sums are then made again, in the files' order.
    write_las_test_file(las[1], other_class);
    EXPECT_EQ(readings_of_cells_as_from_matrix(las, 1.0, cell_alignment::centre, near), 2);
    write_las_test_file(las[1], tiles[1]);
    // Tiles in coordinate systems of their own are refused as the matrix's load refuses them.
    las_test_file elsewhere = tiles[1];
    elsewhere.geokey_epsg = 32634;
    write_las_test_file(las[1], elsewhere);
    std::string matrix_refusal, cells_refusal;
    try {
        read_terrain_files(las);
    } catch (const QuendalError& e) {
        matrix_refusal = e.what();
    }
    try {
        las_into_cells(las, {}, false, 1.0, cell_alignment::centre, "--cell", &near, false);
    } catch (const QuendalError& e) {
        cells_refusal = e.what();
    }
    EXPECT_NE(matrix_refusal.find("its coordinate system differs from that of"), std::string::npos) << matrix_refusal;
    EXPECT_EQ(cells_refusal, matrix_refusal);

    // A project's terrain named by a list, one tile named twice: the same note, paths and
    // DEM cells as from the matrix.
    write_las_test_file(las[1], other_class);
    files.write("tiles.lst", "a.las\nb.las\nc.las\na.las\n");
    project from_matrix, from_cells;
    for (project* p : {&from_matrix, &from_cells}) {
        p->xs_points = banks;
        project_settings fill = p->settings();
        fill.dem.between = bed_between::sections;
        p->change_settings(fill);
    }
    from_matrix.load_terrain_files({files.path("tiles.lst")});
    from_cells.load_terrain_into_cells({files.path("tiles.lst")}, 1.0, 10);
    ASSERT_TRUE(from_cells.dmt_cells.has_value());
    EXPECT_NE(from_cells.dmt_note.find("names 1 file again"), std::string::npos) << from_cells.dmt_note;
    EXPECT_NE(from_cells.dmt_note.find("3 terrain files"), std::string::npos) << from_cells.dmt_note;
    EXPECT_EQ(from_cells.dmt_note, from_matrix.dmt_note);
    EXPECT_EQ(from_cells.dmt_crs, from_matrix.dmt_crs);
    EXPECT_EQ(from_cells.terrain_paths(), from_matrix.terrain_paths());
    const raster_geometry grid = grid_over(from_matrix.dmt_points, 1.0, "--cell", cell_alignment::centre);
    const dem_raster expected = terrain_cells(from_matrix.dmt_points, grid, -9999);
    const dem_raster cells = terrain_cells_of_means(from_cells.dmt_cells->means, from_cells.dmt_cells->grid, -9999);
    ASSERT_EQ(from_cells.dmt_cells->grid, grid);
    EXPECT_EQ(std::memcmp(cells.cells.data(), expected.cells.data(), cells.cells.size() * sizeof(float)), 0);
}

TEST(LasCells, TilesAreRefusedInTheOrderTheMatrixsLoadRefusesThem)
{
    // Ground tiles side by side, of 5,000 points each.
    const auto tile = [](double x0, unsigned point_class, unsigned epsg) {
        las_test_file t;
        t.geokey_epsg = epsg;
        for (int i = 0; i < 5000; ++i)
            t.points.push_back({x0 + 0.5 * (i % 50), 0.5 * (i / 50), 100 + 0.01 * i, point_class});
        return t;
    };
    const TempFolder files;
    const std::vector<std::string> tiles = {files.path("a.las"), files.path("b.las")};
    const auto refusal = [&](bool into_cells) {
        project p;
        p.xs_points = {{5, 5, 0}, {5, 45, 0}, {40, 5, 0}, {40, 45, 0}};
        project_settings ground = p.settings();
        ground.terrain.las_classes = {2};
        ground.dem.between = bed_between::sections;
        p.change_settings(ground);
        try {
            into_cells ? p.load_terrain_into_cells(tiles, 1.0, 10) : p.load_terrain_files(tiles);
        } catch (const QuendalError& e) {
            return std::string(e.what());
        }
        return std::string("(loaded)");
    };
    struct order_case
    {
        const char* name;
        std::function<void()> write;
        const char* refused; // what the refusal says
    };
    const order_case cases[] = {
        {"the first tile without ground, the second in another system",
         [&] {
             write_las_test_file(tiles[0], tile(0, 1, 32633));
             write_las_test_file(tiles[1], tile(25, 2, 32634));
         },
         "a.las\": none of its 5000 points is of the classes chosen (2)"},
        {"the first tile's x infinite, the second without ground",
         [&] {
             std::string bytes = las_test_bytes(tile(0, 2, 0));
             const double huge = 1e306;
             std::memcpy(bytes.data() + 131, &huge, sizeof huge);
             files.write("a.las", bytes);
             write_las_test_file(tiles[1], tile(25, 1, 0));
         },
         "a.las"},
        {"the first tile without ground, the second no LAS file (every header is read first)",
         [&] {
             write_las_test_file(tiles[0], tile(0, 1, 0));
             files.write("b.las", "x y z\n1 2 3\n");
         },
         "b.las\": it is shorter than a LAS header"},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        const std::string from_matrix = refusal(false);
        EXPECT_NE(from_matrix.find(c.refused), std::string::npos) << from_matrix;
        EXPECT_EQ(refusal(true), from_matrix);
    }
}

TEST(LasCells, TheProgressOfTilesGoesOnlyForwardWhenATileTakesEveryClass)
{
    // The first tile of neither ground nor water: its every point is taken, once the first
    // reading has found none of its classes, and the tiles are read again.
    const TempFolder files;
    std::vector<std::string> tiles;
    for (const unsigned point_class : {1u, 2u}) {
        las_test_file t;
        for (int i = 0; i < 60'000; ++i)
            t.points.push_back({0.37 * (i % 300) + (point_class == 2 ? 120 : 0), 0.41 * (i / 300), 100.0, point_class});
        tiles.push_back(files.path("tile_" + std::to_string(point_class) + ".las"));
        write_las_test_file(tiles.back(), t);
    }
    const arma::mat banks = {{10, 10, 0}, {10, 70, 0}, {200, 10, 0}, {200, 70, 0}};
    const corridor near(corridor::outline_of_sections(banks), 10);
    std::vector<double> shown;
    const auto read = las_into_cells(tiles, {}, false, 1.0, cell_alignment::centre, "--cell", &near, false,
                                     [&](double f) { shown.push_back(f); return true; });
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->readings, 2);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 1.0);
}

TEST(LasCells, APointOnAnEdgeLiesInOneCellAndAWaterPointMarksItsOwn)
{
    // One row of 1 m cells from x = 0 to 5, edges on whole metres. Column 1 holds no point
    // but shares the elevation of the point on its edge with column 2; column 3 holds a water
    // point; column 4 a withheld water point and a point on its corner with the grid's top.
    las_test_file f;
    f.points = {{0.5, 0.5, 100, 2}, {2.0, 0.5, 101, 2}, {3.5, 0.5, 99, 9}, {4.5, 0.5, 98, 9 | 0x80},
                {4.0, 1.0, 97, 2}};
    const TempFolder files;
    const std::string path = files.path("edges.las");
    write_las_test_file(path, f);
    struct marks_case
    {
        const char* name;
        std::vector<int> classes;
        bool keep_flagged;
        std::vector<int> held, water; // by whole metre of x from 0; water empty: none taken
    };
    const marks_case cases[] = {
        {"ground and water", {}, false, {1, 0, 1, 1, 1}, {0, 0, 0, 1, 0}},
        {"the withheld water point kept", {}, true, {1, 0, 1, 1, 1}, {0, 0, 0, 1, 1}},
        {"ground alone", {2}, false, {1, 0, 1, 0, 1}, {}},
        {"water alone", {9}, false, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    };
    for (const marks_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = las_into_cells(path, c.classes, c.keep_flagged, 1.0, cell_alignment::edge, "--cell", nullptr, true);
        ASSERT_TRUE(read.has_value());
        const raster_geometry& g = read->grid;
        ASSERT_EQ(g.rows, 1);
        const cell_mask held = cells_holding(load_las_points(path, c.classes, {}, c.keep_flagged).points, g);
        for (int column = 0; column < g.columns; ++column) {
            const auto x = static_cast<std::size_t>(column + static_cast<int>(g.left));
            const std::uint8_t m = read->marks[static_cast<std::size_t>(column)];
            EXPECT_EQ(bool(m & terrain_sums::held), x < 5 && c.held[x]) << "x " << x;
            EXPECT_EQ(bool(m & terrain_sums::held), held.at(0, column)) << "x " << x;
            EXPECT_EQ(bool(m & terrain_sums::water), x < 5 && !c.water.empty() && c.water[x]) << "x " << x;
        }
        EXPECT_EQ(read->water_taken, !c.water.empty());
    }
    // The point on the edge gives its elevation to both cells beside it, but lies in one:
    // the cells' means do not tell where the points lie.
    const auto read = las_into_cells(path, {}, false, 1.0, cell_alignment::edge, "--cell", nullptr, true);
    ASSERT_EQ(read->grid.left, 0);
    EXPECT_EQ(read->means[1], 101.0f);
    EXPECT_FALSE(read->marks[1] & terrain_sums::held);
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
        EXPECT_FALSE(las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "--cell", nullptr, false).has_value()) << at;
    }
    // No point of the classes chosen: refused as the load refuses it.
    write_las_test_file(path, f);
    std::string refusal;
    try {
        las_into_cells(path, {7}, false, 1.0, cell_alignment::centre, "--cell", nullptr, false);
    } catch (const QuendalError& e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("none of its 120000 points is of the classes chosen (7)"), std::string::npos) << refusal;
    // A cancel stops the reading.
    EXPECT_THROW(las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "--cell", nullptr, false,
                                [](double fraction) { return fraction < 0.5; }),
                 load_cancelled);
}

namespace
{
// A site on one plane between three cross-sections at x = 10, 20, 30 from y = 8 to y = 22.
void put_plane_site(project& p)
{
    p.xs_resampled.set_size(5, 4, 3);
    std::vector<arma::rowvec> site;
    for (arma::uword k = 0; k < 3; ++k)
        for (arma::uword r = 0; r < 5; ++r) {
            const double x = 10.0 + 10.0 * k, y = 8 + 3.5 * r;
            p.xs_resampled.slice(k).row(r) = arma::rowvec{x, y, 95 + 0.1 * x - 0.05 * y, 3.5 * r};
            site.push_back(p.xs_resampled.slice(k).row(r).cols(0, 2));
        }
    p.site_points.set_size(site.size(), 3);
    for (std::size_t k = 0; k < site.size(); ++k)
        p.site_points.row(k) = site[k];
    p.run_site_type = site_kind::resampled_straight_fill;
    p.run_points_between = 0;
    p.xs_points = {{10, 8, 96}, {10, 22, 96}, {20, 8, 96}, {20, 22, 96}, {30, 8, 96}, {30, 22, 96}};
    // The cells read straight from the file serve the sections' fill alone.
    project_settings fill = p.settings();
    fill.dem.between = bed_between::sections;
    p.change_settings(fill);
}
} // namespace

TEST(LasCells, AProjectsDemFromTheCellsIsTheDemOfItsMatrix)
{
    // A valley floor on a 0.5 m lattice with a corner without points, and -9999 among its
    // elevations: the DEM's NoData is then the lowest Float32, as from the matrix.
    las_test_file f;
    for (int i = 0; i < 80; ++i)
        for (int j = 0; j < 60; ++j) {
            const double x = 0.25 + 0.5 * i, y = 0.25 + 0.5 * j;
            if (!(x > 34 && y < 6))
                f.points.push_back({x, y, x > 24 && x < 26 ? 90.0 : 100.0 + 0.01 * j, 2});
        }
    f.points[7].z = -9999;
    const TempFolder files;
    const std::string path = files.path("valley.las");
    write_las_test_file(path, f);
    project from_matrix, from_cells;
    for (project* p : {&from_matrix, &from_cells})
        put_plane_site(*p);
    from_matrix.load_terrain(path);
    from_cells.load_terrain_into_cells({path}, 1.0, 10);
    ASSERT_TRUE(from_cells.dmt_cells.has_value());
    EXPECT_LT(from_cells.dmt_points.n_rows, from_matrix.dmt_points.n_rows) << "only the points near the channel";
    EXPECT_EQ(from_cells.dmt_note, from_matrix.dmt_note);
    const project::dem_made a = from_matrix.make_dem(1.0, "32633"), b = from_cells.make_dem(1.0, "32633");
    EXPECT_EQ(b.dem.no_data, -std::numeric_limits<float>::max());
    EXPECT_EQ(b.dem.no_data, a.dem.no_data);
    ASSERT_EQ(b.dem.cells.size(), a.dem.cells.size());
    EXPECT_EQ(std::memcmp(b.dem.cells.data(), a.dem.cells.data(), a.dem.cells.size() * sizeof(float)), 0);
    EXPECT_EQ(b.log, a.log);
    EXPECT_NE(b.log.find("the terrain's points lie on a lattice"), std::string::npos) << b.log;
    // Cells of another size, or merged points, need the terrain read again.
    EXPECT_THROW(from_cells.make_dem(2.0), input_refused);
    EXPECT_THROW(from_cells.merged_points(), input_refused);
}

TEST(LasCells, ALazTerrainGoesIntoCellsOnManyCoresOrWhenItsMatrixWouldNotFitWell)
{
    // 100 million points in 2,000 chunks: 2.4 GB as a matrix.
    EXPECT_FALSE(laz_into_cells_pays(100'000'000, 2000, 8e9, 4));
    EXPECT_TRUE(laz_into_cells_pays(100'000'000, 2000, 4e9, 4));
    EXPECT_FALSE(laz_into_cells_pays(100'000'000, 2000, std::nullopt, 2)) << "the memory unknown: the matrix";
    EXPECT_TRUE(laz_into_cells_pays(100'000'000, 2000, 8e9, 6));
    EXPECT_TRUE(laz_into_cells_pays(100'000, 30, std::nullopt, 15));
    EXPECT_FALSE(laz_into_cells_pays(100'000, 29, std::nullopt, 15)) << "fewer than two chunks a core";
    EXPECT_FALSE(laz_into_cells_pays(100'000'000, 1, 8e9, 15)) << "one chunk: decoded on one core either way";

    const TempFolder files;
    las_test_file f;
    f.points = {{0, 0, 1, 2}, {1, 0, 2, 2}, {0, 1, 3, 2}};
    write_las_test_file(files.path("small.las"), f);
    write_laz(files.path("small.laz"), f);
    std::ofstream(files.path("small.xyz")) << "0 0 1\n1 0 2\n0 1 3\n";
    EXPECT_TRUE(streams_into_cells(files.path("small.las")));
    EXPECT_FALSE(streams_into_cells(files.path("small.laz"))) << "its matrix fits, and it is one chunk";
    EXPECT_FALSE(streams_into_cells(files.path("small.xyz")));
    EXPECT_FALSE(streams_into_cells(files.path("missing.las")));
}

TEST(LasCells, TheLatticesPointsAreReadFromLazAsFromLas)
{
    const TempFolder files;
    las_test_file f;
    for (int i = 0; i < 3000; ++i)
        f.points.push_back({500000 + 0.37 * i, 1040000 + 0.11 * (i % 97), 200 + 0.01 * i, 2});
    write_las_test_file(files.path("t.las"), f);
    write_laz(files.path("t.laz"), f, 700);
    const las_stream las(files.path("t.las"), {}, false, nullptr), laz(files.path("t.laz"), {}, false, nullptr);
    const std::vector<std::uint64_t> asked = {0, 5, 5, 699, 700, 1401, 2999};
    EXPECT_EQ(laz.points_at(asked), las.points_at(asked)) << "repeats, and chunks' first and last records";
    EXPECT_THROW(laz.points_at({7, 5}), QuendalError);
    EXPECT_THROW(laz.points_at({3000}), QuendalError);
}
