// The results GeoPackage as GIS opens it: every layer styled and described, the bed points'
// depths against the water surface along the reach, the thalweg through every line, and
// cross-sections that read back to the same site bit for bit; and the QGIS project beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/project/project.h"
#include "core/project/qgis_project.h"
#include "core/project/results_gpkg.h"
#include "support/matrices.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
project example_run()
{
    project p;
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    project_settings s = p.settings();
    s.terrain.crs = "32633";
    p.change_settings(s);
    captured_diagnostics([&] { p.run(40, 0.035); });
    return p;
}

struct dataset_closer
{
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using dataset = std::unique_ptr<GDALDataset, dataset_closer>;

dataset open_gpkg(const std::string& path)
{
    GDALAllRegister();
    return dataset(static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
}
} // namespace

TEST(ResultsGpkg, EveryLayerIsStyledDescribedAndRight)
{
    TempFolder folder;
    const project p = example_run();
    const std::string path = folder.path("results.gpkg");
    write_results_gpkg(p, path);
    const dataset d = open_gpkg(path);
    ASSERT_TRUE(d);

    std::set<std::string> styled;
    OGRLayer* styles = d->GetLayerByName("layer_styles");
    ASSERT_NE(styles, nullptr);
    for (auto& f : *styles)
        if (f->GetFieldAsInteger("useAsDefault") == 1)
            styled.insert(f->GetFieldAsString("f_table_name"));
    EXPECT_EQ(styled, (std::set<std::string>{"bed_points", "channel", "cross_sections", "thalweg"}));
    std::unique_ptr<OGRLayer, std::function<void(OGRLayer*)>> described(
        d->ExecuteSQL("SELECT table_name FROM gpkg_contents WHERE description <> ''", nullptr, nullptr),
        [&](OGRLayer* l) { d->ReleaseResultSet(l); });
    EXPECT_EQ(described->GetFeatureCount(), 4);

    // Depths against the water surface along the reach: none below the bed's own rounding.
    OGRLayer* bed = d->GetLayerByName("bed_points");
    ASSERT_NE(bed, nullptr);
    EXPECT_EQ(bed->GetFeatureCount(), static_cast<GIntBig>(p.site_points.n_rows));
    double shallowest = INFINITY;
    for (auto& f : *bed)
        shallowest = std::min(shallowest, f->GetFieldAsDouble("depth_m"));
    EXPECT_GT(shallowest, -1e-9);

    // The thalweg through the deepest point of every line of the report.
    OGRLayer* thalweg = d->GetLayerByName("thalweg");
    ASSERT_NE(thalweg, nullptr);
    thalweg->ResetReading();
    const std::unique_ptr<OGRFeature> line(thalweg->GetNextFeature());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetFieldAsInteger("points"), static_cast<int>(p.hydraulic_report().size()));
}

// The cross-sections layer read back as cross-sections gives the same site, bit for bit.
TEST(ResultsGpkg, CrossSectionsReadBackToTheSameSite)
{
    TempFolder folder;
    const project p = example_run();
    write_results_gpkg(p, folder.path("results.gpkg"));
    project again;
    vector_section_options options;
    options.layer = "cross_sections";
    options.order_field = "number";
    again.load_vector_cross_sections(folder.path("results.gpkg"), options);
    EXPECT_TRUE(identical(again.xs_points, p.xs_points));
    again.change_settings(p.settings());
    captured_diagnostics([&] { again.run(40, 0.035); });
    EXPECT_TRUE(identical(again.site_points, p.site_points));
}

// The QGIS project: a zip of one .qgs naming the GeoPackage's layers and the DEM relative to
// the project, in the results' coordinate system.
TEST(ResultsGpkg, TheQgisProjectNamesItsLayersRelativeToItself)
{
    TempFolder folder;
    const project p = example_run();
    const std::string gpkg = folder.path("results.gpkg");
    write_results_gpkg(p, gpkg);
    const std::string path = folder.path("reach.qgz");
    write_qgis_project(qgis_project_of(p, gpkg, folder.path("dem.tif")), path);
    const std::string zipped = "/vsizip/{" + path + "}/reach.qgs"; // braces: a zip not named .zip
    VSIStatBufL stat;
    ASSERT_EQ(VSIStatL(zipped.c_str(), &stat), 0);
    std::string text(static_cast<std::size_t>(stat.st_size), '\0');
    VSILFILE* f = VSIFOpenL(zipped.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    VSIFReadL(text.data(), 1, text.size(), f);
    VSIFCloseL(f);
    for (const char* layer : {"channel", "thalweg", "cross_sections", "bed_points"})
        EXPECT_NE(text.find(std::string("./results.gpkg|layername=") + layer), std::string::npos) << layer;
    EXPECT_NE(text.find("<datasource>./dem.tif</datasource>"), std::string::npos);
    EXPECT_NE(text.find("type=\"hillshade\""), std::string::npos);
    EXPECT_NE(text.find("<projectCrs><spatialrefsys"), std::string::npos);
    EXPECT_NE(text.find("WGS 84 / UTM zone 33N"), std::string::npos);
    // The outline on top, the hillshade at the bottom.
    EXPECT_LT(text.find("id=\"quendal_channel\""), text.find("id=\"quendal_bed_points\""));
    EXPECT_LT(text.find("id=\"quendal_dem_colour\""), text.find("id=\"quendal_dem_hillshade\""));
}

// Cross-sections read from a GIS layer keep its fields in the results, each with its own
// cross-section's value, in the river's order.
TEST(ResultsGpkg, TheInputLayersFieldsAreCarriedOn)
{
    TempFolder folder;
    project p;
    vector_section_options options;
    options.order_field = "chainage";
    p.load_vector_cross_sections(QUENDAL_EXAMPLES "/valley_xs.gpkg", options);
    ASSERT_FALSE(p.xs_fields.empty());
    captured_diagnostics([&] { p.run(40, 0.035); });
    write_results_gpkg(p, folder.path("results.gpkg"));
    const dataset d = open_gpkg(folder.path("results.gpkg"));
    OGRLayer* sections = d->GetLayerByName("cross_sections");
    ASSERT_NE(sections, nullptr);
    ASSERT_GE(sections->GetLayerDefn()->GetFieldIndex("chainage"), 0);
    double before = -INFINITY;
    int count = 0;
    for (auto& f : *sections) {
        const double chainage = f->GetFieldAsDouble("chainage");
        EXPECT_GT(chainage, before) << "cross-section " << f->GetFieldAsInteger("number");
        before = chainage;
        ++count;
    }
    EXPECT_EQ(count, 9);
}

// Without a coordinate system the layers are on the GeoPackage's undefined Cartesian one
// (metres on a plane), not its undefined geographic one (degrees), and read back as lines.
TEST(ResultsGpkg, WithoutACoordinateSystemTheLayersArePlane)
{
    TempFolder folder;
    project p;
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    captured_diagnostics([&] { p.run(40, 0.035); });
    ASSERT_EQ(p.results_crs(), "");
    write_results_gpkg(p, folder.path("results.gpkg"));
    const dataset d = open_gpkg(folder.path("results.gpkg"));
    ASSERT_TRUE(d);
    std::unique_ptr<OGRLayer, std::function<void(OGRLayer*)>> systems(
        d->ExecuteSQL("SELECT DISTINCT srs_id FROM gpkg_contents WHERE data_type = 'features'", nullptr, nullptr),
        [&](OGRLayer* l) { d->ReleaseResultSet(l); });
    ASSERT_EQ(systems->GetFeatureCount(), 1);
    systems->ResetReading();
    const std::unique_ptr<OGRFeature> only(systems->GetNextFeature());
    EXPECT_EQ(only->GetFieldAsInteger(0), -1);
    project again;
    vector_section_options options;
    options.layer = "cross_sections";
    options.order_field = "number";
    again.load_vector_cross_sections(folder.path("results.gpkg"), options);
    EXPECT_TRUE(identical(again.xs_points, p.xs_points));
}
