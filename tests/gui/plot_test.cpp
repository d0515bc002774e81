#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "core/view/plan_view.h"
#include "core/view/section_view.h"
#include "gui/app/quendal_frame.h"
#include "gui/dialogs/profil.h"
#include "gui/plot/bgi.h"
#include "gui/plot/graf.h"
#include "gui_support.h"

namespace
{
// A 101 x 51 m terrain, a point every metre, falling to the east: z = 100 - x / 10 + |y - 25|.
arma::mat grid_terrain()
{
    arma::mat t(101 * 51, 3);
    arma::uword r = 0;
    for (int x = 0; x <= 100; ++x)
        for (int y = 0; y <= 50; ++y)
            t.row(r++) = arma::rowvec{5000.0 + x, 7000.0 + y, 100 - x / 10.0 + std::abs(y - 25)};
    return t;
}

wxColour pixel(int x, int y)
{
    const wxImage& p = bgi::picture();
    return wxColour(p.GetRed(x, y), p.GetGreen(x, y), p.GetBlue(x, y));
}

// Queues a click on the pixel where the terrain point (x, y) of grid_terrain is drawn.
void click_at(double x, double y)
{
    const plan_view v = plan_view::of_terrain(grid_terrain());
    bgi::queue_click(to_pixel(v.screen_x(x)), to_pixel(v.screen_y(y)));
}

wxColour pixel_of(double x, double y)
{
    const plan_view v = plan_view::of_terrain(grid_terrain());
    return pixel(to_pixel(v.screen_x(x)), to_pixel(v.screen_y(y)));
}

bool row_band_has(int top, int bottom, const wxColour& colour)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < bgi::picture().GetWidth(); ++x)
            if (pixel(x, y) == colour)
                return true;
    return false;
}

class Plots : public testing::Test
{
protected:
    void SetUp() override { bgi::clear_queued_input(); }
    void TearDown() override
    {
        bgi::clear_queued_input();
        wxYield();
    }
};
} // namespace

TEST_F(Plots, TheTerrainFillsTheWindowWithTheSiteInRed)
{
    // 100 x 50 m at 12.8 pixels a metre: (min_x, max_y) at (20, 40), (max_x, min_y) at (1300, 680).
    const arma::mat site{{5050, 7025, 99}, {5050, 7052, 99}}; // the second lies north of the terrain
    bgi::queue_key('w'); // plain white points
    bgi::queue_key(' ');
    EXPECT_EQ(GRAF().show_terrain(grid_terrain(), site), 0);
    EXPECT_FALSE(bgi::window_is_open());
    EXPECT_EQ(pixel(21, 40), bgi::rgb(bgi::WHITE));
    EXPECT_EQ(pixel(20, 39), bgi::rgb(bgi::WHITE));
    EXPECT_EQ(pixel(1301, 680), bgi::rgb(bgi::WHITE));
    EXPECT_EQ(pixel(1303, 681), bgi::rgb(bgi::BLACK));
    EXPECT_EQ(pixel(661, 360), bgi::rgb(bgi::RED)); // site point in the terrain
    EXPECT_EQ(pixel(661, 14), bgi::rgb(bgi::RED));  // north of it: above, not mirrored
    EXPECT_TRUE(row_band_has(680, 696, bgi::rgb(bgi::RED))); // the prompt, red with a site
}

TEST_F(Plots, TheTerrainIsColouredByElevation)
{
    // The grid falls towards y = 25 from both sides: the valley floor is darker than the
    // slope south of it, which faces the light.
    bgi::queue_key(' ');
    wxTEST_DIALOG(GRAF().show_terrain(grid_terrain(), arma::mat()), ExpectMessage("Channel has not been created yet!!"));
    const wxColour floor = pixel_of(5050, 7025), slope = pixel_of(5050, 7005);
    EXPECT_LT(floor.Green() + 60, slope.Green());
    EXPECT_NE(pixel_of(5050, 7025), bgi::rgb(bgi::WHITE));
    EXPECT_EQ(pixel(5, 5), bgi::rgb(bgi::BLACK)); // outside the terrain
}

TEST_F(Plots, WithoutASiteTheTerrainIsShownAfterAMessage)
{
    bgi::queue_key('x');
    wxTEST_DIALOG(GRAF().show_terrain(grid_terrain(), arma::mat()),
                  ExpectMessage("Channel has not been created yet!!"));
    EXPECT_TRUE(row_band_has(680, 696, bgi::rgb(bgi::WHITE)));
    EXPECT_FALSE(row_band_has(680, 696, bgi::rgb(bgi::RED)));
}

TEST_F(Plots, ALargeTerrainFitsTheWindow)
{
    const arma::mat terrain{{0, 0, 1}, {5000, 3000, 1}, {5000, 0, 1}};
    bgi::queue_key('w');
    bgi::queue_key(' ');
    wxTEST_DIALOG(GRAF().show_terrain(terrain, arma::mat()), ExpectMessage("Channel has not been created yet!!"));
    // Scale 680 / 3000, centred across: the far corner (5000, 0) lands at (1226.7, 700), inside.
    EXPECT_EQ(pixel(1226, 699), bgi::rgb(bgi::WHITE));
}

TEST_F(Plots, ClosingThePlotEndsItOnly)
{
    wxTheApp->CallAfter([] { bgi::request_close(); });
    EXPECT_EQ(GRAF().show_terrain(grid_terrain(), arma::mat{{5000, 7000}}), 0);
    EXPECT_FALSE(bgi::window_is_open());
}

TEST_F(Plots, ClicksBecomeTerrainPointsJoinedInRed)
{
    click_at(5010, 7040); // pixel (148, 168)
    click_at(5010, 7010); // pixel (148, 552)
    click_at(5090, 7045);
    click_at(5090, 7005);
    bgi::queue_key(' ');
    const std::optional<arma::mat> clicked = GRAF().define_cross_sections(grid_terrain(), 2);
    ASSERT_TRUE(clicked.has_value());
    ASSERT_EQ(clicked->n_rows, 4u);
    EXPECT_DOUBLE_EQ((*clicked)(0, 0), 5010);
    EXPECT_DOUBLE_EQ((*clicked)(0, 1), 7040);
    EXPECT_DOUBLE_EQ((*clicked)(1, 1), 7010);
    EXPECT_DOUBLE_EQ((*clicked)(3, 0), 5090);
    EXPECT_EQ(pixel(148, 360), bgi::rgb(bgi::RED)); // on the line between the first two
    EXPECT_EQ(pixel(151, 168), bgi::rgb(bgi::RED)); // inside the disc of the first click
    EXPECT_TRUE(row_band_has(696, 720, bgi::rgb(bgi::WHITE))); // the prompt line
}

TEST_F(Plots, BackspaceTakesTheLastClickBack)
{
    click_at(5010, 7040);
    click_at(5060, 7020); // a wrong click
    bgi::queue_key(bgi::KEY_BACKSPACE);
    click_at(5010, 7010);
    bgi::queue_key(' ');
    const std::optional<arma::mat> clicked = GRAF().define_cross_sections(grid_terrain(), 1);
    ASSERT_TRUE(clicked.has_value());
    ASSERT_EQ(clicked->n_rows, 2u);
    EXPECT_DOUBLE_EQ((*clicked)(1, 0), 5010);
    EXPECT_DOUBLE_EQ((*clicked)(1, 1), 7010);
    EXPECT_NE(pixel_of(5060, 7020), bgi::rgb(bgi::RED)); // its mark is gone
    EXPECT_EQ(pixel(148, 360), bgi::rgb(bgi::RED));       // the right cross-section is drawn
}

TEST_F(Plots, CrossSectionsAlreadyDefinedAreDrawnNumbered)
{
    const arma::mat existing{{5020, 7045, 1}, {5020, 7005, 1}};
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().define_cross_sections(grid_terrain(), 1, existing);
    EXPECT_EQ(pixel_of(5020, 7025), bgi::rgb(bgi::YELLOW));
}

TEST_F(Plots, EscapeOrClosingCancelsTheDefinition)
{
    bgi::queue_click(30, 30);
    bgi::queue_key(bgi::KEY_ESCAPE);
    EXPECT_FALSE(GRAF().define_cross_sections(grid_terrain(), 2).has_value());
    EXPECT_FALSE(bgi::window_is_open());

    wxTheApp->CallAfter([] { bgi::request_close(); });
    EXPECT_FALSE(GRAF().define_cross_sections(grid_terrain(), 1).has_value());
}

// ----- through the main window -----

namespace
{
class PlotCommands : public WithMainWindow
{
protected:
    void SetUp() override
    {
        bgi::clear_queued_input();
        WithMainWindow::SetUp();
        std::string text;
        const arma::mat t = grid_terrain();
        for (arma::uword i = 0; i < t.n_rows; ++i)
            text += wxString::Format("%.2f %.2f %.2f\n", t(i, 0), t(i, 1), t(i, 2)).utf8_string();
        wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", text)));
    }
    void TearDown() override
    {
        bgi::clear_queued_input();
        WithMainWindow::TearDown();
    }
};
} // namespace

TEST_F(PlotCommands, DefineXsThenRunBuildsASite)
{
    type_into(frame->xs_count_field, "2");
    type_into(frame->radius_field, "1.5");
    click_at(5010, 7040);
    click_at(5015, 7010); // banks that share x would leave the shape without a number
    click_at(5080, 7045);
    click_at(5084, 7010);
    bgi::queue_key(' ');
    click(frame->define_xs_button);
    EXPECT_NE(log().find("XS definition points have been entered\n"), std::string::npos);
    ASSERT_EQ(frame->state.xs_points.n_rows, 4u);
    EXPECT_EQ(frame->n_xs, 2);
    // (5010, 7040): the lowest terrain within 1.5 m is at (5011, 7039): 100 - 1.1 + 14.
    EXPECT_NEAR(frame->state.xs_points(0, 2), 112.9, 1e-9);

    // The made-up slope between the two clicks is steep: the flow is told to be supercritical.
    type_into(frame->q_field, "5");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was performed with 2 warnings: see the log."));
    EXPECT_NE(log().find("Froude number"), std::string::npos) << log();
    EXPECT_EQ(frame->state.site_points.n_rows, 462u);

    bgi::queue_key(' ');
    click(frame->show_dmt_button);
    EXPECT_FALSE(bgi::window_is_open());
}

TEST_F(PlotCommands, ACancelledOrFailedDefinitionKeepsThePoints)
{
    frame->state.xs_points = arma::mat{{1, 2, 3}, {4, 5, 6}};
    type_into(frame->xs_count_field, "1");
    bgi::queue_key(bgi::KEY_ESCAPE);
    click(frame->define_xs_button);
    EXPECT_NE(log().find("The definition of cross-sections was cancelled\n"), std::string::npos);
    EXPECT_EQ(frame->state.xs_points.n_rows, 2u);

    type_into(frame->radius_field, "0.5");
    click_at(5680, 7040); // far east of the terrain
    click_at(5010, 7040);
    bgi::queue_key(' ');
    wxTEST_DIALOG(click(frame->define_xs_button),
                  ExpectMessage("No terrain point lies within 0.5 m of cross-section 1, bank point 1 "
                                "(x = 5680, y = 7040). Enlarge the lowest point search radius or click on the terrain."));
    EXPECT_EQ(frame->state.xs_points(0, 0), 1.0);

    type_into(frame->xs_count_field, "none");
    wxTEST_DIALOG(click(frame->define_xs_button),
                  ExpectMessage("Number of XS: \"none\" is not a number."));
}

TEST_F(PlotCommands, ShowDmtWithoutASiteSaysSo)
{
    bgi::queue_key(' ');
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Channel has not been created yet!!"));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 101u * 51u);
    // Once for each terrain: a second look at the same one shows the plot at once.
    bgi::queue_key(' ');
    click(frame->show_dmt_button);
    EXPECT_FALSE(bgi::window_is_open());
}

TEST_F(PlotCommands, ShowDmtReadsAChangedTerrainAgain)
{
    const double* before = frame->state.dmt_points.memptr();
    bgi::queue_key(' ');
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Channel has not been created yet!!"));
    EXPECT_EQ(frame->state.dmt_points.memptr(), before); // unchanged file: not read a second time

    files.write("dmt.xyz", "5000 7000 1\n5001 7000 2\n5000 7001 3\n");
    bgi::queue_key(' ');
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Channel has not been created yet!!"));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 3u);
}

TEST_F(PlotCommands, CrossSectionPlotsPageWithTheArrows)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SHOW_XS_PROFILES), ExpectMessage("Press RUN first!!"));

    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
    type_into(frame->q_field, "5");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was performed with 2 warnings: see the log."));

    bgi::queue_key(bgi::KEY_RIGHT);
    bgi::queue_key('q');
    choose_menu(frame, QuendalFrame::ID_MENU_SHOW_XS_PROFILES);
    EXPECT_FALSE(bgi::window_is_open());

    // The picture left is the second cross-section's page.
    const arma::mat bed = frame->state.xs_resampled.slice(1);
    const double width = bed(bed.n_rows - 1, 3), level = frame->state.xs_table(1, 8);
    const arma::mat ground =
        ground_along_section(frame->state.dmt_points, 5080, 7045, 5084, 7010, 1.0, section_view::beyond_banks);
    ASSERT_GT(ground.n_rows, 10u);
    const section_view v = section_view::fitting(width, bed.col(2), level, ground.col(1));
    const int deepest = static_cast<int>(bed.n_rows / 2);
    EXPECT_EQ(pixel(to_pixel(v.pixel_x(bed(deepest, 3))), to_pixel(v.pixel_y(bed(deepest, 2)))),
              bgi::rgb(bgi::RED));
    EXPECT_EQ(pixel(to_pixel(v.pixel_x(width * 0.3)), to_pixel(v.pixel_y(level))), bgi::rgb(bgi::LIGHTBLUE));
    EXPECT_EQ(pixel(to_pixel(v.pixel_x(ground(5, 0))), to_pixel(v.pixel_y(ground(5, 1)))), bgi::rgb(bgi::WHITE));
    // The ground goes on beyond both banks, a fifth of the width past each (before bank 1,
    // as far as the terrain reaches).
    ASSERT_LT(ground(0, 0), -0.12 * width);
    ASSERT_GT(ground(ground.n_rows - 1, 0), 1.15 * width);
    for (const arma::uword r : {arma::uword(0), ground.n_rows - 1})
        EXPECT_EQ(pixel(to_pixel(v.pixel_x(ground(r, 0))), to_pixel(v.pixel_y(ground(r, 1)))), bgi::rgb(bgi::WHITE)) << r;
    EXPECT_NEAR(v.pixel_x(-0.2 * width), v.left, 1e-9);
    // Axes with ticks and their titles, in light grey.
    EXPECT_EQ(pixel(v.left, (v.top + v.bottom) / 2), bgi::rgb(bgi::LIGHTGRAY));
    EXPECT_EQ(pixel((v.left + v.right) / 2, v.bottom), bgi::rgb(bgi::LIGHTGRAY));
    EXPECT_TRUE(row_band_has(v.bottom + 28, v.bottom + 44, bgi::rgb(bgi::LIGHTGRAY))); // "station (m)"
    EXPECT_TRUE(row_band_has(v.top - 30, v.top - 14, bgi::rgb(bgi::LIGHTGRAY)));       // "elevation (m)"
}

TEST_F(Plots, AClickAfterZoomingAndPanningIsTheTerrainUnderIt)
{
    // Zoom in at (5010, 7040) twice, drag the picture by (-50, 30): the point stays where the
    // view says, and a click there gives its metres.
    plan_view v = plan_view::of_terrain(grid_terrain());
    const int zx = to_pixel(v.screen_x(5010)), zy = to_pixel(v.screen_y(7040));
    bgi::queue_view_event({bgi::view_event::zoom, zx, zy, 1.25});
    bgi::queue_view_event({bgi::view_event::zoom, zx, zy, 1.25});
    bgi::queue_view_event({bgi::view_event::pan, -50, 30});
    v.zoom_at(zx, zy, 1.25);
    v.zoom_at(zx, zy, 1.25);
    v.pan(-50, 30);
    bgi::queue_click(to_pixel(v.screen_x(5020)), to_pixel(v.screen_y(7030)));
    bgi::queue_click(to_pixel(v.screen_x(5020)), to_pixel(v.screen_y(7010)));
    bgi::queue_key(' ');
    const std::optional<arma::mat> clicked = GRAF().define_cross_sections(grid_terrain(), 1);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_NEAR((*clicked)(0, 0), 5020, 0.1);
    EXPECT_NEAR((*clicked)(0, 1), 7030, 0.1);
    EXPECT_NEAR((*clicked)(1, 1), 7010, 0.1);
    // The picture left is the zoomed one: the first click's disc is where the view puts it.
    EXPECT_EQ(pixel(to_pixel(v.screen_x(5020)) + 2, to_pixel(v.screen_y(7030))), bgi::rgb(bgi::RED));
}

TEST_F(Plots, HomeShowsTheWholeTerrainAgain)
{
    bgi::queue_view_event({bgi::view_event::zoom, 600, 300, 3});
    bgi::queue_view_event({bgi::view_event::home});
    bgi::queue_key('w');
    bgi::queue_key(' ');
    wxTEST_DIALOG(GRAF().show_terrain(grid_terrain(), arma::mat()), ExpectMessage("Channel has not been created yet!!"));
    EXPECT_EQ(pixel(21, 40), bgi::rgb(bgi::WHITE)); // the corner where the first view has it
}

TEST_F(Plots, WithTheRunsTableTheSiteIsColouredByDepth)
{
    arma::mat table(1, 10, arma::fill::zeros);
    table.row(0).cols(0, 4) = arma::rowvec{5050, 7045, 100, 5050, 7005};
    table(0, 8) = 97; // the water level
    const arma::mat site{{5050, 7025, 96.5}, {5060, 7025, 93}}; // 0.5 m and 4 m deep
    bgi::queue_key(' ');
    GRAF().show_terrain(grid_terrain(), site, table);
    const wxColour shallow = pixel_of(5050, 7025), deep = pixel_of(5060, 7025);
    EXPECT_NE(shallow, bgi::rgb(bgi::RED));
    EXPECT_GT(deep.Red(), deep.Blue() + 100);                                    // warm against the terrain
    EXPECT_GT(shallow.Green() + shallow.Blue(), deep.Green() + deep.Blue() + 200); // lighter when shallow
    EXPECT_TRUE(row_band_has(40, 56, bgi::rgb(bgi::WHITE)));                      // "bed depth"
}

// Edit XSs: drag a bank, reverse a section, delete one, insert one; then undo
// each change in turn and redo them all.
TEST_F(PlotCommands, EditCrossSectionsThenUndoAndRedoEach)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
    type_into(frame->radius_field, "1.5");
    const arma::mat start = frame->state.xs_points;

    // Drag XS 1's bank 1: it goes where the button is let go, to the lowest terrain within 1.5 m.
    click_at(5010, 7040);
    const plan_view v = plan_view::of_terrain(grid_terrain());
    bgi::queue_release(to_pixel(v.screen_x(5020)), to_pixel(v.screen_y(7044)));
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    const arma::mat moved = frame->state.xs_points;
    EXPECT_NEAR(moved(0, 0), 5021, 1.01);
    EXPECT_NEAR(moved(0, 2), 100 - 2.1 + 18, 0.21); // the terrain's lowest point near (5020, 7044)
    EXPECT_TRUE(arma::approx_equal(moved.rows(1, 3), start.rows(1, 3), "absdiff", 0));

    click_at(5080, 7045);
    bgi::queue_key('r'); // reverse XS 2
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    const arma::mat reversed = frame->state.xs_points;
    EXPECT_TRUE(arma::approx_equal(reversed.row(2), moved.row(3), "absdiff", 0));

    bgi::queue_key('i'); // a new one after the last
    click_at(5050, 7040);
    click_at(5052, 7012);
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    const arma::mat inserted = frame->state.xs_points;
    ASSERT_EQ(inserted.n_rows, 6u);
    EXPECT_TRUE(arma::is_finite(inserted));

    click_at(5010 + 10, 7044); // select the moved bank, delete its cross-section
    bgi::queue_key('d');
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    EXPECT_EQ(frame->state.xs_points.n_rows, 4u);

    for (const arma::mat* before : {&inserted, &reversed, &moved, &start}) {
        choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
        EXPECT_TRUE(arma::approx_equal(frame->state.xs_points, *before, "absdiff", 0));
    }
    for (int k = 0; k < 4; ++k)
        choose_menu(frame, QuendalFrame::ID_MENU_REDO);
    EXPECT_EQ(frame->state.xs_points.n_rows, 4u);
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points.rows(0, 1), reversed.rows(2, 3), "absdiff", 0));
}

// The graphics window fits the display: shown smaller when the work area (at a desktop
// scale of 2, half the pixels) cannot hold 1320 x 720, and never larger than it.
TEST(GraphicsWindow, FitsTheDisplaysWorkArea)
{
    EXPECT_EQ(bgi::fit_scale(wxSize(1320, 720), wxSize(1920, 1040)), 1.0);
    const double half = bgi::fit_scale(wxSize(1320, 720), wxSize(960, 540));
    EXPECT_LE(1320 * half + 16, 960.0 + 1e-9);
    EXPECT_LE(720 * half + 48, 540.0 + 1e-9);
    EXPECT_GT(half, 0.6);
}

// Edit XSs: B makes the selected bank the deep one, shown as a blue dot; it follows its bank
// when the section is reversed, and B again clears it.
TEST_F(PlotCommands, EditXsMarksTheDeepBank)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
    click_at(5084, 7010); // XS 2, bank 2
    bgi::queue_key('b');
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    EXPECT_EQ(deep_banks(frame->state.xs_deep_marks, 2)[1].bank, 2);
    EXPECT_EQ(deep_banks(frame->state.xs_deep_marks, 2)[1].source, deep_source::edit);
    EXPECT_EQ(deep_banks(frame->state.xs_deep_marks, 2)[0].bank, 0);

    // Shown while editing: a blue dot on that bank.
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    const wxColour dot = pixel_of(5084, 7010);
    EXPECT_GT(dot.Blue(), dot.Red() + 60) << dot.GetAsString().utf8_string();

    click_at(5080, 7045);
    bgi::queue_key('r'); // reversed: the deep bank goes with its point, now bank 1
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    EXPECT_EQ(deep_banks(frame->state.xs_deep_marks, 2)[1].bank, 1);

    click_at(5084, 7010);
    bgi::queue_key('b'); // again on the deep bank: the bank lengths decide once more
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    EXPECT_TRUE(frame->state.xs_deep_marks.is_empty());
    choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
    EXPECT_EQ(deep_banks(frame->state.xs_deep_marks, 2)[1].bank, 1);
}

namespace
{
std::string last_line(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}
} // namespace

// Undo and Redo say which step they take back or give again: a table of steps made
// through the window, an Edit XSs session giving one step per edit.
TEST_F(PlotCommands, UndoAndRedoNameTheStep)
{
    const plan_view v = plan_view::of_terrain(grid_terrain());
    const struct
    {
        std::function<void()> make;
        std::vector<std::string> names; // the steps it records, in order
    } steps[] = {
        {[&] {
             wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                           ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
         },
         {"Load XSs"}},
        {[&] { change_settings(frame, [](project_settings& s) { s.run.depth_step = 0.02; }); }, {"settings"}},
        {[&] {
             click_at(5084, 7010); // XS 2, bank 2: dragged a little east
             bgi::queue_release(to_pixel(v.screen_x(5086)), to_pixel(v.screen_y(7012)));
             bgi::queue_key('r');
             bgi::queue_key('\r');
             choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
         },
         {"move bank 2 of XS 2", "reverse XS 2"}},
        {[&] {
             type_into(frame->xs_count_field, "1");
             click_at(5030, 7040);
             click_at(5031, 7010);
             bgi::queue_key(' ');
             click(frame->define_xs_button);
         },
         {"Define XS"}},
    };
    std::vector<std::string> names;
    for (const auto& step : steps) {
        step.make();
        names.insert(names.end(), step.names.begin(), step.names.end());
    }
    ASSERT_EQ(frame->state.xs_points.n_rows, 2u);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
        EXPECT_EQ(last_line(log()), "Undo: " + *name);
    }
    EXPECT_FALSE(frame->state.can_undo());
    for (const std::string& name : names) {
        choose_menu(frame, QuendalFrame::ID_MENU_REDO);
        EXPECT_EQ(last_line(log()), "Redo: " + name);
    }
    EXPECT_FALSE(frame->state.can_redo());
}

// Ctrl+Z inside Edit XSs takes back the session's last edit and the session goes on;
// Ctrl+Y gives it again.
TEST_F(PlotCommands, CtrlZInsideEditXsUndoesTheLastEditOnly)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
    const arma::mat start = frame->state.xs_points;
    click_at(5080, 7045);
    bgi::queue_key('r');
    bgi::queue_key(bgi::KEY_CTRL_Z); // XS 2 back as it was; still editing
    click_at(5010, 7040);
    bgi::queue_key('r');
    bgi::queue_key('d');
    bgi::queue_key(bgi::KEY_CTRL_Z);
    bgi::queue_key(bgi::KEY_CTRL_Z);
    bgi::queue_key(bgi::KEY_CTRL_Y); // the reverse of XS 1 again, not its deletion
    bgi::queue_key('\r');
    choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS);
    ASSERT_EQ(frame->state.xs_points.n_rows, 4u);
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points.row(0), start.row(1), "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points.rows(2, 3), start.rows(2, 3), "absdiff", 0));
    EXPECT_EQ(frame->state.undo_name(), "reverse XS 1");
    choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
    EXPECT_EQ(frame->state.undo_name(), "Load XSs");
}

// Enter ends Define XS with the cross-sections whose two banks are in, fewer than asked
// for; with half of one clicked it waits for the other bank. Each is numbered as clicked.
TEST_F(Plots, EnterFinishesWithTheCrossSectionsClickedSoFar)
{
    const struct
    {
        std::vector<std::pair<double, double>> clicks;
        std::vector<bool> enter_after; // Enter queued after that click
        arma::uword rows;
    } cases[] = {
        {{{5010, 7040}, {5010, 7010}}, {false, true}, 2},
        {{{5010, 7040}, {5010, 7010}, {5050, 7040}, {5050, 7010}}, {false, true, false, true}, 2}, // the rest unused
        {{{5010, 7040}, {5010, 7010}, {5050, 7040}, {5050, 7010}}, {false, false, true, true}, 4}, // 3 clicks: waits
    };
    for (const auto& c : cases) {
        bgi::clear_queued_input();
        bgi::queue_key(bgi::KEY_ENTER); // nothing clicked yet: not done
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            click_at(c.clicks[i].first, c.clicks[i].second);
            if (i < c.enter_after.size() && c.enter_after[i])
                bgi::queue_key(bgi::KEY_ENTER);
        }
        const std::optional<arma::mat> clicked = GRAF().define_cross_sections(grid_terrain(), 3);
        ASSERT_TRUE(clicked.has_value());
        ASSERT_EQ(clicked->n_rows, c.rows);
        EXPECT_DOUBLE_EQ((*clicked)(c.rows - 1, 0), c.clicks[c.rows - 1].first);
        EXPECT_FALSE(bgi::window_is_open());
    }
    // The number beside each new cross-section's first bank, in red.
    const plan_view v = plan_view::of_terrain(grid_terrain());
    bool numbered = false;
    for (int dy = -18; dy < -2; ++dy)
        for (int dx = 8; dx < 16; ++dx)
            numbered = numbered || pixel(to_pixel(v.screen_x(5050)) + dx, to_pixel(v.screen_y(7040)) + dy) == bgi::rgb(bgi::RED);
    EXPECT_TRUE(numbered);
}

// "Number of XS" follows the cross-sections: those loaded, and those Define XS ended with.
TEST_F(PlotCommands, NumberOfXsFollowsTheCrossSections)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("xs.txt", "5010 7040 112.9\n5015 7010 113.4\n5080 7045 110.9\n5084 7010 105.9\n")));
    EXPECT_EQ(frame->xs_count_field->GetValue(), "2");
    type_into(frame->xs_count_field, "5");
    click_at(5030, 7040);
    click_at(5031, 7010);
    bgi::queue_key(bgi::KEY_ENTER);
    click(frame->define_xs_button);
    EXPECT_EQ(frame->state.xs_points.n_rows, 2u);
    EXPECT_EQ(frame->xs_count_field->GetValue(), "1");
    choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
    EXPECT_EQ(frame->xs_count_field->GetValue(), "2");
}

namespace
{
// The display's scale the windows are drawn for: GDK_SCALE when set, else 1.
int display_scale()
{
    const char* scale = std::getenv("GDK_SCALE");
    return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// Window pixels whose density x density square of the picture is not of one colour: a
// picture drawn at the window's size and enlarged has none.
int finely_drawn_pixels(int left, int top, int right, int bottom)
{
    const wxImage& p = bgi::picture();
    const int d = bgi::density();
    int fine = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            bool one_colour = true;
            for (int j = 0; j < d && one_colour; ++j)
                for (int i = 0; i < d && one_colour; ++i)
                    one_colour = p.GetRed(x * d + i, y * d + j) == p.GetRed(x * d, y * d) &&
                                 p.GetGreen(x * d + i, y * d + j) == p.GetGreen(x * d, y * d);
            fine += !one_colour;
        }
    return fine;
}
} // namespace

// The plan view is drawn at the display's scale: under GDK_SCALE=2 its picture holds twice
// the pixels across, and the terrain and the text are drawn in them, not enlarged.
TEST_F(Plots, ThePlanViewIsDrawnAtTheDisplaysScale)
{
    bgi::queue_key(' ');
    GRAF().show_terrain(grid_terrain(), arma::mat{{5050, 7025, 99}}, arma::mat(), false);
    EXPECT_EQ(bgi::density(), display_scale());
    EXPECT_EQ(bgi::picture().GetWidth(), 1320 * display_scale());
    EXPECT_EQ(bgi::picture().GetHeight(), 720 * display_scale());
    if (display_scale() > 1) {
        EXPECT_GT(finely_drawn_pixels(30, 50, 1250, 690), 1000);
    }
}

TEST_F(Plots, AtDensityTwoTheTerrainAndTextAreDrawnInTheDisplaysPixels)
{
    for (const int d : {1, 2}) {
        bgi::force_density(d);
        bgi::queue_key(' ');
        GRAF().show_terrain(grid_terrain(), arma::mat{{5050, 7025, 99}}, arma::mat(), false);
        bgi::force_density(0);
        ASSERT_EQ(bgi::density(), d);
        // The lattice's cells meet between the display's pixels, and the letters' strokes
        // are finer than the window's pixels.
        const int terrain = finely_drawn_pixels(30, 50, 1250, 690), text = finely_drawn_pixels(20, 702, 600, 718);
        if (d == 1) {
            EXPECT_EQ(terrain + text, 0);
            continue;
        }
        EXPECT_GT(terrain, 1000);
        EXPECT_GT(text, 200);
        // The same picture as at density 1, only finer: the site's point is red where it was.
        const wxColour site(bgi::picture().GetRed(661 * 2, 360 * 2), bgi::picture().GetGreen(661 * 2, 360 * 2),
                            bgi::picture().GetBlue(661 * 2, 360 * 2));
        EXPECT_EQ(site, bgi::rgb(bgi::RED));
    }
}

// The readout of the cursor's place, at the top left, leaves the depth legend's title as
// it was.
TEST_F(Plots, TheCursorReadoutLeavesTheLegendTitle)
{
    arma::mat table(1, 10, arma::fill::zeros);
    table.row(0).cols(0, 4) = arma::rowvec{5050, 7045, 100, 5050, 7005};
    table(0, 8) = 97;
    const arma::mat site{{5050, 7025, 96.5}, {5060, 7025, 93}};
    bgi::queue_key(' ');
    GRAF().show_terrain(grid_terrain(), site, table);
    const wxImage still = bgi::picture().Copy();
    bgi::queue_view_event({bgi::view_event::move, 300, 300});
    bgi::queue_key(' ');
    GRAF().show_terrain(grid_terrain(), site, table);
    const wxImage moved = bgi::picture();
    // The legend's white letters (its title at the top) are all still there; the readout's
    // changed the top rows.
    int letters = 0, lost = 0, readout = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool white = still.GetRed(x, y) == 252 && still.GetGreen(x, y) == 252 && still.GetBlue(x, y) == 252;
            letters += white;
            lost += white && moved.GetRed(x, y) != 252;
            readout += y < 18 && still.GetRed(x, y) != moved.GetRed(x, y);
        }
    EXPECT_GT(letters, 100);
    EXPECT_EQ(lost, 0);
    EXPECT_GT(readout, 20);
}

// Show DMT zoomed one to eight wheel steps at the middle of a smooth slope: no row or column
// of the picture is darker than both beside it, and none is black.
TEST_F(Plots, ShowDmtHasNoDarkLinesAtAnyZoomStep)
{
    arma::mat slope(301 * 151, 3);
    arma::uword r = 0;
    for (int i = 0; i <= 300; ++i)
        for (int j = 0; j <= 150; ++j)
            slope.row(r++) = arma::rowvec{2000 + 0.9 * i, 3000 + 0.9 * j, 50 + 0.01 * i + 0.006 * j};
    for (int steps = 1; steps <= 8; ++steps) {
        for (int k = 0; k < steps; ++k)
            bgi::queue_view_event({bgi::view_event::zoom, 660, 360, 1.25});
        bgi::queue_key(' ');
        GRAF().show_terrain(slope, arma::mat(), arma::mat(), false);
        const wxImage& p = bgi::picture();
        // Inside the terrain and clear of the legends and the lines of text.
        const int left = 100, right = 1200, top = 60, bottom = 520;
        const auto brightness = [&p](int x, int y) { return p.GetRed(x, y) + p.GetGreen(x, y) + p.GetBlue(x, y); };
        std::vector<double> columns, rows;
        for (int x = left; x < right; ++x) {
            double sum = 0;
            for (int y = top; y < bottom; ++y)
                sum += brightness(x, y);
            columns.push_back(sum / (bottom - top));
        }
        for (int y = top; y < bottom; ++y) {
            double sum = 0;
            for (int x = left; x < right; ++x)
                sum += brightness(x, y);
            rows.push_back(sum / (right - left));
        }
        for (const auto* lines : {&columns, &rows})
            for (std::size_t a = 1; a + 1 < lines->size(); ++a) {
                EXPECT_GE((*lines)[a], std::min((*lines)[a - 1], (*lines)[a + 1]) - 0.5)
                    << steps << " steps in, " << (lines == &columns ? "column " : "row ") << a;
                EXPECT_GT((*lines)[a], 30) << steps << " steps in";
            }
    }
}

namespace
{
// Whether the pixel (x, y) or one beside it has the colour.
bool near_pixel_is(int x, int y, const wxColour& colour)
{
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            if (pixel(x + i, y + j) == colour)
                return true;
    return false;
}

const arma::mat two_sections{{5010, 7040, 1}, {5016, 7010, 1}, {5080, 7046, 1}, {5084, 7010, 1}};

int sx(double x) { return to_pixel(plan_view::of_terrain(grid_terrain()).screen_x(x)); }
int sy(double y) { return to_pixel(plan_view::of_terrain(grid_terrain()).screen_y(y)); }
} // namespace

// Edit XSs: every bank has a handle; a click selects a bank, whose cross-section and
// handle stand out; a bank pressed on and dragged follows the cursor with its line.
TEST_F(Plots, EditXsDrawsHandlesAndTheSelection)
{
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().edit_cross_sections(grid_terrain(), two_sections);
    for (arma::uword r = 0; r < 4; ++r) // a white square round each bank point
        EXPECT_EQ(pixel(sx(two_sections(r, 0)) + 4, sy(two_sections(r, 1)) + 2), bgi::rgb(bgi::WHITE)) << r;
    EXPECT_TRUE(near_pixel_is(sx(5013), sy(7025), bgi::rgb(bgi::YELLOW))); // nothing selected
    EXPECT_TRUE(near_pixel_is(sx(5082), sy(7028), bgi::rgb(bgi::YELLOW)));

    bgi::queue_click(sx(5080), sy(7046)); // bank 1 of XS 2, let go where pressed
    bgi::queue_release(sx(5080), sy(7046));
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().edit_cross_sections(grid_terrain(), two_sections);
    EXPECT_EQ(pixel(sx(5080) + 3, sy(7046) + 3), bgi::rgb(bgi::LIGHTCYAN)); // its handle filled
    EXPECT_EQ(pixel(sx(5010) + 3, sy(7040) + 3), pixel_of(5010.5, 7039.5))  // the others hollow
        << "XS 1's bank 1 is not selected";
    EXPECT_TRUE(near_pixel_is(sx(5082), sy(7028), bgi::rgb(bgi::LIGHTCYAN))); // XS 2 highlighted
    EXPECT_FALSE(near_pixel_is(sx(5082), sy(7028), bgi::rgb(bgi::YELLOW)));
    EXPECT_TRUE(near_pixel_is(sx(5013), sy(7025), bgi::rgb(bgi::YELLOW)));   // XS 1 as it was
}

TEST_F(Plots, EditXsFollowsADrag)
{
    // Pressed on bank 1 of XS 1 and moved to (5030, 7046), not yet let go: a line runs from
    // bank 2 to the cursor, with the handle there.
    bgi::queue_click(sx(5010), sy(7040));
    bgi::queue_view_event({bgi::view_event::move, sx(5030), sy(7046)});
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().edit_cross_sections(grid_terrain(), two_sections);
    EXPECT_TRUE(near_pixel_is((sx(5016) + sx(5030)) / 2, (sy(7010) + sy(7046)) / 2, bgi::rgb(bgi::LIGHTCYAN)));
    EXPECT_EQ(pixel(sx(5030) + 3, sy(7046) + 3), bgi::rgb(bgi::LIGHTCYAN));

    // A move of the cursor that is not a drag draws no such line.
    bgi::queue_view_event({bgi::view_event::move, sx(5030), sy(7046)});
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().edit_cross_sections(grid_terrain(), two_sections);
    EXPECT_FALSE(near_pixel_is((sx(5016) + sx(5030)) / 2, (sy(7010) + sy(7046)) / 2, bgi::rgb(bgi::LIGHTCYAN)));

    // A new cross-section (I) after its first bank: its line follows the cursor.
    bgi::queue_key('i');
    bgi::queue_click(sx(5040), sy(7044));
    bgi::queue_view_event({bgi::view_event::move, sx(5060), sy(7012)});
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().edit_cross_sections(grid_terrain(), two_sections);
    EXPECT_TRUE(near_pixel_is(sx(5050), sy(7028), bgi::rgb(bgi::LIGHTCYAN)));

    // Let go there, the bank is moved there.
    bgi::queue_click(sx(5010), sy(7040));
    bgi::queue_view_event({bgi::view_event::move, sx(5030), sy(7046)});
    bgi::queue_release(sx(5030), sy(7046));
    bgi::queue_key(bgi::KEY_ENTER);
    const auto steps = GRAF().edit_cross_sections(grid_terrain(), two_sections);
    ASSERT_TRUE(steps && steps->size() == 1);
    EXPECT_NEAR(steps->back().xs(0, 0), 5030, 0.1);
    EXPECT_NEAR(steps->back().xs(0, 1), 7046, 0.1);
}

// Define XS: after a first bank, a line follows the cursor to where the second would go.
TEST_F(Plots, DefineXsDrawsTheLineToTheCursor)
{
    click_at(5010, 7040);
    bgi::queue_view_event({bgi::view_event::move, sx(5050), sy(7010)});
    bgi::queue_key(bgi::KEY_ESCAPE);
    GRAF().define_cross_sections(grid_terrain(), 2);
    EXPECT_TRUE(near_pixel_is(sx(5030), sy(7025), bgi::rgb(bgi::LIGHTCYAN)));
}

// The Compare XS plot's legend ("Measured :", "Modelled :") reads dark on the white plot in
// every desktop theme (its ctest run under GTK_THEME=Adwaita:dark shows the dark one's light
// labels would vanish): on screen, its letters stand out from the plot's white.
TEST(ComparePlot, TheLegendReadsInEveryTheme)
{
    auto* dialog = new comparison_dialog(nullptr, wxID_ANY);
    dialog->Show();
    for (int i = 0; i < 30; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    for (const long id : {comparison_dialog::ID_STATICTEXT6, comparison_dialog::ID_STATICTEXT7}) {
        wxWindow* label = dialog->FindWindow(id);
        ASSERT_NE(label, nullptr);
        const wxRect area = label->GetScreenRect();
        wxBitmap shot(area.GetWidth(), area.GetHeight());
        {
            wxScreenDC screen;
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.GetX(), area.GetY());
        }
        const wxImage image = shot.ConvertToImage();
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                dark += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100;
        EXPECT_GT(dark, 20) << label->GetLabel().utf8_string();
    }
    dialog->Destroy();
    wxYield();
}

// Compare XS draws its plot in the display's pixels too: a legend's line where the panel
// has it, at GDK_SCALE=2 in twice the pixels.
TEST_F(Plots, CompareXsIsDrawnAtTheDisplaysScale)
{
    comparison_dialog dialog(nullptr, wxID_ANY);
    dialog.xs_measured = arma::mat{{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}};
    dialog.xs_loaded_box->SetValue(true);
    click(dialog.compare_button);
    const int s = display_scale();
    EXPECT_EQ(dialog.plot().GetScaleFactor(), s);
    const wxImage plot = dialog.plot().ConvertToImage();
    ASSERT_EQ(plot.GetWidth(), 1320 * s);
    for (const int x : {235, 300}) // the modelled line of the legend, red
        EXPECT_EQ(wxColour(plot.GetRed(x * s, 50 * s), plot.GetGreen(x * s, 50 * s), plot.GetBlue(x * s, 50 * s)),
                  wxColour(255, 0, 0));
}
