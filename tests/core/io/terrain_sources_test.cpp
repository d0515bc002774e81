#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/reach/corridor.h"
#include "core/matrix_memory.h"
#include "core/io/terrain_reader.h"
#include "core/io/terrain_sources.h"
#include "core/quendal_error.h"
#include "support/las_writer.h"
#include "support/laz_writer.h"
#include "support/matrices.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
arma::mat example_points() { return read_terrain_file(QUENDAL_EXAMPLES "/valley_dmt.xyz").points; }

las_test_file tile_header(unsigned format, unsigned epsg)
{
    las_test_file f;
    f.minor = format >= 6 ? 4 : 2;
    f.format = format;
    f.legacy_count = format < 6;
    f.offset[0] = 512000;
    f.offset[1] = 1043000;
    f.geokey_epsg = epsg;
    return f;
}

std::vector<std::string> records_of(const las_test_file& f, const arma::mat& points, arma::uword first, arma::uword end)
{
    std::vector<std::string> records;
    for (arma::uword i = first; i < end; ++i)
        records.push_back(las_test_record(f, {points(i, 0), points(i, 1), points(i, 2), 2}));
    return records;
}

std::string as_text(const arma::mat& points, arma::uword first, arma::uword end)
{
    std::string text;
    char line[96];
    for (arma::uword i = first; i < end; ++i) {
        std::snprintf(line, sizeof line, "%.2f %.2f %.2f\n", points(i, 0), points(i, 1), points(i, 2));
        text += line;
    }
    return text;
}

// The example valley cut into three tiles of three kinds: LAS, LAZ (in layers) and text.
std::vector<std::string> write_example_tiles(const TempFolder& files, unsigned epsg_of_laz = 32633)
{
    const arma::mat points = example_points();
    const arma::uword a = points.n_rows / 3, b = 2 * points.n_rows / 3;
    const las_test_file las = tile_header(1, 32633), laz = tile_header(6, epsg_of_laz);
    std::filesystem::create_directories(files.root() / "tiles");
    return {files.write("tiles/a.las", las_test_bytes_of_records(las, records_of(las, points, 0, a))),
            files.write("tiles/b.laz", laz_test_bytes(laz, records_of(laz, points, a, b), {5000})),
            files.write("tiles/c.xyz", as_text(points, b, points.n_rows))};
}
} // namespace

// A folder of tiles, a list of them and the files given one by one all give the example's
// points, in the order of the files.
TEST(TerrainSources, TilesOfTheExampleValleyLoadAsItsPoints)
{
    TempFolder files;
    const std::vector<std::string> tiles = write_example_tiles(files);
    files.write("tiles/list.txt", "# the tiles\nc.xyz\n\n" + tiles[0] + "\n b.laz \n");
    const arma::mat expected = example_points();
    const terrain_file folder = read_terrain(files.path("tiles"));
    EXPECT_TRUE(identical(folder.points, expected));
    EXPECT_EQ(folder.crs, "EPSG:32633");
    EXPECT_NE(folder.note.find("3 terrain files"), std::string::npos) << folder.note;
    EXPECT_TRUE(identical(read_terrain_files(tiles).points, expected));
    const arma::mat listed = read_terrain(files.path("tiles/list.txt")).points;
    const arma::uword a = expected.n_rows / 3, b = 2 * expected.n_rows / 3;
    EXPECT_TRUE(identical(listed, arma::join_cols(expected.rows(b, expected.n_rows - 1), expected.rows(0, b - 1))));
    (void)a;
    // One progress for all: it only rises, to 1.
    double last = 0;
    bool rising = true;
    read_terrain(files.path("tiles"), {}, [&](double f) {
        rising = rising && f >= last && f <= 1.0;
        last = f;
        return true;
    });
    EXPECT_TRUE(rising);
    EXPECT_DOUBLE_EQ(last, 1.0);
}

TEST(TerrainSources, RefusesWhatDoesNotMakeOneTerrain)
{
    TempFolder files;
    const std::vector<std::string> tiles = write_example_tiles(files, 32634);
    std::filesystem::create_directories(files.root() / "empty");
    files.write("empty/notes.md", "no tiles here\n");
    files.write("list.txt", tiles[0] + "\nmissing.las\n");
    const struct
    {
        std::string label, path, reason;
    } cases[] = {
        {"systems", files.path("tiles"), "Cannot load \"" + tiles[1] + "\": its coordinate system differs from that of \"" + tiles[0] + "\""},
        {"empty folder", files.path("empty"), "the folder holds no terrain files (.las, .laz, .xyz, .txt, .csv, .pts, .tif, .asc)."},
        {"missing", files.path("list.txt"), "line 2 names \"" + files.path("missing.las") + "\", which is not a file"},
    };
    for (const auto& c : cases)
        EXPECT_NE(refusal_of([&] { read_terrain(c.path); }).find(c.reason), std::string::npos)
            << c.label << ": " << refusal_of([&] { read_terrain(c.path); });
}

namespace
{
// The plain computation: inside the outline, or within `d` of one of its edges, each edge
// measured.
bool kept_by_every_edge(const arma::mat& outline, double d, double x, double y)
{
    bool in = false;
    double nearest = HUGE_VAL;
    for (arma::uword i = 0; i < outline.n_rows; ++i) {
        const arma::uword j = (i + 1) % outline.n_rows;
        const double x1 = outline(i, 0), y1 = outline(i, 1), x2 = outline(j, 0), y2 = outline(j, 1);
        if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1))
            in = !in;
        const double dx = x2 - x1, dy = y2 - y1;
        const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - x1 - t * dx, y - y1 - t * dy));
    }
    return in || nearest <= d;
}

// Cross-sections that swing from side to side, so that every edge of their outline spans
// the reach's whole width.
arma::mat zigzag_sections(arma::uword count, double spacing)
{
    arma::mat banks(2 * count, 2);
    for (arma::uword k = 0; k < count; ++k) {
        const double x = spacing * static_cast<double>(k), side = k % 2 ? 1 : -1, wobble = arma::randu() * 3;
        banks.row(2 * k) = arma::rowvec{x + wobble, 40 * side + wobble};
        banks.row(2 * k + 1) = arma::rowvec{x - wobble, -40 * side - wobble};
    }
    return banks;
}
} // namespace

// The corridor keeps exactly the points inside the outline or within the distance of it,
// as measured against every edge; a tile wholly outside is never read.
TEST(TerrainSources, ACorridorKeepsExactlyThePointsWithinItsDistance)
{
    // A bent reach of five cross-sections, and points on a lattice around it with some on
    // the corridor's very edge.
    const arma::mat banks = {{0, 10}, {2, -10}, {30, 14}, {30, -8}, {60, 25}, {55, 3}, {80, 30}, {95, 20}, {120, 40}, {118, 22}};
    const arma::mat outline = corridor::outline_of_sections(banks);
    const double d = 7.5;
    const corridor c(outline, d);
    const auto brute = [&](double x, double y) { return kept_by_every_edge(outline, d, x, y); };
    std::vector<double> rows;
    for (double x = -20; x <= 140; x += 0.37)
        for (double y = -30; y <= 60; y += 0.41)
            rows.insert(rows.end(), {x, y, 1});
    rows.insert(rows.end(), {-d, 10, 2});        // on the buffer's edge
    rows.insert(rows.end(), {-d - 1e-9, 10, 3}); // just beyond it
    const arma::mat points = arma::mat(rows.data(), 3, rows.size() / 3).t();
    std::vector<double> inside;
    for (arma::uword i = 0; i < points.n_rows; ++i)
        if (brute(points(i, 0), points(i, 1)))
            inside.insert(inside.end(), {points(i, 0), points(i, 1), points(i, 2)});
    const arma::mat expected = arma::mat(inside.data(), 3, inside.size() / 3).t();
    arma::mat kept = points;
    c.keep_rows(kept);
    EXPECT_TRUE(identical(kept, expected)) << kept.n_rows << " kept, " << expected.n_rows << " expected";
    EXPECT_TRUE(c.keeps(-d, 10));
    EXPECT_FALSE(c.keeps(-d - 1e-9, 10));
    EXPECT_TRUE(c.touches({-100, 0, -100, 100}));
    EXPECT_FALSE(c.touches({200, 300, -100, 100}));
}

// Sections swinging from bank to bank, their outline crossing itself: the points kept are
// those every edge measured keeps, and deciding the cells costs about the edges' length in
// cells, not cells times edges.
TEST(TerrainSources, AZigzagCorridorKeepsWhatEveryEdgeKeepsAtTheCostOfItsEdges)
{
    arma::arma_rng::set_seed(3);
    const arma::mat outline = corridor::outline_of_sections(zigzag_sections(400, 0.8));
    const double d = 2.5;
    const corridor c(outline, d);
    arma::mat points(20000, 3, arma::fill::randu);
    points.col(0) = points.col(0) * 340 - 10;
    points.col(1) = points.col(1) * 100 - 50;
    points.col(2) = arma::regspace(0, points.n_rows - 1);
    std::vector<double> expected;
    for (arma::uword i = 0; i < points.n_rows; ++i)
        if (kept_by_every_edge(outline, d, points(i, 0), points(i, 1)))
            expected.push_back(points(i, 2));
    arma::mat kept = points;
    c.keep_rows(kept);
    EXPECT_EQ(arma::conv_to<std::vector<double>>::from(kept.col(2)), expected);
    EXPECT_GT(expected.size(), 2000u);
    EXPECT_LT(expected.size(), 19000u);

    // 20,000 sections packed into a square: some 66,000 cells times 40,000 edges the plain way.
    const arma::mat outline_of_many = corridor::outline_of_sections(zigzag_sections(20000, 0.004));
    // Close to its edges, it crosses itself at every cell: refused, its work bounded all the same.
    for (const double distance : {0.0, 0.2})
        EXPECT_NE(refusal_of([&] { corridor(outline_of_many, distance); })
                      .find("The outline of the 20000 cross-sections crosses itself too often to cut a corridor from"),
                  std::string::npos);
    for (const double distance : {5.0, 50.0}) {
        const corridor many(outline_of_many, distance);
        EXPECT_LT(static_cast<double>(many.steps()), 257.0 * 257.0 * 40000 / 20) << distance << ": " << many.steps();
        for (arma::uword i = 0; i < 200; ++i)
            EXPECT_EQ(many.keeps(points(i, 0) / 4, points(i, 1)),
                      kept_by_every_edge(outline_of_many, distance, points(i, 0) / 4, points(i, 1)))
                << distance << ", point " << i;
    }
}

// A distance past the largest coordinates is refused in words; the largest that still
// leaves an extent keeps every point.
TEST(TerrainSources, ACorridorBeyondEveryCoordinateIsRefused)
{
    const arma::mat outline = corridor::outline_of_sections(arma::mat{{0, 10}, {2, -10}, {30, 14}, {30, -8}});
    for (const double d : {1e308, HUGE_VAL, 9e307})
        EXPECT_NE(refusal_of([&] { corridor(outline, d); }).find("reaches past the largest coordinates"),
                  std::string::npos)
            << d;
    const corridor wide(outline, 1e300);
    EXPECT_TRUE(wide.keeps(1e299, -1e299));
}

TEST(TerrainSources, ATileOutsideTheCorridorIsNotRead)
{
    TempFolder files;
    const std::vector<std::string> tiles = write_example_tiles(files);
    // A tile far away whose points are not there at all: reading it would fail.
    las_test_file far = tile_header(1, 32633);
    far.points = {{600000, 1100000, 1, 2}, {600010, 1100010, 1, 2}};
    std::string bytes = las_test_bytes(far);
    files.write("tiles/d_far.las", bytes.substr(0, bytes.size() - 10));
    const arma::mat xs = read_terrain_file(QUENDAL_EXAMPLES "/valley_xs.txt").points;
    const corridor c(corridor::outline_of_sections(xs), 20);
    terrain_file t;
    ASSERT_NO_THROW(t = read_terrain(files.path("tiles"), {}, {}, &c));
    arma::mat expected = example_points();
    c.keep_rows(expected);
    EXPECT_TRUE(identical(t.points, expected));
    EXPECT_NE(t.note.find("corridor of 20 m: kept " ), std::string::npos) << t.note;
    EXPECT_NE(t.note.find("1 of 4 files lie outside it and were not read"), std::string::npos) << t.note;
}

// The gathered matrix cut in place keeps its first rows, column by column, and behaves as
// any matrix of that shape afterwards (copied, grown, freed).
TEST(TerrainSources, AMatrixCutInPlaceKeepsItsFirstRows)
{
    for (const arma::uword keep : {0u, 1u, 1000u, 300000u, 699999u}) {
        arma::mat m = untouched_matrix(700000, 3);
        for (arma::uword c = 0; c < 3; ++c)
            for (arma::uword r = 0; r < keep; ++r)
                m(r, c) = static_cast<double>(c * 1000000 + r);
        keep_first_rows(m, keep);
        ASSERT_EQ(m.n_rows, keep);
        ASSERT_EQ(m.n_cols, 3u);
        bool same = true;
        for (arma::uword c = 0; c < 3; ++c)
            for (arma::uword r = 0; r < keep; ++r)
                same = same && m(r, c) == static_cast<double>(c * 1000000 + r);
        EXPECT_TRUE(same) << keep;
        const arma::mat copy = m;
        EXPECT_TRUE(identical(copy, m));
        m.set_size(keep + 5, 3);
        m.fill(1);
        EXPECT_EQ(arma::accu(m), 3.0 * (keep + 5));
    }
}

// A list is told from points by its first line naming a file, with or without a line end;
// a text of points, or a long line of no file, is not one.
TEST(TerrainSources, AListIsToldFromPoints)
{
    TempFolder files;
    files.write("tile.xyz", "1 2 3\n");
    const struct
    {
        const char* name;
        std::string text;
        bool list;
    } cases[] = {
        {"one.txt", "tile.xyz", true},
        {"commented.txt", "# tiles\n\n  tile.xyz  \n", true},
        {"points.txt", "512000 1043000 250\n", false},
        {"header.csv", "x,y,z\n1,2,3\n", false},
        {"long.txt", std::string(10000, 'a'), false},
        {"missing.txt", "gone.xyz\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_terrain_list(files.write(c.name, c.text)), c.list) << c.name;
}
