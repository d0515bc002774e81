#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <gdal.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>

#include "core/dem/dem_raster.h"
#include "gui/app/load_progress_dialog.h"
#include "gui/app/quendal_frame.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui_support.h"

namespace
{
// A valley floor at 102 m around the two cross-sections.
std::string floor_points()
{
    std::string text;
    for (int x = -10; x <= 110; x += 2)
        for (int y = -20; y <= 20; y += 2)
            // A valley whose sides pass the banks: a floor above them would be cut away dry.
            text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(98.5 + 0.2 * std::abs(y)) + "\n";
    return text;
}

class DemCommands : public WithMainWindow
{
protected:
    void load_and_run()
    {
        wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", floor_points())));
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                      ExpectFile(files.write("xs.txt", two_cross_sections)));
        type_into(frame->q_field, "25");
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    }

    int columns_of(const std::string& name) { return read(name).first; }

    // The file's width in cells and its layout ("COG" for a Cloud Optimized GeoTIFF).
    std::pair<int, std::string> read(const std::string& name)
    {
        GDALAllRegister();
        GDALDatasetH d = GDALOpen(files.path(name).utf8_string().c_str(), GA_ReadOnly);
        if (!d)
            return {-1, ""};
        const char* layout = GDALGetMetadataItem(d, "LAYOUT", "IMAGE_STRUCTURE");
        const std::pair<int, std::string> found{GDALGetRasterXSize(d), layout ? layout : ""};
        GDALClose(d);
        return found;
    }
};
} // namespace

TEST_F(DemCommands, RefusedBeforeAnyDialogWithoutTerrainOrSite)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM),
                  ExpectMessage("There is no terrain to make a DEM of: load a DMT first."));
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", floor_points())));
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_MERGED),
                  ExpectMessage("There is no site to put into merged points yet: press RUN first."));
}

TEST_F(DemCommands, SaveDemAsksTheCellAndTheCoordinateSystemOnce)
{
    load_and_run();
    const wxString dem = files.write("dem.tif", "old\n");
    // A wrong coordinate system: the old file stays, and nothing is kept.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem),
                  ExpectText("Cell size of the DEM in metres:", "abc", wxID_OK, "1"),
                  ExpectMessage("Cell size: \"abc\" is not a number."),
                  ExpectText("Cell size of the DEM in metres:", "4"),
                  ExpectText("The terrain carries no coordinate system", "EPSG:nonsense", wxID_OK, ""),
                  ExpectMessage("The DEM could not be saved.", "is not a coordinate system"));
    EXPECT_EQ(files.read("dem.tif"), "old\n");
    EXPECT_EQ(frame->state.settings().terrain.crs, "");

    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem),
                  ExpectText("Cell size of the DEM in metres:", "2"),
                  ExpectText("left empty, the DEM is written without one", "EPSG:5514", wxID_OK, ""),
                  ExpectMessage("The DEM was saved."));
    EXPECT_EQ(columns_of("dem.tif"), 61);
    EXPECT_NE(log().find("DEM: 61 x 21 cells of 2 m; the channel covers"), std::string::npos) << log();
    EXPECT_NE(log().find("DEM: coordinate system \"EPSG:5514\" as given"), std::string::npos);
    // Kept as the terrain's, in the settings (and so in the project): not asked again.
    EXPECT_EQ(frame->state.settings().terrain.crs, "EPSG:5514");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "4"),
                  ExpectMessage("The DEM was saved."));
    EXPECT_EQ(columns_of("dem.tif"), 31);
    EXPECT_NE(log().find("DEM: coordinate system \"EPSG:5514\" from the settings"), std::string::npos) << log();

    // Cancelling any question writes nothing.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem),
                  ExpectText("Cell size", "2", wxID_CANCEL));
    EXPECT_EQ(columns_of("dem.tif"), 31);
}

// Cross-sections read from a GIS file propose their system; emptied, the DEM has none, as the
// question says, and the question comes again.
TEST_F(DemCommands, TheCrossSectionsSystemIsProposedAndEmptyMeansNone)
{
    load_and_run();
    frame->state.xs_crs = crs_wkt_of("5514", "test");
    const auto projection = [this] {
        GDALDatasetH d = GDALOpen(files.path("dem.tif").utf8_string().c_str(), GA_ReadOnly);
        const std::string wkt = d && GDALGetProjectionRef(d) ? GDALGetProjectionRef(d) : "no file";
        if (d)
            GDALClose(d);
        return wkt;
    };
    const wxString dem = files.path("dem.tif");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "2"),
                  ExpectText("The cross-sections' file is in EPSG:5514.", "", wxID_OK, "EPSG:5514"),
                  ExpectMessage("The DEM was saved."));
    EXPECT_EQ(projection(), "");
    EXPECT_NE(log().find("DEM: no coordinate system is known; the file is written without one"), std::string::npos);
    EXPECT_EQ(frame->state.settings().terrain.crs, "");

    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "2"),
                  ExpectText("The cross-sections' file is in EPSG:5514.", "EPSG:5514", wxID_OK, "EPSG:5514"),
                  ExpectMessage("The DEM was saved."));
    EXPECT_NE(projection().find("S-JTSK"), std::string::npos) << projection();
    EXPECT_EQ(frame->state.settings().terrain.crs, "EPSG:5514");
}

TEST_F(DemCommands, TheSettingsCoordinateSystemIsNotAskedAgain)
{
    load_and_run();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      type_into(d.crs_field, "5514");
                      click(d.ok_button);
                  }));
    EXPECT_EQ(frame->state.settings().terrain.crs, "5514");
    const wxString dem = files.write("dem.tif", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "5"),
                  ExpectMessage("The DEM was saved."));
    EXPECT_NE(log().find("DEM: coordinate system \"5514\" from the settings"), std::string::npos);
    EXPECT_EQ(read("dem.tif").second, "");

    // The second kind of file the dialog offers: a Cloud Optimized GeoTIFF. The cell size
    // used last is proposed, and kept in the project.
    EXPECT_EQ(frame->state.settings().dem.cell, 5);
    frame->save_dem_dialog->SetFilterIndex(1);
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem),
                  ExpectText("Cell size", "5", wxID_OK, "5"),
                  ExpectMessage("The DEM was saved."));
    EXPECT_EQ(read("dem.tif").second, "COG");
}

TEST_F(DemCommands, SettingsRefuseAnUnknownCoordinateSystemClassListOrCorridor)
{
    const struct
    {
        int field; // 0 the coordinate system, 1 the classes, 2 the corridor
        const char* typed;
        const char* message;
    } bad[] = {{0, "EPSG:0", "Coordinate system: \"EPSG:0\" is not a coordinate system; give an EPSG code such as 5514 or EPSG:32633, or WKT."},
               {1, "ground", "LAS classes: \"ground\" is not a LAS class; give whole numbers from 0 to 255, such as 2,9."},
               {2, "-5", "Corridor: \"-5\" is out of range; it must be a finite number of at least 0."}};
    for (const auto& c : bad) {
        bool accepted = true;
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([&](sett_dlg& d) {
                          wxTextCtrl* fields[] = {d.crs_field, d.classes_field, d.corridor_field};
                          type_into(fields[c.field], c.typed);
                          wxTEST_DIALOG(click(d.ok_button), ExpectMessage(c.message));
                          accepted = d.chosen().has_value();
                      }));
        EXPECT_FALSE(accepted) << c.typed;
    }
    EXPECT_EQ(frame->state.settings().terrain.crs, "");
}

TEST_F(DemCommands, SaveMergedPointsWritesTheTerrainOutsideAndTheSite)
{
    load_and_run();
    const wxString merged = files.write("merged.xyz", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_MERGED), ExpectFile(merged),
                  ExpectMessage("The merged points were saved."));
    const std::string text = files.read("merged.xyz");
    const auto lines = static_cast<arma::uword>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GT(lines, frame->state.site_points.n_rows);
    EXPECT_LT(lines, frame->state.site_points.n_rows + frame->state.dmt_points.n_rows);
}

TEST_F(DemCommands, ACancelledDemLeavesNoFileAndTheProjectAsItWas)
{
    load_and_run();
    const arma::mat site = frame->state.site_points;
    const wxString dem = files.write("dem.tif", "old\n");
    // Each step at its beginning; the GeoTIFF's at its end, as GDAL says it is done, and
    // after that, while the file made in memory is written out (Cancel pressed then).
    const struct
    {
        std::string step;
        double from;       // the first fraction of the step that is cancelled
        int let_through;   // calls at that fraction or beyond that still go on
    } stops[] = {{"cells", 0, 0}, {"gaps", 0, 0}, {"bed", 0, 0}, {"GeoTIFF", 0, 0}, {"GeoTIFF", 1, 0}, {"GeoTIFF", 1, 1}};
    for (const auto& stop : stops) {
        const std::string stop_at = stop.step;
        SCOPED_TRACE(stop_at + " at " + std::to_string(stop.from) + " after " + std::to_string(stop.let_through));
        std::vector<std::string> seen;
        int passed = 0;
        frame->make_steps = [&](const wxString& message) {
            EXPECT_EQ(message, "Making the DEM");
            return step_progress([&seen, &passed, stop](const std::string& step, double fraction) {
                if (seen.empty() || seen.back() != step)
                    seen.push_back(step);
                return step != stop.step || fraction < stop.from || passed++ < stop.let_through;
            }, {});
        };
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem),
                      ExpectText("Cell size", "2"), ExpectText("coordinate system", ""));
        EXPECT_EQ(seen.back(), stop_at);
        EXPECT_EQ(files.read("dem.tif"), "old\n");
        EXPECT_TRUE(arma::approx_equal(frame->state.site_points, site, "absdiff", 0));
        EXPECT_NE(log().find("Save DEM was cancelled; no file was written\n"), std::string::npos);
    }
    const std::filesystem::directory_iterator folder(files.path("").utf8_string());
    EXPECT_EQ(std::distance(begin(folder), end(folder)), 3) << "dmt.xyz, xs.txt and dem.tif; nothing left behind";

    // Going on through every step writes the DEM.
    frame->make_steps = [](const wxString&) { return step_progress([](const std::string&, double) { return true; }, {}); };
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "2"),
                  ExpectText("coordinate system", ""), ExpectMessage("The DEM was saved."));
    EXPECT_EQ(columns_of("dem.tif"), 61);
}

namespace
{
bool progress_dialog_shown()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (wxDynamicCast(w, wxProgressDialog) && w->IsShown())
            return true;
    return false;
}
} // namespace

// The job is watched from its first moment, and the long sum of a big terrain's points into
// cells tells how far it is as it goes: the window's progress dialog is up within a second
// and its Cancel is heard. Each call here waits 0.1 s, as a terrain of a hundred million
// points would make it wait between them.
TEST_F(DemCommands, SaveDemShowsItsProgressWithinASecond)
{
    load_and_run();
    arma::mat dense(3000 * 1000, 3);
    for (arma::uword i = 0; i < 3000; ++i)
        for (arma::uword j = 0; j < 1000; ++j) {
            const double x = -10 + 0.04 * i, y = -20 + 0.04 * j;
            dense.row(i * 1000 + j) = arma::rowvec{x, y, 98.5 + 0.2 * std::abs(y)};
        }
    frame->state.dmt_points = std::move(dense);

    using clock = std::chrono::steady_clock;
    clock::time_point start;
    struct heard
    {
        std::string step;
        double fraction, seconds;
        bool shown;
    };
    std::vector<heard> calls;
    frame->make_steps = [&](const wxString& message) {
        start = clock::now();
        return step_progress(
            [&, real = steps_dialog_for(frame, message)](const std::string& step, double fraction) mutable {
                real.begin(step); // the step under way goes on
                const bool go_on = real.may_go_on(fraction);
                calls.push_back({step, fraction, std::chrono::duration<double>(clock::now() - start).count(),
                                 progress_dialog_shown()});
                if (step == "cells")
                    wxMilliSleep(100);
                return go_on;
            },
            {});
    };
    const wxString dem = files.path("dem.tif");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "0.5"),
                  ExpectText("coordinate system", ""), ExpectMessage("The DEM was saved."));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().step, "cells");
    EXPECT_EQ(calls.front().fraction, 0);
    const auto inside_sums = std::count_if(calls.begin(), calls.end(), [](const heard& h) {
        return h.step == "cells" && h.fraction > 0 && h.fraction < 0.9;
    });
    EXPECT_GE(inside_sums, 10) << "3 million points are summed in stretches of a quarter of a million";
    // Up while the points are still being summed (a second of them here), not after: in
    // order of the calls, not by the clock, which a busy machine stretches.
    const auto shown = std::find_if(calls.begin(), calls.end(), [](const heard& h) { return h.shown; });
    ASSERT_NE(shown, calls.end());
    EXPECT_EQ(shown->step, "cells");
    EXPECT_LT(shown->fraction, 0.9) << "shown after " << shown->seconds << " s";
}

TEST(StepsDialog, NamesTheStepAndCancels)
{
    step_progress quick = steps_dialog_for(nullptr, "Making the DEM", 100000);
    quick.begin("cells");
    EXPECT_FALSE(wxWindow::FindWindowByLabel("Quendal"));
    step_progress shown = steps_dialog_for(nullptr, "Making the DEM", 0);
    shown.begin("gaps");
    shown.report(0.5);
    shown.finish();
}

// Tiles chosen together in Load DMT make one terrain; a corridor set in the settings reads it
// again keeping only the points near the cross-sections, and the project remembers both.
TEST_F(DemCommands, TilesChosenTogetherAndACorridor)
{
    std::string west, east;
    for (int x = -40; x <= 140; x += 2)
        for (int y = -60; y <= 60; y += 2)
            (x < 50 ? west : east) += std::to_string(x) + " " + std::to_string(y) + " 102\n";
    const wxString a = files.write("a.xyz", west), b = files.write("b.xyz", east);
    // Load DMT's dialog takes several files (GTK's chooser cannot be made to hold two from a
    // test), and hands them over as the frame's load of several files.
    EXPECT_TRUE(frame->load_dmt_dialog->HasFlag(wxFD_MULTIPLE));
    frame->load_terrain_files({a.utf8_string(), b.utf8_string()});
    const arma::uword all = frame->state.dmt_points.n_rows;
    EXPECT_EQ(all, 91u * 61u);
    EXPECT_NE(log().find("a.xyz and 1 more files\nDMT has been imported"), std::string::npos) << log();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(files.write("xs.txt", two_cross_sections)));
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      type_into(d.corridor_field, "5");
                      click(d.ok_button);
                  }));
    EXPECT_DOUBLE_EQ(frame->state.settings().terrain.corridor, 5);
    const arma::uword kept = frame->state.dmt_points.n_rows;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, all / 3);
    EXPECT_NE(log().find("corridor of 5 m: kept "), std::string::npos) << log();
    const project_file saved = frame->state.as_project_file("", "");
    EXPECT_EQ(saved.more_terrain, std::vector<std::string>{b.utf8_string()});
    EXPECT_DOUBLE_EQ(saved.settings.terrain.corridor, 5);
}

// A LAZ file loads in the window as a LAS file does (the real sample beside the project).
TEST_F(DemCommands, LoadDmtReadsLaz)
{
    if (!std::filesystem::exists(QUENDAL_LAS_SAMPLES "/simple.laz"))
        GTEST_SKIP() << "the sample files are not beside the project";
    const std::string laz = std::filesystem::canonical(QUENDAL_LAS_SAMPLES "/simple.laz").string();
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(wxString::FromUTF8(laz)));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 276u); // its ground points
    EXPECT_NE(log().find("simple.laz\nDMT has been imported\nLAZ: 276 of 1065 points, of classes 2, 9\n"),
              std::string::npos)
        << log();
}

TEST_F(DemCommands, SaveDemShapesTheBedBetweenSectionsAsTheSettingsSay)
{
    load_and_run();
    const wxString dem = files.write("dem.tif", "old\n");
    // What each save adds to the log.
    const auto save = [&] {
        const std::size_t before = log().size();
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(dem), ExpectText("Cell size", "1"),
                      ExpectText("coordinate system", ""), ExpectMessage("The DEM was saved."));
        return log().substr(before);
    };
    const auto choose = [&](int bed, const char* tolerance) {
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([&](sett_dlg& d) {
                          d.bed_between_choice->SetSelection(bed);
                          type_into(d.water_tolerance_field, tolerance);
                          click(d.ok_button);
                      }));
    };
    const std::string follows = "DEM: the bed between cross-sections follows the channel";
    std::string said = save(); // a new window's: the channel
    EXPECT_NE(said.find(follows), std::string::npos) << said;
    EXPECT_NE(said.find("the water level plus 0.05 m"), std::string::npos) << said;
    choose(1, "0.05");
    EXPECT_EQ(frame->state.settings().dem.between, bed_between::sections);
    said = save();
    EXPECT_EQ(said.find(follows), std::string::npos) << said;
    EXPECT_NE(said.find("DEM: "), std::string::npos) << said;
    choose(0, "0.1");
    EXPECT_EQ(frame->state.settings().dem.between, bed_between::channel);
    EXPECT_EQ(frame->state.settings().dem.water_tolerance, 0.1);
    said = save();
    EXPECT_NE(said.find(follows), std::string::npos) << said;
    EXPECT_NE(said.find("the water level plus 0.1 m"), std::string::npos) << said;
}

// A project saved before the bed between sections could follow the channel opens on the
// sections' fill, in Settings and in the DEM it saves.
TEST_F(DemCommands, AnOldProjectKeepsTheSectionsFill)
{
    load_and_run();
    const wxString saved = files.path("reach.quendal");
    ASSERT_TRUE(frame->save_project_to(saved));
    std::string text = files.read("reach.quendal");
    const std::size_t line = text.find("bed_between = channel\n");
    ASSERT_NE(line, std::string::npos) << text;
    text.erase(line, std::string("bed_between = channel\n").size());
    const wxString old = files.write("old.quendal", text);
    ASSERT_TRUE(frame->open_project(old));
    EXPECT_EQ(frame->state.settings().dem.between, bed_between::sections);
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      EXPECT_EQ(d.bed_between_choice->GetSelection(), 1);
                      click(d.ok_button);
                  }));
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    const std::size_t before = log().size();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(files.path("old.tif")),
                  ExpectText("Cell size", "1"), ExpectText("coordinate system", ""), ExpectMessage("The DEM was saved."));
    EXPECT_EQ(log().substr(before).find("follows the channel"), std::string::npos) << log().substr(before);
}
