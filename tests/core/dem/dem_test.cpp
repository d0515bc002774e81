/*
 * Checks the DEM made from a terrain and a river channel: cell values, georeferencing, log text,
 * refusals, progress and cancelling. Most tests start from a small synthetic site whose right
 * answer can be worked out by hand. They either call make_dem on a project or drive the steps
 * below it directly, in the order grid, terrain cells, file. Written files are opened again
 * through GDAL, so those checks see what reached the disk. The gap-filling test takes its
 * reference from GDAL itself and compares bit by bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>

#include "core/dem/channel.h"
#include "core/dem/dem_raster.h"
#include "core/project/project.h"
#include "support/temp_folder.h"
#include "support/settings_cases.h"
#include "support/test_support.h"

namespace
{
// A valley floor at 100 m on a 1 m lattice (points at cell centres) over 40 x 30 m, with a
// strip at 90 m across the channel and a corner without points (x > 34, y < 6).
arma::mat valley_floor()
{
    // Collected in a vector first, as the number of points is known once the corner has been
    // skipped: 40 x 30 less 6 x 6 leaves 1164.
    std::vector<arma::rowvec> rows;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 30; ++j) {
            const double x = i + 0.5, y = j + 0.5;
            if (x > 34 && y < 6)
                continue;
            rows.push_back({x, y, x > 24 && x < 26 ? 90.0 : 100.0});
        }
    arma::mat t(rows.size(), 3);
    for (std::size_t k = 0; k < rows.size(); ++k)
        t.row(k) = rows[k];
    return t;
}

// The bed's height at a point. Over the channel it runs from 94.9 m at (10, 22) to 97.6 m at (30,
// 8), between the strip's 90 m and the floor's 100 m, so a cell's value tells whether bed or
// terrain was taken.
double bed_plane(double x, double y)
{
    return 95 + 0.1 * x - 0.05 * y;
}

// Three cross-sections at x = 10, 20, 30 from y = 8 to y = 22, five points each, and a site
// on one plane: any triangulation interpolates a plane exactly.
void put_planar_site(project& p)
{
    // One slice per cross-section, one row per point: x, y, elevation and distance from the
    // section's first point.
    p.xs_resampled.set_size(5, 4, 3);
    std::vector<arma::rowvec> site;
    for (arma::uword k = 0; k < 3; ++k)
        for (arma::uword r = 0; r < 5; ++r) {
            const double x = 10.0 + 10.0 * k, y = 8 + 3.5 * r;
            p.xs_resampled.slice(k).row(r) = arma::rowvec{x, y, bed_plane(x, y), 3.5 * r};
        }
    // Seven lines of five points, the one at x = 20 repeating the middle section's points at the
    // same elevation. With the 15 section points the site has 50 rows, fill first and sections
    // last.
    for (double x = 12.5; x < 30; x += 2.5) // fill points between the cross-sections
        for (double y = 8; y <= 22; y += 3.5)
            site.push_back({x, y, bed_plane(x, y)});
    for (arma::uword k = 0; k < 3; ++k)
        for (arma::uword r = 0; r < 5; ++r)
            site.push_back(p.xs_resampled.slice(k).row(r).cols(0, 2));
    p.site_points.set_size(site.size(), 3);
    for (std::size_t k = 0; k < site.size(); ++k)
        p.site_points.row(k) = site[k];
    p.run_site_type = site_kind::resampled_straight_fill;
    p.run_points_between = 2;
}

// Ends cut at the first and last cross-section, and the sections' fill burned as it is:
// these tests look at the channel itself.
project tiny_project()
{
    project p;
    p.dmt_points = valley_floor();
    // Filling the site by hand stands in for a run: make_dem refuses a project whose site_points
    // are empty.
    put_planar_site(p);
    p.change_settings(changed(p.settings(), [](project_settings& s) {
        s.dem.taper = 0.0;
        s.dem.between = bed_between::sections;
    }));
    return p;
}

// A GeoTIFF as GDAL reads it back, kept apart from dem_raster so that the writer is checked
// against an independent reader.
struct read_back
{
    // Row by row from the file's first row, which is the northern one when transform[5] is
    // negative.
    std::vector<float> cells;
    int columns = 0, rows = 0;
    // GDAL's six coefficients: [0] and [3] are the x and y of the top left corner, [1] the cell
    // width and [5] the cell height, negative with north up.
    double transform[6] = {};
    // Set by GDAL when the band declares a no-data value; while it is 0, no_data says nothing
    // about the file.
    int has_no_data = 0;
    double no_data = 0;
    std::string crs_code;

    // The value of the cell holding a map position, which must lie inside the raster as nothing
    // checks the range. With a top of 30 and cells of 1 m, y = 15.5 gives (15.5 - 30) / -1 = 14.5,
    // so row 14.
    float at(double x, double y) const
    {
        const int c = static_cast<int>(std::floor((x - transform[0]) / transform[1]));
        const int r = static_cast<int>(std::floor((y - transform[3]) / transform[5]));
        return cells[static_cast<std::size_t>(r) * columns + c];
    }
};

// Reads band 1 and the georeferencing. The checks are EXPECT_ because gtest's ASSERT_ macros need
// a function returning void; a file that won't open therefore fails the test and returns an empty
// result.
read_back read_geotiff(const std::string& path)
{
    GDALAllRegister();
    read_back out;
    GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(d, nullptr);
    if (!d)
        return out;
    out.columns = GDALGetRasterXSize(d);
    out.rows = GDALGetRasterYSize(d);
    GDALGetGeoTransform(d, out.transform);
    GDALRasterBandH band = GDALGetRasterBand(d, 1);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Float32);
    out.no_data = GDALGetRasterNoDataValue(band, &out.has_no_data);
    out.cells.resize(static_cast<std::size_t>(out.columns) * out.rows);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, out.columns, out.rows, out.cells.data(), out.columns, out.rows,
                           GDT_Float32, 0, 0),
              CE_None);
    // The handle belongs to the dataset: it is not released here, and the code is copied into a
    // string before GDALClose. Identifying comes first, so that a system stored without its EPSG
    // code can still be matched to one.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(d)) {
        OSRAutoIdentifyEPSG(srs);
        const char* name = OSRGetAuthorityName(srs, nullptr);
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        if (name && code)
            out.crs_code = std::string(name) + ":" + code;
    }
    GDALClose(d);
    return out;
}
} // namespace

TEST(Dem, TheBedInsideTheChannelTheTerrainOutsideNoDataWhereNothingIs)
{
    TempFolder files;
    const project p = tiny_project();
    // The system is given as a bare number and is expected back from the file as EPSG:32633.
    const project::dem_made made = p.make_dem(1.0, "32633");
    const std::string path = files.path("dem.tif");
    write_dem(made.dem, path, dem_format::gtiff);
    const read_back dem = read_geotiff(path);

    ASSERT_EQ(dem.columns, 40);
    ASSERT_EQ(dem.rows, 30);
    // The outer points lie at x = 0.5 and y = 29.5, so the grid's edges are half a cell beyond
    // them.
    EXPECT_EQ(dem.transform[0], 0.0);
    EXPECT_EQ(dem.transform[3], 30.0);
    EXPECT_EQ(dem.crs_code, "EPSG:32633");
    ASSERT_TRUE(dem.has_no_data);
    EXPECT_EQ(dem.no_data, -9999.0);

    // At (12.5, 10.5) the plane gives 95 + 1.25 - 0.525 = 95.725; the tolerance leaves room for
    // storing it as a float.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{12.5, 10.5}, {17.5, 20.5}})
        EXPECT_NEAR(dem.at(x, y), bed_plane(x, y), 1e-4) << x << ", " << y;
    // Cells along the outline hold the bed too: the step at the bank is the bed's own, no
    // blending raises a channel cell towards the terrain.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{29.5, 15.5}, {21.5, 8.5}})
        EXPECT_NEAR(dem.at(x, y), bed_plane(x, y), 1e-4) << x << ", " << y;
    // The bed here would be 95 + 2.55 - 0.775 = 96.775 m. The lower of bed and terrain is kept, so
    // the channel does not fill in a deeper place.
    EXPECT_EQ(dem.at(25.5, 15.5), 90.0f);                                   // the terrain is lower: it stays
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{5.5, 15.5}, {35.5, 25.5}, {20.5, 23.5}, {20.5, 6.5}})
        EXPECT_EQ(dem.at(x, y), 100.0f) << x << ", " << y;                  // outside the channel
    // The corner has no points for x > 34 and y < 6. The nearest data is six cells from this one
    // but two cells from (35.5, 4.5), which is within reach of the gap filling.
    EXPECT_EQ(dem.at(39.5, 0.5), -9999.0f);                                 // no terrain far around
    EXPECT_EQ(dem.at(35.5, 4.5), 100.0f);                                   // a small gap beside the terrain is filled
    for (int r = 0; r < dem.rows; ++r)
        for (int c = 0; c < dem.columns; ++c) {
            const float v = dem.cells[static_cast<std::size_t>(r) * dem.columns + c];
            EXPECT_TRUE(v == -9999.0f || v <= 100.0f) << r << ", " << c;
        }
    // The channel is 20 x 14 m, so 280 cells. The strip at 90 m takes two columns of 14 cells that
    // stay terrain, leaving 280 - 28 = 252.
    EXPECT_NE(made.log.find("DEM: 40 x 30 cells of 1 m; the channel covers 280 cells, 252 of them set to the bed"),
              std::string::npos)
        << made.log;
    EXPECT_NE(made.log.find("coordinate system \"32633\""), std::string::npos);
}

TEST(Dem, CloudOptimizedAndWithoutACoordinateSystem)
{
    TempFolder files;
    const project::dem_made made = tiny_project().make_dem(2.0);
    EXPECT_NE(made.log.find("no coordinate system is known; the file is written without one"), std::string::npos);
    write_dem(made.dem, files.path("dem.tif"), dem_format::cog);
    const read_back dem = read_geotiff(files.path("dem.tif"));
    EXPECT_EQ(dem.columns, 20);
    EXPECT_EQ(dem.crs_code, "");
    // Cells of 2 m: this one spans x 12 to 14 and y 10 to 12. On a plane the mean of two points
    // placed evenly about the centre is the centre's own value, 95.75.
    EXPECT_NEAR(dem.at(13, 11), (bed_plane(12.5, 10.5) + bed_plane(13.5, 11.5)) / 2, 1e-4);
}

TEST(Dem, RefusesWhatItCannotMake)
{
    project p = tiny_project();
    // Zero means that no size was given, which is refused for a terrain of points. A raster
    // terrain accepts it and uses its own cells.
    EXPECT_NE(refusal_of([&] { p.make_dem(0); }).find("give the DEM's cell size"), std::string::npos);
    for (const double cell : {-1.0, std::nan(""), HUGE_VAL})
        EXPECT_NE(refusal_of([&] { p.make_dem(cell); }).find("Cell size: the cell size must be"), std::string::npos);
    // Cells of 1 mm over 40 x 30 m would be 40,000 x 30,000, or 1.2 billion.
    EXPECT_NE(refusal_of([&] { p.make_dem(0.001); }).find("at most 250 million"), std::string::npos);
    // A path or a web address is refused with the same message as a malformed name or an unknown
    // code.
    for (const char* crs : {"not a system", "/etc/passwd", "http://example.com/crs", "EPSG:999999999"})
        EXPECT_NE(refusal_of([&] { p.make_dem(1, crs); }).find("is not a coordinate system"), std::string::npos)
            << crs;
    // Comes after the cases above because it takes away the site they need to get as far as their
    // own refusals.
    p.site_points.reset();
    EXPECT_NE(refusal_of([&] { p.make_dem(1); }).find("press RUN first"), std::string::npos);
    EXPECT_NE(refusal_of([&] { project().make_dem(1); }).find("load a DMT first"), std::string::npos);
}

TEST(Dem, CoordinateSystemsAreReadAsCodesOrWkt)
{
    // A bare number, a prefixed code with spaces round it and full WKT must give the same text, so
    // a result can be passed in again without changing.
    const std::string from_code = crs_wkt_of("5514", "f");
    EXPECT_NE(from_code.find("S-JTSK"), std::string::npos);
    EXPECT_EQ(crs_wkt_of(" EPSG:5514 ", "f"), from_code);
    EXPECT_EQ(crs_wkt_of(from_code, "f"), from_code);
    EXPECT_EQ(crs_wkt_of("", "f"), "");
}

TEST(Dem, ARasterTerrainKeepsItsOwnCellsAndCoordinateSystem)
{
    project p = tiny_project();
    p.dmt_grid = raster_geometry{0, 30, 1, 1, 40, 30};
    p.dmt_crs = "EPSG:32633";
    // Cell size 0 leaves the grid to the terrain's raster. The system asked for differs from the
    // terrain's own on purpose: the terrain's wins, and the log says that the other is not used.
    const project::dem_made made = p.make_dem(0, "5514");
    EXPECT_EQ(made.dem.grid.columns, 40);
    EXPECT_EQ(made.dem.grid.left, 0.0);
    EXPECT_EQ(made.dem.at(0, 0), 100.0f);
    EXPECT_EQ(made.dem.crs_wkt, crs_wkt_of("32633", "f"));
    EXPECT_NE(made.log.find("DEM: coordinate system from the terrain file"), std::string::npos) << made.log;
    EXPECT_NE(made.log.find("\"5514\" is not used"), std::string::npos) << made.log;
}

TEST(Dem, TheCurvedFillBendsTheOutline)
{
    // Two cross-sections of three points, two fill points per line: the fill lines come
    // first in the site, line by line.
    arma::cube sections(3, 4, 2, arma::fill::zeros);
    // Both sections run from y = 0 to y = 10, so their first points lie on one bank and their last
    // points on the other.
    sections.slice(0).cols(0, 1) = arma::mat{{0, 0}, {0, 5}, {0, 10}};
    sections.slice(1).cols(0, 1) = arma::mat{{30, 0}, {30, 5}, {30, 10}};
    arma::mat site(12, 3, arma::fill::zeros);
    site.rows(0, 5).cols(0, 1) = arma::mat{{10, -2}, {20, -2}, {10, 4}, {20, 4}, {10, 12}, {20, 12}};
    site.rows(6, 8).cols(0, 1) = sections.slice(0).cols(0, 1);
    site.rows(9, 11).cols(0, 1) = sections.slice(1).cols(0, 1);
    // The outline goes out along the first line's fill points and back along the last line's in
    // reverse. The middle line, at y = 4, is not part of it.
    const arma::mat outline = channel_outline(sections, site, site_kind::resampled_curved_fill, 2);
    const arma::mat expected{{0, 0}, {10, -2}, {20, -2}, {30, 0}, {30, 10}, {20, 12}, {10, 12}, {0, 10}};
    EXPECT_TRUE(arma::approx_equal(outline, expected, "absdiff", 0)) << outline;
    // Between the fill points at x = 10 and 20 the edge runs at y = -2, so -1 is inside and -3
    // outside. With straight banks at y = 0 both would be outside.
    EXPECT_TRUE(inside_outline(outline, 15, -1));
    EXPECT_FALSE(inside_outline(outline, 15, -3));
    // Straight fill: the cross-sections' end points alone.
    EXPECT_EQ(channel_outline(sections, site, site_kind::resampled_straight_fill, 2).n_rows, 4u);
}

TEST(Dem, MergedPointsAreTheTerrainOutsideTheChannelAndTheSite)
{
    const project p = tiny_project();
    const arma::mat merged = p.merged_points();
    arma::uword outside = 0;
    for (arma::uword i = 0; i < p.dmt_points.n_rows; ++i) {
        const double x = p.dmt_points(i, 0), y = p.dmt_points(i, 1);
        // Terrain points have coordinates ending in .5, so none falls on the outline and strict
        // comparison is enough. Of the 1164 points 280 are inside, which leaves 884.
        outside += !(x > 10 && x < 30 && y > 8 && y < 22);
    }
    ASSERT_EQ(merged.n_rows, outside + p.site_points.n_rows);
    // The site's points come last, unchanged and in their own order; the loop below relies on the
    // terrain's points being first.
    EXPECT_TRUE(arma::approx_equal(merged.tail_rows(p.site_points.n_rows), p.site_points, "absdiff", 0));
    for (arma::uword i = 0; i < outside; ++i)
        ASSERT_FALSE(merged(i, 0) > 10 && merged(i, 0) < 30 && merged(i, 1) > 8 && merged(i, 1) < 22) << i;
}

TEST(Dem, EachCellIsTheMeanOfItsPointsHoweverManyCoresShareThem)
{
    // 200 x 200 cells of 1 m, four points in each whose mean is known exactly: enough points
    // for the summing to be shared between cores by bands of rows.
    arma::mat terrain(160'000, 3);
    arma::uword k = 0;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 200; ++c)
            for (const auto& [dx, dy, dz] : {std::tuple{0.2, 0.3, -0.5}, {0.7, 0.2, 0.5}, {0.4, 0.8, -0.25}, {0.9, 0.6, 0.25}}) {
                // The four dz add up to 0, so the mean is 100 + r + c / 256. The heights are sums
                // of binary fractions that doubles and floats hold exactly, so the order of
                // summing cannot change the result and the test can ask for equality.
                terrain.row(k++) = arma::rowvec{1000 + c + dx, 5000 - r - 1 + dy, 100 + r + c / 256.0 + dz};
            }
    // Shuffled so that the points of a cell, and of a band of rows, are scattered through the
    // input.
    terrain = terrain.rows(arma::shuffle(arma::regspace<arma::uvec>(0, terrain.n_rows - 1)));
    const raster_geometry grid = grid_over(terrain, 1.0, "cell");
    ASSERT_EQ(grid.columns, 200);
    ASSERT_EQ(grid.rows, 200);
    const dem_raster dem = terrain_cells(terrain, grid);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 200; ++c)
            ASSERT_EQ(dem.at(r, c), static_cast<float>(100 + r + c / 256.0)) << r << ", " << c;
}

TEST(DemSteps, EachStepReportsAndACancelInsideGdalStopsIt)
{
    // Every other row of points missing: the gaps step has work for GDAL's fill.
    arma::mat terrain(150 * 300, 3);
    arma::uword k = 0;
    for (int r = 0; r < 300; r += 2)
        for (int c = 0; c < 300; ++c)
            terrain.row(k++) = arma::rowvec{c + 0.5, r + 0.5, 100.0 + c};
    const raster_geometry grid = grid_over(terrain, 1.0, "cell");
    const TempFolder files;
    // An earlier file under the target's name: a cancelled write must leave its content as it was.
    const std::string path = files.write("dem.tif", "old\n");
    for (const std::string stop_in : {"gaps", "GeoTIFF"}) {
        SCOPED_TRACE(stop_in);
        std::vector<std::pair<std::string, double>> heard;
        std::vector<std::string> finished;
        const step_progress steps(
            [&](const std::string& step, double fraction) {
                heard.emplace_back(step, fraction);
                // Returning false cancels. Asking for a fraction strictly between 0 and 1 makes
                // the cancel come part way through the step, not at its start or end.
                return !(step == stop_in && fraction > 0 && fraction < 1);
            },
            [&](const std::string& step, double seconds) {
                EXPECT_GE(seconds, 0);
                finished.push_back(step);
            });
        // A cancel in "gaps" leaves terrain_cells by the exception and write_dem is not reached; a
        // cancel in "GeoTIFF" lets the first call finish and stops the second.
        EXPECT_THROW(
            {
                const dem_raster dem = terrain_cells(terrain, grid, dem_raster::default_no_data, steps);
                write_dem(dem, path, dem_format::gtiff, steps);
            },
            job_cancelled);
        // The refused report must be the last one heard, so no step goes on after it.
        EXPECT_EQ(heard.back().first, stop_in);
        EXPECT_GT(heard.back().second, 0) << "cancelled from inside GDAL's work";
        const std::vector<std::string> before = stop_in == "gaps" ? std::vector<std::string>{"cells"}
                                                                  : std::vector<std::string>{"cells", "gaps"};
        // The cancelled step is not reported as finished; those before it are, in order.
        EXPECT_EQ(finished, before);
        EXPECT_EQ(files.read("dem.tif"), "old\n");
    }
    const std::filesystem::directory_iterator folder(files.path(""));
    EXPECT_EQ(std::distance(begin(folder), end(folder)), 1) << "no temporary file is left behind";
}

TEST(DemGaps, FilledByBandsOnAllCoresExactlyAsGdalFillsTheWholeGrid)
{
    // Over a million cells, so that the fill is shared between cores; one point at the
    // centre of each cell that has data, so the cells before the fill are known.
    const int columns = 1100, rows = 1000;
    for (const double gap_share : {0.3, 0.7, 0.97}) {
        SCOPED_TRACE(gap_share);
        // The same seed for each share gives the same numbers, so the gaps at 0.3 are also gaps at
        // 0.7 and 0.97.
        arma::arma_rng::set_seed(7);
        const arma::mat chance(rows, columns, arma::fill::randu);
        std::vector<float> cells(static_cast<std::size_t>(rows) * columns, dem_raster::default_no_data);
        arma::mat terrain(cells.size(), 3);
        arma::uword n = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (chance(r, c) >= gap_share || (r == 0 && c == 0) || (r == rows - 1 && c == columns - 1)) {
                    // Heights are multiples of 1/64 m from 100 up to just under 164, which a float
                    // holds exactly, so the single point of a cell gives back precisely the value
                    // put in cells.
                    const float z = static_cast<float>(100 + std::floor(chance(r, c) * 4096) / 64);
                    cells[static_cast<std::size_t>(r) * columns + c] = z;
                    terrain.row(n++) = arma::rowvec{c + 0.5, rows - r - 0.5, z};
                }
        // Cuts off the rows left unused by the gaps; resize keeps the contents, which Armadillo's
        // set_size does not promise.
        terrain.resize(n, 3);
        raster_geometry grid;
        grid.left = 0;
        grid.top = rows;
        grid.columns = columns;
        grid.rows = rows;

        GDALAllRegister();
        GDALDatasetH whole = GDALCreate(GDALGetDriverByName("MEM"), "", columns, rows, 1, GDT_Float32, nullptr);
        GDALRasterBandH band = GDALGetRasterBand(whole, 1);
        // Must be set before the fill: with no mask passed, GDAL takes the band's own, which marks
        // the cells to fill by this value.
        GDALSetRasterNoDataValue(band, dem_raster::default_no_data);
        ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0), CE_None);
        // The reference: a search distance of two cells, no smoothing, the whole grid in one call.
        // It fills the band in place, and the read below puts the result in cells.
        ASSERT_EQ(GDALFillNodata(band, nullptr, 2.0, 0, 0, nullptr, nullptr, nullptr), CE_None);
        ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0), CE_None);
        GDALClose(whole);

        const dem_raster dem = terrain_cells(terrain, grid);
        std::size_t differ = 0;
        // Compares the bits, so even a difference in the last place counts. Counting first gives
        // one failure per share instead of up to 1.1 million.
        for (std::size_t k = 0; k < cells.size(); ++k)
            differ += std::memcmp(&cells[k], &dem.cells[k], sizeof(float)) != 0;
        EXPECT_EQ(differ, 0u);
    }
}

// The log's line on channel cells without terrain data names what left them so: cells finer
// than the points, the water's points not read, or gaps in the terrain; "outside the
// terrain" only where the channel does reach beyond it. The sections' channel: the terrain
// is a dry V with no water along it.
TEST(DemLog, ChannelCellsWithoutDataAreBlamedOnTheirCause)
{
    // The second and third cases share terrain and cell size and differ in the LAS settings alone,
    // so the change of message comes from those.
    const struct
    {
        const char* what;
        bool hole;        // no points within 6 m of the river's line, as when its water is not read
        double cell;
        bool las_ground_only;
        const char* said;
    } cases[] = {
        {"cells finer than the points", false, 0.25, false, "cells of 0.25 m are finer than the terrain's points, about 1.9 m apart"},
        {"the water's points not read", true, 2, true, "the LAS classes read leave out water (9)"},
        {"a gap in the terrain", true, 2, false, "the terrain has gaps under the channel wider than two cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        arma::mat terrain(0, 3);
        // A lattice of 2 m. A reach of two cells of 0.25 m is 0.5 m, which cannot close it. With
        // the hole, the points stop at y = -8 and 8, and two cells of 2 m from each side leave the
        // middle empty.
        for (int x = -10; x <= 110; x += 2)
            for (int y = -20; y <= 20; y += 2)
                if (!c.hole || std::abs(y) > 6)
                    terrain.insert_rows(terrain.n_rows, arma::rowvec{double(x), double(y), 98.5 + 0.2 * std::abs(y)});
        project p;
        p.dmt_points = terrain;
        p.set_cross_sections(arma::mat{{0, 10, 101}, {2, -10, 100.5}, {100, 10, 100.6}, {103, -10, 100.2}});
        p.change_settings(changed(p.settings(), [](project_settings& s) { s.dem.between = bed_between::sections; }));
        if (c.las_ground_only) {
            p.change_settings(changed(p.settings(), [](project_settings& s) { s.terrain.las_classes = {2}; }));
            // The points are already in place; the name marks the terrain as a LAS file, to go
            // with the choice of classes.
            p.dmt_path = "valley.las";
        }
        // After the settings and before make_dem, which needs the site that the run makes.
        p.run(25, 0.03);
        const project::dem_made made = p.make_dem(c.cell);
        EXPECT_NE(made.log.find("of the channel's cells lie where the terrain has no data"), std::string::npos) << made.log;
        EXPECT_NE(made.log.find(c.said), std::string::npos) << made.log;
        // The sections stay within x 0 to 103 and y -10 to 10, well inside the lattice, so this
        // cause must not be named.
        EXPECT_EQ(made.log.find("outside the terrain"), std::string::npos) << made.log;
    }
}
