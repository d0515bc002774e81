#include <gtest/gtest.h>

#include <filesystem>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/io/vector_sections.h"
#include "gui/app/quendal_frame.h"
#include "gui_support.h"

namespace
{
arma::mat example_sections()
{
    arma::mat m;
    m.load(QUENDAL_EXAMPLES "/valley_xs.txt", arma::raw_ascii);
    return m;
}

// The example's cross-sections as lines in a GeoPackage, drawn in another order (the
// field "km" gives theirs), every other one from its second bank.
void write_scrambled_example(const std::string& path)
{
    GDALAllRegister();
    const arma::mat xs = example_sections();
    GDALDataset* d = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(d, nullptr);
    OGRLayer* layer = d->CreateLayer("sections", nullptr, wkbLineString25D, nullptr);
    OGRFieldDefn km("km", OFTReal);
    layer->CreateField(&km);
    for (const arma::uword k : {3, 8, 0, 5, 1, 7, 2, 6, 4}) {
        OGRFeature f(layer->GetLayerDefn());
        f.SetField("km", 0.1 * k);
        const arma::uword a = 2 * k + (k % 2), b = 2 * k + 1 - (k % 2);
        OGRLineString line;
        line.addPoint(xs(a, 0), xs(a, 1), xs(a, 2));
        line.addPoint(xs(b, 0), xs(b, 1), xs(b, 2));
        f.SetGeometry(&line);
        ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    }
    GDALClose(d);
}

int features_in(const std::string& path, const char* layer_name)
{
    GDALDataset* d = static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!d)
        return -1;
    OGRLayer* layer = d->GetLayerByName(layer_name);
    const int n = layer ? static_cast<int>(layer->GetFeatureCount()) : -1;
    GDALClose(d);
    return n;
}

// A second layer "centre" in the file: a line from upstream to downstream through the
// cross-sections' middles, drawn 10 m beyond the first and the last.
void add_centre_line(const std::string& path)
{
    const arma::mat xs = example_sections();
    GDALDataset* d = static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    OGRLayer* layer = d->CreateLayer("centre", nullptr, wkbLineString, nullptr);
    OGRLineString line;
    const arma::uword last = xs.n_rows / 2 - 1;
    const auto middle = [&](arma::uword k) { return arma::rowvec(0.5 * (xs.row(2 * k) + xs.row(2 * k + 1))); };
    const arma::rowvec before = 2 * middle(0) - middle(1), after = 2 * middle(last) - middle(last - 1);
    line.addPoint(before(0), before(1));
    for (arma::uword k = 0; k <= last; ++k)
        line.addPoint(middle(k)(0), middle(k)(1));
    line.addPoint(after(0), after(1));
    OGRFeature f(layer->GetLayerDefn());
    f.SetGeometry(&line);
    ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
    GDALClose(d);
}

class GisCommands : public WithMainWindow
{
};
} // namespace

TEST_F(GisCommands, LinesFromAGeoPackageGiveTheSiteOfTheTextAndTheResultsGoToGis)
{
    // The site of the example's own cross-section points, as the reference.
    project text;
    text.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    text.run(40, 0.035);

    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(QUENDAL_EXAMPLES "/valley_dmt.xyz"));
    const wxString lines = files.path("drawn.gpkg");
    write_scrambled_example(lines.utf8_string());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(lines),
                  ExpectChoice("Order the cross-sections, upstream first, by the field:", "km", wxID_OK, "km"),
                  wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points, example_sections(), "absdiff", 0));
    EXPECT_NE(log().find("Cross-sections in the order of the field \"km\""), std::string::npos) << log();
    EXPECT_NE(log().find("Cross-sections 2, 4, 6, 8 reversed"), std::string::npos) << log();

    type_into(frame->q_field, "40");
    type_into(frame->n_field, "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    ASSERT_EQ(frame->state.site_points.n_rows, text.site_points.n_rows);
    EXPECT_TRUE(arma::approx_equal(frame->state.site_points, text.site_points, "absdiff", 0)) << "bit for bit";

    // File, Save results: the four layers, the site's every point.
    const wxString results = files.write("results.gpkg", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_RESULTS), ExpectFile(results),
                  wxExpectModal<wxMessageDialog>(wxID_YES), ExpectMessage("The results were saved."));
    // The QGIS project beside them names their layers.
    const std::string qgz = std::filesystem::path(results.utf8_string()).replace_extension(".qgz").string();
    EXPECT_TRUE(std::filesystem::is_regular_file(qgz));
    EXPECT_NE(log().find("QGIS project written to " + qgz), std::string::npos) << log();
    EXPECT_EQ(features_in(results.utf8_string(), "cross_sections"), 9);
    EXPECT_EQ(features_in(results.utf8_string(), "channel"), 1);
    EXPECT_EQ(features_in(results.utf8_string(), "bed_points"), static_cast<int>(text.site_points.n_rows));
    EXPECT_EQ(features_in(results.utf8_string(), "thalweg"), 1);

    // Save XSs as a GeoPackage, read back as the same points.
    frame->save_xs_dialog->SetFilterIndex(1);
    const wxString saved = files.write("saved.gpkg", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_XS), ExpectFile(saved),
                  ExpectMessage("The cross-section points were saved."));
    vector_section_options as_saved;
    as_saved.keep_bank_order = true;
    EXPECT_TRUE(arma::approx_equal(read_vector_sections(saved.utf8_string(), as_saved).points, example_sections(),
                                   "absdiff", 0));
}

TEST_F(GisCommands, ARefusedFileOrACancelledQuestionChangesNothing)
{
    const arma::mat before = frame->state.xs_points;
    const wxString polygons = files.write("polygons.geojson",
                                          R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                                          R"("geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}}]})");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(polygons),
                  ExpectMessage("The cross-section points could not be loaded.", "holds no lines"));
    const wxString lines = files.path("drawn.gpkg");
    write_scrambled_example(lines.utf8_string());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(lines),
                  ExpectChoice("Order the cross-sections", "(the order of the file's lines)", wxID_CANCEL));
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points, before, "absdiff", 0));
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_RESULTS),
                  ExpectMessage("There are no results to save yet: press RUN first."));
}

TEST_F(GisCommands, ACentreLineInTheSameGeoPackageOrdersTheCrossSections)
{
    const wxString lines = files.path("drawn.gpkg");
    write_scrambled_example(lines.utf8_string());
    add_centre_line(lines.utf8_string());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(lines),
                  ExpectChoice("Which are the cross-sections?", "sections"),
                  ExpectChoice("by the field or the centre line", "the centre line in the layer \"centre\"",
                               wxID_OK, "km"));
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points.cols(0, 1), example_sections().cols(0, 1), "absdiff", 0));
    EXPECT_NE(log().find("ordered along the centre line"), std::string::npos) << log();
}

// Cross-sections read from a GIS file are not "defined by clicking": the question before
// they are replaced names their file.
TEST_F(GisCommands, ReplacingLinesReadFromAFileNamesTheFile)
{
    const wxString lines = files.path("drawn.gpkg");
    write_scrambled_example(lines.utf8_string());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(lines),
                  ExpectChoice("Order the cross-sections", "km"));
    ASSERT_EQ(frame->state.xs_points.n_rows, 18u);
    class ExpectNamed : public wxExpectModal<wxMessageDialog>
    {
    public:
        explicit ExpectNamed(const char* which) : wxExpectModal<wxMessageDialog>(wxID_CANCEL), which_(which) {}

    protected:
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetMessage(), wxString("Loading cross-sections replaces the ones ") + which_ +
                                                ", which have not been saved. Save them first?");
            return wxID_CANCEL;
        }

    private:
        const char* which_;
    };
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectNamed("read from drawn.gpkg (in the order and with the banks chosen then)"));
    // Once changed by hand, they are the user's own.
    frame->state.set_cross_sections(frame->state.xs_points);
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectNamed("defined by clicking"));
}
