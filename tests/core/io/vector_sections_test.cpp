#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/io/vector_sections.h"
#include "core/project/project.h"
#include "core/quendal_error.h"
#include "support/temp_folder.h"

namespace
{
// The example valley's nine cross-sections, bank 1 (north) on the left looking downstream (east).
arma::mat example_sections()
{
    arma::mat m;
    m.load(QUENDAL_EXAMPLES "/valley_xs.txt", arma::raw_ascii);
    return m;
}

struct feature_spec
{
    std::string wkt;
    double order = 0;
};

// A GeoPackage with one layer per entry of `layers` (name, EPSG code, features as WKT).
void write_gpkg(const std::string& path,
                const std::vector<std::tuple<std::string, int, std::vector<feature_spec>>>& layers)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset* d = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(d, nullptr);
    for (const auto& [name, epsg, features] : layers) {
        OGRSpatialReference srs;
        srs.importFromEPSG(epsg);
        OGRLayer* layer = d->CreateLayer(name.c_str(), &srs, wkbUnknown, nullptr);
        OGRFieldDefn km("km", OFTReal), label("label", OFTString);
        layer->CreateField(&km);
        layer->CreateField(&label);
        for (const feature_spec& f : features) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("km", f.order);
            feature.SetField("label", "x");
            OGRGeometry* g = nullptr;
            OGRGeometryFactory::createFromWkt(f.wkt.c_str(), nullptr, &g);
            feature.SetGeometryDirectly(g);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    }
    GDALClose(d);
}

std::string line_wkt(const arma::rowvec& a, const arma::rowvec& b)
{
    char text[200];
    std::snprintf(text, sizeof text, "LINESTRING Z (%.17g %.17g %.17g, %.17g %.17g %.17g)", a(0), a(1), a(2), b(0),
                  b(1), b(2));
    return text;
}

// The example's sections drawn in a scrambled order, every other one from its right bank,
// with their order in the field "km".
std::vector<feature_spec> scrambled_example()
{
    const arma::mat xs = example_sections();
    std::vector<feature_spec> features;
    for (const arma::uword k : {4, 0, 8, 2, 6, 1, 7, 3, 5}) {
        const arma::rowvec a = xs.row(2 * k), b = xs.row(2 * k + 1);
        features.push_back({k % 2 ? line_wkt(b, a) : line_wkt(a, b), 0.25 * k});
    }
    return features;
}

std::string refusal(const std::function<void()>& load)
{
    try {
        load();
    } catch (const input_refused& e) {
        return e.what();
    }
    return "(not refused)";
}
} // namespace

TEST(VectorSections, SavedAndReadBackInEachFormat)
{
    const TempFolder files;
    const arma::mat xs = example_sections();
    for (const std::string name : {"xs.gpkg", "xs.shp", "xs.geojson"}) {
        SCOPED_TRACE(name);
        const std::string path = files.path(name);
        save_vector_sections(xs, path, "EPSG:32633");
        vector_section_options options;
        options.target_crs = "EPSG:32633";
        const vector_sections read = read_vector_sections(path, options);
        EXPECT_TRUE(arma::approx_equal(read.points, xs, "absdiff", 0));
        EXPECT_NE(read.crs_wkt.find("32633"), std::string::npos);
    }
}

TEST(VectorSections, OrderedByAFieldOrACentreLineWithTheLeftBankFirst)
{
    const TempFolder files;
    const std::string path = files.path("drawn.gpkg");
    write_gpkg(path, {{"sections", 32633, scrambled_example()}});
    vector_section_options by_field;
    by_field.order_field = "km";
    const vector_sections a = read_vector_sections(path, by_field);
    EXPECT_TRUE(arma::approx_equal(a.points, example_sections(), "absdiff", 0));
    EXPECT_EQ(a.log.back(), "Cross-sections 2, 4, 6, 8 reversed, so that bank 1 is the left bank looking downstream in each");

    // A centre line from upstream (west) to downstream through the sections' middles.
    const arma::mat xs = example_sections();
    std::string centre_wkt = "LINESTRING (";
    for (arma::uword k = 0; k < xs.n_rows / 2; ++k) {
        const double x = (xs(2 * k, 0) + xs(2 * k + 1, 0)) / 2, y = (xs(2 * k, 1) + xs(2 * k + 1, 1)) / 2;
        centre_wkt += (k ? ", " : std::to_string(x - 20) + " " + std::to_string(y) + ", ") + std::to_string(x) + " " +
                      std::to_string(y);
    }
    centre_wkt += ", " + std::to_string(xs(xs.n_rows - 1, 0) + 20) + " " + std::to_string(xs(xs.n_rows - 1, 1) + 6) + ")";
    const std::string centre = files.path("centre.gpkg");
    write_gpkg(centre, {{"centre", 32633, {{centre_wkt}}}});
    vector_section_options along;
    along.centreline = centre;
    const vector_sections b = read_vector_sections(path, along);
    EXPECT_TRUE(arma::approx_equal(b.points, example_sections(), "absdiff", 0));

    // The same line as a second layer of the cross-sections' own file, named.
    const std::string both = files.path("both.gpkg");
    write_gpkg(both, {{"sections", 32633, scrambled_example()}, {"centre", 32633, {{centre_wkt}}}});
    vector_section_options in_one;
    in_one.layer = "sections";
    in_one.centreline = both;
    EXPECT_NE(refusal([&] { read_vector_sections(both, in_one); }).find("holds several layers of lines"),
              std::string::npos);
    in_one.centreline_layer = "centre";
    EXPECT_TRUE(arma::approx_equal(read_vector_sections(both, in_one).points, example_sections(), "absdiff", 0));

    // Without either, the file's order; --keep-bank-order keeps each line's first vertex.
    vector_section_options as_drawn;
    as_drawn.keep_bank_order = true;
    const vector_sections c = read_vector_sections(path, as_drawn);
    EXPECT_TRUE(arma::approx_equal(c.points.row(0), example_sections().row(8), "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(c.points.row(10), example_sections().row(3), "absdiff", 0)) << "drawn from bank 2";
}

TEST(VectorSections, RefusesWhatIsNotOneLineACrsOfItsOwnAndAmbiguousLayers)
{
    const TempFolder files;
    const std::string line = "LINESTRING (0 0, 10 0)";
    const struct
    {
        std::vector<std::tuple<std::string, int, std::vector<feature_spec>>> layers;
        vector_section_options options;
        std::string says;
    } cases[] = {
        {{{"xs", 32633, {{line}, {"POLYGON ((0 0, 1 0, 1 1, 0 0))"}}}}, {}, "Feature 2 (fid 2) of the layer \"xs\""},
        {{{"xs", 32633, {{line}, {"POLYGON ((0 0, 1 0, 1 1, 0 0))"}}}}, {}, "is a polygon"},
        {{{"xs", 32633, {{"POINT (1 2)"}, {line}}}}, {}, "Feature 1 (fid 1) of the layer \"xs\" in"},
        {{{"xs", 32633, {{line}, {"MULTILINESTRING ((0 0, 1 0), (2 0, 3 0))"}}}}, {}, "is a line of 2 parts"},
        {{{"xs", 32633, {{"LINESTRING (5 5, 6 6, 5 5)"}}}}, {}, "begins and ends at the same point"},
        {{{"xs", 32633, {{line}}}, {"more", 32633, {{line}}}}, {}, "holds several layers of lines"},
        {{{"points", 32633, {{"POINT (1 2)"}}}}, {}, "it holds no lines"},
        {{{"xs", 32633, {{line}}}, {"empty", 32633, {}}}, {"empty", "", "", false, false, ""}, "holds no feature"},
        {{{"xs", 32633, {{line}}}}, {"", "", "", false, false, "EPSG:5514"}, "the terrain in"},
        {{{"xs", 32633, {{line}}}}, {"", "nowhere", "", false, false, ""}, "has no field \"nowhere\""},
        {{{"xs", 32633, {{line}}}}, {"", "label", "", false, false, ""}, "does not hold numbers"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string path = files.path("case" + std::to_string(++k) + ".gpkg");
        write_gpkg(path, c.layers);
        const std::string said = refusal([&] { read_vector_sections(path, c.options); });
        EXPECT_NE(said.find(c.says), std::string::npos) << k << ": " << said;
    }
}

TEST(VectorSections, ConvertedIntoTheTerrainsSystemOnlyWhenAsked)
{
    const TempFolder files;
    const std::string path = files.path("wgs84.gpkg");
    write_gpkg(path, {{"xs", 4326, {{"LINESTRING (14.9 49.9, 14.9001 49.9)"}, {"LINESTRING (14.91 49.9, 14.9101 49.9)"}}}});
    vector_section_options options;
    options.target_crs = "EPSG:32633";
    EXPECT_NE(refusal([&] { read_vector_sections(path, options); }).find("--reproject"), std::string::npos);
    options.reproject = true;
    const vector_sections read = read_vector_sections(path, options);
    EXPECT_NEAR(read.points(0, 0), 492830, 1000) << "UTM 33N metres, west of the zone's centre";
    EXPECT_GT(read.points(0, 1), 5.5e6);
}

TEST(VectorSections, BanksWithoutElevationTakeTheLowestTerrainPointNearThem)
{
    const TempFolder files;
    const std::string path = files.path("flat.gpkg");
    write_gpkg(path, {{"xs", 32633, {{"LINESTRING (0 10, 0 0)"}, {"LINESTRING (20 10, 20 0)"}}}});
    project p;
    p.load_vector_cross_sections(path, {});
    EXPECT_TRUE(p.banks_without_elevation());
    EXPECT_NE(refusal([&] { p.bank_elevations_from_terrain(5, false); }).find("load a terrain first"), std::string::npos);
    p.dmt_points = {{0, 10, 7}, {0, 11, 6}, {0, 0, 5}, {20, 10, 4}, {20, 0, 3}, {19, 0, 2}};
    p.bank_elevations_from_terrain(1.5, false);
    EXPECT_FALSE(p.banks_without_elevation());
    EXPECT_TRUE(arma::approx_equal(p.xs_points.col(2), arma::vec{6, 5, 4, 2}, "absdiff", 0));
    EXPECT_TRUE(p.cross_sections_unsaved());
}
