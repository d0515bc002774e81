/*
 * Drives the real main window through its menus and buttons and checks the outcome in four places:
 * the dialogs shown, the log text, the project state behind the window and the files written. A
 * wxTEST_DIALOG call runs one action and answers its modal dialogs in the order listed, so a
 * missing, extra or misplaced dialog fails the test as well as a wrong text. Most tests build up
 * state in the order the program needs: cross-sections are loaded, a flow rate is typed, RUN
 * builds the site, and only then can the site be saved or asked about. The quitting tests also
 * watch the window through a weak reference, because closing destroys it after the command has
 * returned. A few tests need no main window and check the start-up option parser and the progress
 * dialog directly.
 */
#include <gtest/gtest.h>

#include <set>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "gui/app/load_progress_dialog.h"
#include "gui/app/quendal_app.h"
#include "gui/app/quendal_frame.h"
#include "gui/app/start_options.h"
#include "gui/dialogs/profil.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui/plot/bgi.h"
#include "gui_support.h"

namespace
{
class Frame : public WithMainWindow
{
protected:
    // Goes through the menu and its file dialog instead of setting the state, so the log lines,
    // the undo step and the menu updates of a real load happen too. It expects the file dialog
    // alone; a load that ends in a message needs its own wxTEST_DIALOG, as in the two-column case
    // below.
    void load_xs(const wxString& path)
    {
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(path));
    }
    // Serves both for refusals and for success, since RUN answers with one message dialog either
    // way. The caller checks the state afterwards to tell what the run changed.
    void run_expecting(const wxString& message)
    {
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage(message));
    }
};
} // namespace

TEST_F(Frame, StartsWithTheDefaults)
{
    // The log must be read before the parameters button is clicked, because that button writes to
    // it.
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(frame->dmt_loaded_box->GetValue());
    EXPECT_EQ(frame->xs_count_field->GetValue(), "10");
    EXPECT_EQ(frame->radius_field->GetValue(), "10");
    // The flow rate has no usable default: "---" stands in the field until the user types one, and
    // RUN refuses it as not available.
    EXPECT_EQ(frame->q_field->GetValue(), "---");
    EXPECT_EQ(frame->n_field->GetValue(), "0.03");
    EXPECT_EQ(frame->GetClientSize(), wxSize(790, 480));
    EXPECT_EQ(frame->run_button->GetLabel(), "RUN");
    EXPECT_EQ(frame->run_button->GetName(), "ID_BUTTON6");
    EXPECT_EQ(frame->run_button->GetPosition(), wxPoint(32, 390));
    EXPECT_TRUE(frame->state.site_points.is_empty());
    EXPECT_TRUE(frame->state.dmt_points.is_empty() && frame->state.xs_points.is_empty());

    click(frame->show_parameters_button);
    // Q and n come out as the text in their fields ("---", "0.03"), while the settings are printed
    // as numbers with six decimals (1.065400). A change to a default setting therefore has to be
    // made here as well.
    EXPECT_EQ(log(), "intercept:...1.065400\na:...-0.081520\nb:...0.110970\nST:...1.470000\n"
                     "Site type:...3\nDepth iteration step:...0.010000\n"
                     "Number of points in XS:...20\nNumber of points between XS:...20\nQ:...---\nn:...0.03\n");
}

TEST_F(Frame, MenusCarryTheirAcceleratorsAndHelp)
{
    // GetMenuLabelText gives a title without its mnemonic mark and GetMenuLabel gives it with the
    // '&', so the two loops check the visible titles and the Alt keys separately.
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const char* titles[] = {"File", "Edit", "View", "More", "Help"};
    for (std::size_t k = 0; k < std::size(titles); ++k)
        EXPECT_EQ(bar->GetMenuLabelText(k), titles[k]);
    const char* labels[] = {"&File", "&Edit", "&View", "&More", "&Help"}; // Alt+F, E, V, M and H open them
    for (std::size_t k = 0; k < std::size(labels); ++k)
        EXPECT_EQ(bar->GetMenuLabel(k), labels[k]);
    // File as desktops have it: Load DMT first, Quit (Ctrl+Q) last.
    EXPECT_EQ(bar->FindItem(QuendalFrame::ID_MENU_QUIT)->GetItemLabel(), "&Quit\tCtrl-Q");
    EXPECT_EQ(bar->FindItem(QuendalFrame::ID_MENU_QUIT)->GetHelp(), "Quit the application");
    EXPECT_EQ(bar->FindItem(QuendalFrame::ID_MENU_ABOUT)->GetItemLabel(), "About\tF1");
    const wxMenuItemList& file = bar->GetMenu(0)->GetMenuItems();
    // The first File item carries the id of the Load DMT button, so the menu and the button are
    // one command with one handler and one enabling rule.
    EXPECT_EQ(file.GetFirst()->GetData()->GetId(), QuendalFrame::ID_BUTTON1);
    EXPECT_EQ(file.GetFirst()->GetData()->GetItemLabelText(), "Load DMT...");
    EXPECT_EQ(file.GetLast()->GetData()->GetId(), QuendalFrame::ID_MENU_QUIT);
    // Every item of File, Edit and View has a mnemonic, none twice in one menu.
    for (std::size_t k = 0; k < 3; ++k) {
        // Collects the lower-case mnemonics of one menu; a fresh set for each menu lets File and
        // Edit use the same letter. For "&Quit\tCtrl-Q" the character after '&' is 'Q', stored as
        // 'q', and a second item marked on q or Q makes insert() return false in .second.
        std::set<wxChar> keys;
        for (const wxMenuItem* item : bar->GetMenu(k)->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            const wxString label = item->GetItemLabel();
            const std::size_t at = label.find('&');
            // This has to stop the test: without an '&', `at` is npos, `at + 1` wraps to 0, and
            // the next line would take the label's first letter for a mnemonic.
            ASSERT_NE(at, wxString::npos) << label.utf8_string();
            EXPECT_TRUE(keys.insert(wxTolower(label[at + 1])).second) << label.utf8_string();
        }
    }
}

TEST_F(Frame, LoadDmtReadsTheTerrain)
{
    const wxString dmt = files.write("dmt.xyz", "1 2 3\n4 5 6\n7 8 9\n");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(dmt));
    EXPECT_EQ(log(), "dmt.xyz\nDMT has been imported\n");
    EXPECT_TRUE(frame->dmt_loaded_box->GetValue());
    EXPECT_EQ(frame->state.dmt_points.n_rows, 3u);
    // Row 2, column 2, counted from 0, is the last value of the file, so this shows that points
    // are rows and x, y, z are columns.
    EXPECT_EQ(frame->state.dmt_points(2, 2), 9.0);
}

TEST_F(Frame, ACancelledOrFailedLoadChangesNothing)
{
    const wxString dmt = files.write("dmt.xyz", "1 2 3\n4 5 6\n");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(dmt));
    // Taken after the good load, so that the comparison below shows that neither the cancelled nor
    // the failed load added a line, not even the file's name.
    const std::string before = log();

    wxTEST_DIALOG(click(frame->load_dmt_button), CancelFile());
    const wxString bad = files.write("bad.xyz", "1 2 3\n4 5 6 7\n");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(bad),
                  ExpectMessage("The terrain could not be loaded.",
                                "bad.xyz\": line 2 has 4 values; the first line has 3."));
    EXPECT_EQ(log(), before);
    EXPECT_EQ(frame->state.dmt_points.n_rows, 2u);

    // The box is ticked only by a successful load.
    frame->dmt_loaded_box->SetValue(false);
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(bad), ExpectMessage("The terrain could not be loaded."));
    EXPECT_FALSE(frame->dmt_loaded_box->GetValue());
}

TEST_F(Frame, LoadXsAndShowTheDefinedPoints)
{
    // With no points the button answers with a message and leaves the log alone, so the exact log
    // comparisons that follow start from an empty log.
    wxTEST_DIALOG(click(frame->show_points_button), ExpectMessage("Define XS!!"));
    EXPECT_EQ(log(), "");
    load_xs(files.write("xs.txt", "1 2 3\n4.5 5 6\n"));
    EXPECT_EQ(log(), "xs.txt\nXS points has been imported\n");
    click(frame->show_points_button);
    EXPECT_EQ(log(), "xs.txt\nXS points has been imported\nDefinex points:...\n"
                     "1.000000 2.000000 3.000000\n4.500000 5.000000 6.000000\n");

    // Two columns parse as a regular table, but a cross-section point needs an elevation as well.
    // The refusal comes from the column count, not from unreadable text.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                  ExpectFile(files.write("two.txt", "1 2\n3 4\n")),
                  ExpectMessage("The cross-section points could not be loaded.", "have 2 columns"));
    EXPECT_EQ(frame->state.xs_points.n_rows, 2u);
}

TEST_F(Frame, RunRefusesWhatItCannotUseAndKeepsTheSite)
{
    // Both the cross-sections and the flow rate are missing here, and the message about the
    // cross-sections wins. The steps below follow the same pattern: each fault is put right before
    // the next is made, so that each message can have only one cause.
    run_expecting("Define XS!!");
    EXPECT_TRUE(frame->state.site_points.is_empty());

    load_xs(files.write("xs.txt", two_cross_sections));
    run_expecting("Q or n is not available!!"); // the flow rate still reads "---"
    type_into(frame->q_field, "25");
    run_expecting("The calculation was successfully performed");
    // A copy of the matrix, not a reference, so later runs cannot change what the last line
    // compares with.
    const arma::mat site = frame->state.site_points;
    // 462 is 21 × 22. Many tests below rely on this size for the same two cross-sections and
    // default settings, so a change to the point counts shows up in all of them.
    ASSERT_EQ(site.n_rows, 462u);

    type_into(frame->n_field, "abc");
    run_expecting("Manning's roughness coefficient: \"abc\" is not a number.");
    type_into(frame->n_field, "0.03");
    change_settings(frame, [](project_settings& s) { s.run.depth_step = 0; });
    run_expecting("The depth iteration step must be greater than 0; it is 0.");
    change_settings(frame, [](project_settings& s) { s.run.depth_step = 0.01; });
    // Two points make one cross-section, and a site needs at least two. The load itself is
    // accepted, since fewer sections are valid while the user is still working; only RUN objects.
    load_xs(files.write("one.txt", "0 10 101\n2 -10 100.5\n"));
    run_expecting("At least two cross-sections (four points) are needed; there are 2 cross-section points.");
    // A tolerance of 0 demands equal values. The site of the good run must outlive the refusals
    // and also the loading of other cross-sections.
    EXPECT_TRUE(arma::approx_equal(frame->state.site_points, site, "absdiff", 0));
}

TEST_F(Frame, RunBuildsTheSiteAndLogsIt)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "25");
    // An odd number is given on purpose: the run works with 20 and writes that back into the
    // settings, as the next check shows. The site then has the same 462 points as with the default
    // of 20.
    change_settings(frame, [](project_settings& s) { s.run.n_points_in_xs = 21; });
    run_expecting("The calculation was successfully performed");
    EXPECT_EQ(frame->state.settings().run.n_points_in_xs, 20);
    EXPECT_EQ(frame->state.site_points.n_rows, 462u);
    EXPECT_EQ(frame->state.xs_table.n_rows, 2u);
    // One slice for each cross-section, as xs_table has one row for each.
    EXPECT_EQ(frame->state.xs_resampled.n_slices, 2u);
    const std::string text = log();
    // The two closing lines are 13 and 19 characters long with their line breaks, hence 32. Only
    // the end is compared because the load and the calculation log their own lines before it.
    // Since substr throws when its start lies past the end, a shorter log ends the test with an
    // exception.
    EXPECT_EQ(text.substr(text.size() - 32), "SITE: type 3\nThe site was build\n");

    change_settings(frame, [](project_settings& s) { s.run.site_type = site_kind::profiles_straight_fill; });
    run_expecting("The calculation was successfully performed");
    // The other site type gives 440 points, 20 × 22, against the 21 × 22 of type 3. The second run
    // replaces the first site and does not add to it.
    EXPECT_EQ(frame->state.site_points.n_rows, 440u);
}

TEST_F(Frame, ASectionWithoutDepthFailsTheRun)
{
    // Three sections of two points each. The third is level, with both points at 100.2, which is
    // also the lower elevation of the second. The run finds a slope of 0 for it and so no depth,
    // and the two good sections before it must not leave a partial site behind.
    load_xs(files.write("flat.txt", "0 10 101\n2 -10 100.5\n100 10 100.6\n103 -10 100.2\n"
                                    "200 9 100.2\n201 -11 100.2\n"));
    type_into(frame->q_field, "25");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The site could not be built; the project is unchanged.",
                                                        "Cross-section 3: every modelled depth is 0 (its "
                                                        "water-surface slope is 0)"));
    EXPECT_TRUE(frame->state.site_points.is_empty());
}

TEST_F(Frame, AFailedRunLeavesTheProjectAsItWas)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "25");
    run_expecting("The calculation was successfully performed");
    // The site and the table are both kept for comparison, since a run that replaced one before
    // failing would leave a project whose parts do not belong together.
    const arma::mat site = frame->state.site_points, table = frame->state.xs_table;
    const std::string before = log();

    change_settings(frame, [](project_settings& s) { s.run.n_points_between_xs = 2'000'000'000; }); // far more fill than memory holds
    // Odd again, this time to see that a failed run does not write back the even number: the
    // setting must still be 21 afterwards, where a successful run turns it into 20.
    change_settings(frame, [](project_settings& s) { s.run.n_points_in_xs = 21; });
    // The size is worked out before anything is built: 84000000042 is 42 × 2000000001, more than a
    // 32-bit integer holds and far over the limit of 50000000. The count must therefore be made in
    // a wider type, or the limit would be compared with a wrapped number.
    run_expecting("The site would have about 84000000042 points; at most 50000000 fit in memory. "
                  "Use fewer points in a cross-section or between cross-sections.");
    EXPECT_TRUE(arma::approx_equal(frame->state.site_points, site, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_table, table, "absdiff", 0));
    EXPECT_EQ(frame->state.settings().run.n_points_in_xs, 21);
    // Even the log is unchanged, so the size check has to come before the run writes its first
    // line.
    EXPECT_EQ(log(), before);
}

TEST_F(Frame, SaveSiteInThreeForms)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "25");
    run_expecting("The calculation was successfully performed");

    // The extension alone picks the format: .txt gives Armadillo's text form with its header, .xyz
    // bare lines, and .csv a heading line first. Each file exists beforehand, so a save that wrote
    // nothing would leave "old" and fail the checks below.
    for (const char* name : {"site.txt", "site.xyz", "site.csv"}) {
        const wxString path = files.write(name, "old\n");
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(path),
                      ExpectMessage("The site was saved."));
    }
    // The header is 18 characters and a line break, followed by the row count and a space, 23 in
    // all. It ties the saved size to the 462 points of the run.
    EXPECT_EQ(files.read("site.txt").substr(0, 23), "ARMA_MAT_TXT_FN008\n462 ");
    EXPECT_EQ(files.read("site.csv").substr(0, 6), "x,y,z\n");
    const std::string xyz = files.read("site.xyz");
    // One line for each point and no heading, so the number of line breaks is the number of
    // points.
    EXPECT_EQ(std::count(xyz.begin(), xyz.end(), '\n'), 462);

    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE),
                  CancelFile());
    // The question about replacing the very file that was chosen belongs to the file dialog
    // itself, and a dialog answered by the test never asks it. The flag is all that can be checked
    // here.
    EXPECT_TRUE(frame->save_site_dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
}

TEST_F(Frame, SavesAddTheDefaultExtensionAndAskBeforeReplacingThatFile)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "25");
    run_expecting("The calculation was successfully performed");
    // Only a path: no file is made, and the name has no extension, so the save has to add one. The
    // text form found in bed.txt shows that the added .txt also chose the format.
    const wxString chosen = files.path("bed");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(chosen),
                  ExpectMessage("The site was saved."));
    EXPECT_EQ(files.read("bed.txt").substr(0, 18), "ARMA_MAT_TXT_FN008");
    // The dialog asked about "bed"; "bed.txt" now exists, and "no" keeps it (back in the
    // dialog, which is cancelled then).
    files.write("bed.txt", "kept\n");
    // The same name is chosen again. The file dialog could ask only about "bed", which does not
    // exist, so the question about "bed.txt" has to come from the program, after the extension is
    // added.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(chosen),
                  wxExpectModal<wxMessageDialog>(wxID_NO), CancelFile());
    EXPECT_EQ(files.read("bed.txt"), "kept\n");
}

TEST_F(Frame, TheStatusBoxShowsTheStateAndTheWindowHasATitle)
{
    EXPECT_EQ(frame->GetTitle(), "Quendal");
    frame->dmt_loaded_box->SetValue(true); // as a click would, before the handler runs
    // SetValue sends no event, so the click is put together by hand and given to the box. The
    // handler then sets the box back to what the project holds, which keeps it a display and not a
    // switch.
    wxCommandEvent clicked(wxEVT_CHECKBOX, QuendalFrame::ID_CHECKBOX1);
    clicked.SetEventObject(frame->dmt_loaded_box);
    frame->dmt_loaded_box->ProcessWindowEvent(clicked);
    EXPECT_FALSE(frame->dmt_loaded_box->GetValue()); // no terrain is loaded
}

TEST_F(Frame, AFailedSaveSaysWhy)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "25");
    run_expecting("The calculation was successfully performed");
    // A folder under the chosen name makes the write fail whatever rights the user running the
    // tests has. The name already ends in .txt, so no extension is added and the message can be
    // matched on the name as typed.
    std::filesystem::create_directories(files.path("folder.txt").utf8_string());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE),
                  ExpectFile(files.path("folder.txt")),
                  ExpectMessage("The site could not be saved.", "folder.txt"));
}

TEST_F(Frame, PlotsNeedATerrain)
{
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Load DMT!!"));
    wxTEST_DIALOG(click(frame->define_xs_button), ExpectMessage("Load DMT!!"));
}

// Which commands can run, step by step: '+' enabled, '-' greyed out, for a fresh window,
// then after loading a terrain, one cross-section, two in its place, a RUN, and an undo of
// the second load (one cross-section again, and the site of the RUN).
TEST_F(Frame, CommandsThatCannotRunNowAreGreyedOut)
{
    struct command
    {
        const char* name;
        long id;
        // One character for each entry of `steps`, in the same order; a new step needs a further
        // character in every row. RUN reads "---++-": it needs two cross-sections, gets them at
        // the fourth step, and loses them again at the undo.
        const char* enabled;
    };
    const command commands[] = {
        {"Load DMT", QuendalFrame::ID_BUTTON1, "++++++"},
        {"Show DMT", QuendalFrame::ID_BUTTON2, "-+++++"},
        {"Define XS", QuendalFrame::ID_BUTTON3, "-+++++"},
        {"Show used parameters", QuendalFrame::ID_BUTTON4, "++++++"},
        {"Show defined points", QuendalFrame::ID_BUTTON5, "--++++"},
        {"RUN", QuendalFrame::ID_BUTTON6, "---++-"},
        {"Load XSs", QuendalFrame::ID_MENU_LOAD_XS, "++++++"},
        {"Save XSs", QuendalFrame::ID_MENU_SAVE_XS, "--++++"},
        {"Save Site", QuendalFrame::ID_MENU_SAVE_SITE, "----++"},
        {"Save DEM", QuendalFrame::ID_MENU_SAVE_DEM, "----++"},
        {"Save merged points", QuendalFrame::ID_MENU_SAVE_MERGED, "----++"},
        {"Save results", QuendalFrame::ID_MENU_SAVE_RESULTS, "----++"},
        {"New project", QuendalFrame::ID_MENU_NEW_PROJECT, "++++++"},
        {"Open project", QuendalFrame::ID_MENU_OPEN_PROJECT, "++++++"},
        {"Save project", QuendalFrame::ID_MENU_SAVE_PROJECT, "++++++"},
        {"Save project as", QuendalFrame::ID_MENU_SAVE_PROJECT_AS, "++++++"},
        {"Quit", QuendalFrame::ID_MENU_QUIT, "++++++"},
        {"Settings", QuendalFrame::ID_MENU_SETTINGS, "++++++"},
        {"Compare XS", QuendalFrame::ID_MENU_COMPARE_XS, "++++++"},
        {"Show XS profiles", QuendalFrame::ID_MENU_SHOW_XS_PROFILES, "----++"},
        {"Results", QuendalFrame::ID_MENU_RESULTS, "----++"},
        {"Edit XSs", QuendalFrame::ID_MENU_EDIT_XS, "--++++"},
        {"Undo", QuendalFrame::ID_MENU_UNDO, "--++++"},
        {"Redo", QuendalFrame::ID_MENU_REDO, "-----+"},
        {"About", QuendalFrame::ID_MENU_ABOUT, "++++++"},
        {"Quick help", QuendalFrame::ID_MENU_QUICK_HELP, "++++++"},
    };
    // The steps build on each other in the same window, so their order matters. Loading a terrain
    // leaves Undo grey, while the first cross-section load enables it. After the final undo one
    // cross-section is left, yet the site commands stay enabled because the site itself is still
    // there.
    const std::function<void()> steps[] = {
        [] {},
        [&] { wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", "0 0 100\n1 1 101\n"))); },
        [&] { load_xs(files.write("one.txt", "0 10 101\n2 -10 100.5\n")); },
        [&] { load_xs(files.write("xs.txt", two_cross_sections)); },
        [&] {
            type_into(frame->q_field, "25");
            run_expecting("The calculation was successfully performed");
        },
        [&] { choose_menu(frame, QuendalFrame::ID_MENU_UNDO); },
    };
    const char* step_names[] = {"fresh", "terrain", "one cross-section", "two", "RUN", "undo"};
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        steps[step]();
        // Enabling is worked out in update events, which otherwise wait for idle time. Without
        // this call the loop would read the state of the step before.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        for (const command& c : commands) {
            // A button is a child window with the command's id; the rest are menu items.
            wxWindow* button = frame->FindWindow(c.id);
            // Some ids belong to both a button and a menu item. The button is then the one
            // checked, and the item is used only where there is no button.
            wxMenuItem* item = frame->GetMenuBar()->FindItem(static_cast<int>(c.id));
            ASSERT_TRUE(button || item) << c.name;
            const bool enabled = button ? button->IsEnabled() : item->IsEnabled();
            EXPECT_EQ(enabled, c.enabled[step] == '+') << c.name << ", " << step_names[step];
        }
    }
}

// A greyed-out command still refuses when a key or a direct call reaches it.
TEST_F(Frame, KeysOfGreyedOutCommandsStillGetTheRefusal)
{
    // Brings the fresh window's buttons up to date first, so that the assertion below shows RUN to
    // be really greyed out when its key arrives.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_FALSE(frame->run_button->IsEnabled());
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_KEY_RUN), ExpectMessage("Define XS!!")); // F5
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectMessage("Press RUN first!!"));
    // With neither a terrain nor cross-sections, the editor's message names the terrain.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_EDIT_XS), ExpectMessage("Load DMT!!"));
}

// GTK updates a menu only when it opens: the idle time keeps the items, and so their keys
// (Ctrl-Z), in step with the project.
TEST_F(Frame, MenuItemsFollowTheProjectWithoutBeingOpened)
{
    wxMenuItem* undo = frame->GetMenuBar()->FindItem(static_cast<int>(QuendalFrame::ID_MENU_UNDO));
    // Runs the idle handling directly, as no event loop does it during a test. The first pass sets
    // the item for the empty project, and the second must notice the load.
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(undo->IsEnabled());
    load_xs(files.write("xs.txt", two_cross_sections));
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(undo->IsEnabled());
}

// Edit and View hold the items of More and the Show DMT button under the same ids: greyed
// out by the same rules, and doing the same.
TEST_F(Frame, EditAndViewRepeatTheCommandsOfMore)
{
    wxMenuBar* bar = frame->GetMenuBar();
    wxMenu* edit = bar->GetMenu(1);
    wxMenu* view = bar->GetMenu(2);
    wxMenu* more = bar->GetMenu(3);
    // FindItem is asked on the single menu, not on the menu bar, because the bar would be content
    // with the item in either of the two menus.
    for (const long id : {QuendalFrame::ID_MENU_UNDO, QuendalFrame::ID_MENU_REDO, QuendalFrame::ID_MENU_EDIT_XS,
                          QuendalFrame::ID_MENU_SETTINGS})
        EXPECT_TRUE(edit->FindItem(static_cast<int>(id)) && more->FindItem(static_cast<int>(id))) << id;
    for (const long id : {QuendalFrame::ID_MENU_SHOW_XS_PROFILES, QuendalFrame::ID_MENU_RESULTS})
        EXPECT_TRUE(view->FindItem(static_cast<int>(id)) && more->FindItem(static_cast<int>(id))) << id;
    wxMenuItem* show_dmt = view->FindItem(static_cast<int>(QuendalFrame::ID_BUTTON2));
    ASSERT_TRUE(show_dmt);
    EXPECT_EQ(show_dmt->GetItemLabelText(), "Show DMT");

    wxTheApp->ProcessIdle();
    // The bar holds two items with this id, and each has to be updated. Checking Undo in both Edit
    // and More below catches an update that stops at the first one found.
    EXPECT_FALSE(edit->FindItem(static_cast<int>(QuendalFrame::ID_MENU_REDO))->IsEnabled());
    EXPECT_FALSE(show_dmt->IsEnabled());
    load_xs(files.write("xs.txt", two_cross_sections));
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(edit->FindItem(static_cast<int>(QuendalFrame::ID_MENU_UNDO))->IsEnabled());
    EXPECT_TRUE(more->FindItem(static_cast<int>(QuendalFrame::ID_MENU_UNDO))->IsEnabled());
    // View's Show DMT is the button's command, refusing as it does without a terrain.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_BUTTON2), ExpectMessage("Load DMT!!"));
}

TEST_F(Frame, AboutNamesTheTool)
{
    class ExpectAbout : public wxExpectModal<wxMessageDialog>
    {
    public:
        ExpectAbout() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

    protected:
        // The base class would only return the button. This version looks at the dialog first, and
        // uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetTitle(), "Welcome to Quendal model");
            EXPECT_TRUE(dialog->GetMessage().StartsWith(
                "Quendal is a software tool for creating a river channel bathymetry model. "));
            return wxID_OK;
        }
    };
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_ABOUT), ExpectAbout());
}

TEST_F(Frame, StartUpOptionsLoadAndFillTheFields)
{
    const wxString dmt = files.write("dmt.xyz", "1 2 3\n4 5 6\n");
    const wxString xs = files.write("xs.txt", two_cross_sections);
    // The arguments are the terrain, the cross-sections, Q and n, in that order and all as text.
    // No dialog is expected, so both files load without one, and the run at the end shows that the
    // fields were filled as if typed.
    apply_start_options(*frame, dmt, xs, "25", "0.035");
    EXPECT_TRUE(frame->dmt_loaded_box->GetValue());
    EXPECT_EQ(frame->state.xs_points.n_rows, 4u);
    EXPECT_EQ(frame->q_field->GetValue(), "25");
    EXPECT_EQ(frame->n_field->GetValue(), "0.035");
    run_expecting("The calculation was successfully performed");
}

TEST_F(Frame, QuitClosesTheWindowWithoutAQuestion)
{
    // Becomes null by itself when the window is destroyed, so it can be tested afterwards, which
    // the plain `frame` pointer cannot.
    wxWeakRef<QuendalFrame> window(frame);
    choose_menu(frame, QuendalFrame::ID_MENU_QUIT);
    // wxWidgets puts off deleting a top-level window until pending events are handled. Ten rounds
    // give it that chance, and the limit keeps a window that stays open from hanging the test.
    for (int i = 0; i < 10 && window; ++i)
        wxYield();
    EXPECT_FALSE(window); // destroyed, with no dialog asked
    if (window)
        return;
    // Reached only when the window is gone; clearing the pointer keeps it from being used after
    // that. If the window is still there, the return above leaves the pointer valid.
    frame = nullptr;
}

TEST_F(Frame, ACancelledLoadKeepsTheTerrain)
{
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", "1 2 3\n4 5 6\n")));
    // The outer function is called for each load and gives back the progress callback. That
    // callback returning false means "stop", so this load is cancelled at its first report. It is
    // put in place after the first load, which has to succeed.
    frame->make_progress = [](const wxString&) { return [](double) { return false; }; };
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("big.xyz", "7 8 9\n")));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 2u);
    EXPECT_NE(log().find("Loading big.xyz was cancelled; the terrain is as it was\n"), std::string::npos);
}

// Made without the main-window fixture: the main window has the title "Quendal" too, so looking up
// a window by that label could find it in place of the dialog.
TEST(ProgressDialog, AppearsOnlyForASlowLoad)
{
    // The last argument is the delay before the dialog may appear. At 100000 the report of 0.5
    // comes much too early, so no window is made; at 0 it is due at once. True means that the load
    // goes on, with or without a dialog.
    const load_progress quick = progress_dialog_for(nullptr, "Loading", 100000);
    EXPECT_TRUE(quick(0.5));
    EXPECT_FALSE(wxWindow::FindWindowByLabel("Quendal"));
    const load_progress slow = progress_dialog_for(nullptr, "Loading", 0);
    EXPECT_TRUE(slow(0.5));
    EXPECT_TRUE(slow(1.0));
}

TEST_F(Frame, SaveXsWritesWhatLoadXsReads)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_XS), ExpectMessage("Define XS!!"));
    // Written straight into the state, since the menu offers no way to enter these values. They
    // are hard to carry through text: many digits before and after the point, 0.1 with no exact
    // binary form, a small negative number and a large round one.
    frame->state.xs_points = arma::mat{{712345.123456789, 1045678.987654321, 245.1}, {0.1, -2e-7, 1e5}};
    const arma::mat defined = frame->state.xs_points;
    const wxString path = files.write("xs.txt", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_XS), ExpectFile(path),
                  ExpectMessage("The cross-section points were saved."));
    // Emptied so that the comparison cannot pass on the old values if the load does nothing. With
    // a tolerance of 0, the file must hold enough digits to give back every number exactly.
    frame->state.xs_points.reset();
    load_xs(path);
    EXPECT_TRUE(arma::approx_equal(frame->state.xs_points, defined, "absdiff", 0));
    EXPECT_TRUE(frame->save_xs_dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
}

TEST_F(Frame, LoadDmtTakesRastersAndLasToo)
{
    // Load XSs offers cross-section files first, points and GIS lines alike, and every file last.
    EXPECT_EQ(frame->load_xs_dialog->GetWildcard(),
              "Cross-section files (*.txt;*.xyz;*.csv;*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml)|"
              "*.txt;*.xyz;*.csv;*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml|"
              "Cross-section points (*.txt;*.xyz;*.csv)|*.txt;*.xyz;*.csv|"
              "Cross-section lines, GIS (*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml)|"
              "*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml|"
              "Terrain rasters (*.tif;*.tiff;*.asc)|*.tif;*.tiff;*.asc|"
              "LiDAR point clouds (*.las)|*.las;*.LAS|All files|*");
    // The terrain dialog also takes .laz, which the cross-section dialog does not list. Both
    // strings are compared whole because the order counts: the first filter is the one selected
    // when the dialog opens.
    EXPECT_EQ(frame->load_dmt_dialog->GetWildcard(),
              "Terrain files (*.txt;*.xyz;*.csv;*.las;*.laz;*.tif;*.tiff;*.asc)|"
              "*.txt;*.xyz;*.csv;*.las;*.LAS;*.laz;*.LAZ;*.tif;*.tiff;*.asc|"
              "Terrain points (*.txt;*.xyz)|*.txt;*.xyz|Terrain rasters (*.tif;*.tiff;*.asc)|*.tif;*.tiff;*.asc|"
              "LiDAR point clouds (*.las;*.laz)|*.las;*.LAS;*.laz;*.LAZ|All files|*");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(QUENDAL_EXAMPLES "/valley_dmt.las"));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 100000u);
    EXPECT_NE(log().find("DMT has been imported\nLAS: 100000 of 100000 points, of classes 2, 9\n"), std::string::npos)
        << log();

    // Other classes chosen in the settings: the LAS terrain is read again with them.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      type_into(d.classes_field, "9");
                      click(d.ok_button);
                  }));
    // The file held 100000 points of classes 2 and 9; with class 9 alone fewer than 20000 remain.
    // Accepting the settings has to read the file again, since points of a class left out before
    // could not be recovered from memory.
    EXPECT_LT(frame->state.dmt_points.n_rows, 20000u);
    EXPECT_EQ(frame->state.settings().terrain.las_classes, std::vector<int>{9});

    // A grid of two by two cells in which one holds the NODATA value. That cell gives no point, so
    // three of the four arrive; kept as a point, it would put an elevation of -9999 into the
    // terrain.
    const wxString grid = files.write("dmt.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                                 "NODATA_value -9999\n1 -9999\n3 4\n");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(grid));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 3u);
    EXPECT_TRUE(frame->dmt_loaded_box->GetValue());
}

TEST_F(Frame, SaveSiteWithoutASiteIsRefusedBeforeAnyDialog)
{
    const wxString existing = files.write("site.txt", "precious\n");
    // Only the message is listed, so a file dialog opening first would fail the test. The user is
    // not asked to choose a file to replace when there is nothing to write.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE),
                  ExpectMessage("There is no site to save yet: press RUN first."));
    EXPECT_EQ(files.read("site.txt"), "precious\n");
}

TEST_F(Frame, TypedNumbersAreReadWholeBeforeAnyWork)
{
    load_xs(files.write("xs.txt", two_cross_sections));
    // Text and message in pairs. "40abc" begins with a number but is refused for what follows it,
    // and "nan" reads as a number but is not finite. Empty and "0" count as no value given and get
    // the same message as the "---" of a fresh window.
    const std::pair<const char*, const char*> q_cases[] = {
        {"40abc", "Flow rate (m3/s): \"40abc\" is not a number."},
        {"nan", "Flow rate (m3/s): \"nan\" is out of range; it must be a finite number greater than 0."},
        {"-40", "Flow rate (m3/s): \"-40\" is out of range; it must be a finite number greater than 0."},
        {"", "Q or n is not available!!"},
        {"0", "Q or n is not available!!"},
    };
    for (const auto& [text, message] : q_cases) {
        type_into(frame->q_field, text);
        run_expecting(message);
    }
    type_into(frame->q_field, "25");
    type_into(frame->n_field, "0,035");
    // A decimal comma gets its own advice. Read only up to the comma, "0,035" would become 0, so
    // the whole text must be used.
    run_expecting("Manning's roughness coefficient: \"0,035\" is not a number; use a point: 0.035.");
    EXPECT_TRUE(frame->state.site_points.is_empty());

    // Ticks the box without loading a terrain, as SetValue sends no event. The click on Define XS
    // then ends at the number check and no plot opens.
    frame->dmt_loaded_box->SetValue(true);
    type_into(frame->xs_count_field, "2.5");
    wxTEST_DIALOG(click(frame->define_xs_button),
                  ExpectMessage("Number of XS: \"2.5\" is out of range; it must be a whole number of at least 1."));
    // The count is made valid first, so that the next message can only be about the radius.
    type_into(frame->xs_count_field, "2");
    type_into(frame->radius_field, "10 m");
    wxTEST_DIALOG(click(frame->define_xs_button), ExpectMessage("Lowest point search radius: \"10 m\" is not a number."));
}

TEST_F(Frame, LoadsReportWhatTheRunWillMiss)
{
    // Two of the three elevations are nan. The load still succeeds and the log counts them, as
    // nothing later would tell the user why points are absent from the plot.
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", "1 2 3\n4 5 nan\n7 8 nan\n")));
    EXPECT_NE(log().find("2 terrain points have an elevation that is not a number; the plot and the "
                         "search leave them out\n"),
              std::string::npos);
    // Points 1 and 2 form a section and point 3 is left over. The load accepts this and only
    // reports it, so that the file can be completed afterwards.
    load_xs(files.write("odd.txt", "0 10 101\n2 -10 100.5\n100 10 100.6\n"));
    EXPECT_NE(log().find("There are 3 cross-section points, an odd number: the last point has no "
                         "partner, and RUN uses the points in pairs\n"),
              std::string::npos);
}

TEST_F(Frame, ShowDmtKeepsTheTerrainWhenItsFileIsGone)
{
    const wxString path = files.write("dmt.xyz", "1 2 3\n4 5 6\n7 8 9\n");
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(path));
    std::filesystem::remove(path.utf8_string());
    // The key has to be queued before the click: the plot waits for a key, and the click does not
    // return until the plot has closed. The file is deleted before that, so the plot can draw only
    // from the points in memory.
    bgi::queue_key('q');
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Channel has not been created yet!!"));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 3u);
}

// The question asked when the main window closes with unsaved work, answered `answer`.
class ExpectQuitQuestion : public wxExpectModal<wxMessageDialog>
{
public:
    // Hands `answer` to the base class and also keeps it, because OnInvoked here returns its own
    // copy and does not call the base. `part` may be any stretch of the message.
    ExpectQuitQuestion(int answer, const wxString& part)
        : wxExpectModal<wxMessageDialog>(answer), answer_(answer), part_(part)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_NE(dialog->GetMessage().find(part_), wxString::npos) << dialog->GetMessage().utf8_string();
        // Every form of the quit question must end this way, whatever it lists as unsaved. A
        // failed check still goes on to return the answer, so the dialog closes and the test can
        // finish.
        EXPECT_TRUE(dialog->GetMessage().EndsWith("Save before closing?"));
        return answer_;
    }

private:
    int answer_;
    wxString part_;
};

// A question whose message holds `part`, answered `answer`.
class ExpectAsked : public wxExpectModal<wxMessageDialog>
{
public:
    ExpectAsked(const wxString& part, int answer) : wxExpectModal<wxMessageDialog>(answer), part_(part) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_NE(dialog->GetMessage().find(part_), wxString::npos) << dialog->GetMessage().utf8_string();
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    wxString part_;
};

// Starts each test with a window that has nothing unsaved. A test makes the unsaved work, calls
// quit() with the answers it wants, and then asks closed(), which has to come before any further
// use of `frame`.
class Quitting : public WithMainWindow
{
protected:
    // Leaves the site as the only unsaved work: the cross-sections come from a file, so the quit
    // question does not mention them.
    void build_site()
    {
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                      ExpectFile(files.write("xs.txt", two_cross_sections)));
        type_into(frame->q_field, "25");
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    }
    void quit() { choose_menu(frame, QuendalFrame::ID_MENU_QUIT); }

    // Whether File, Quit destroyed the window.
    bool closed()
    {
        // Waits for the put-off deletion as described above. When the window stays open all ten
        // rounds are used, and `frame` is left as it was for further checks.
        for (int i = 0; i < 10 && window; ++i)
            wxYield();
        if (window)
            return false;
        // Asking has an effect: once the window is gone the pointer is cleared, so a test may not
        // touch `frame` after closed() returned true.
        frame = nullptr;
        return true;
    }

    wxWeakRef<QuendalFrame> window;
    void SetUp() override
    {
        // The base has to come first, since it creates the window that the weak reference is then
        // tied to.
        WithMainWindow::SetUp();
        window = frame;
    }
};

TEST_F(Quitting, CancelKeepsQuendalOpen)
{
    build_site();
    // The answers act differently: Cancel gives up the closing, No (below) closes without saving,
    // and Yes saves first. Here the site must also still be complete.
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_CANCEL, "The site built by the last RUN has not been saved."));
    EXPECT_FALSE(closed());
    EXPECT_EQ(frame->state.site_points.n_rows, 462u);
}

TEST_F(Quitting, DiscardCloses)
{
    build_site();
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_NO, "The site built by the last RUN has not been saved."));
    EXPECT_TRUE(closed());
}

TEST_F(Quitting, SaveSavesThenCloses)
{
    build_site();
    const wxString path = files.write("site.xyz", "old\n");
    // The save on the way out shows its file dialog but no "The site was saved." message, unlike
    // the menu command. Listing that message here would fail the test.
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_YES, "The site built by the last RUN has not been saved."),
                     ExpectFile(path));
    EXPECT_TRUE(closed());
    const std::string saved = files.read("site.xyz");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 462);
}

TEST_F(Quitting, ACancelledSaveKeepsQuendalOpen)
{
    build_site();
    // Yes followed by a cancelled file dialog means that nothing was saved, so closing now would
    // lose the site. The cancelled save has to cancel the quit too.
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_YES, "site"), CancelFile());
    EXPECT_FALSE(closed());
}

TEST_F(Quitting, ClickedCrossSectionsAreAskedForToo)
{
    // set_cross_sections stands for points clicked in a plot and marks them as unsaved, whereas
    // points loaded from a file are not asked about.
    frame->state.set_cross_sections(arma::mat{{1, 2, 3}, {4, 5, 6}});
    const wxString path = files.write("clicked.txt", "");
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_YES, "The cross-sections defined by clicking have not been saved."),
                     ExpectFile(path));
    EXPECT_TRUE(closed());
    EXPECT_EQ(files.read("clicked.txt"), "1 2 3\n4 5 6\n");
}

TEST_F(Quitting, SavedWorkClosesWithoutAQuestion)
{
    build_site();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(files.write("site.txt", "")),
                  ExpectMessage("The site was saved."));
    // Called outside wxTEST_DIALOG because no dialog is due: the site has just been saved, and the
    // cross-sections were read from a file.
    quit();
    EXPECT_TRUE(closed());
}

TEST_F(Frame, AFileArgumentIsTheTerrainAndUnknownOptionsAreLogged)
{
    const std::string dmt = files.write("dmt.xyz", "1 2 3\n4 5 6\n").utf8_string();
    apply_start_arguments(*frame, {dmt, "--bogus", "--q", "30"});
    EXPECT_TRUE(frame->dmt_loaded_box->GetValue());
    EXPECT_EQ(frame->state.dmt_points.n_rows, 2u);
    EXPECT_EQ(frame->q_field->GetValue(), "30");
    // The complaint comes before the load's lines, so the arguments are all read before any of
    // them is acted on. An unknown option does not stop the rest: Q is still set to 30.
    EXPECT_EQ(log(), "Start-up: the option \"--bogus\" is unknown and was ignored\ndmt.xyz\nDMT has been imported\n");
}

TEST(StartOptions, ReadWhatTheyCanAndReportTheRest)
{
    // Shows both ways of giving a value, "--xs=xs.txt" and "--n 0.035". "--what" is unknown and
    // takes no value, so "more.xyz" is read as a file of its own, and as the second one it is
    // refused. "--q" stands last with nothing after it, so it stays empty.
    const start_options o = parse_start_options({"valley.xyz", "--xs=xs.txt", "--n", "0.035", "--what", "more.xyz", "--q"});
    EXPECT_EQ(o.dmt, "valley.xyz");
    EXPECT_EQ(o.xs, "xs.txt");
    EXPECT_EQ(o.n, "0.035");
    EXPECT_EQ(o.q, "");
    EXPECT_FALSE(o.help);
    const std::vector<std::string> problems = {
        "Start-up: the option \"--what\" is unknown and was ignored",
        "Start-up: \"more.xyz\" is a second terrain file; it is not loaded",
        "Start-up: the option \"--q\" needs a value and was ignored",
    };
    // The order is part of the check: problems are reported in the order of the arguments.
    EXPECT_EQ(o.problems, problems);
    EXPECT_TRUE(parse_start_options({"--help"}).help);
    EXPECT_EQ(parse_start_options({"--dmt", "a.xyz"}).dmt, "a.xyz");
}

// The keyboard is back in the main window once a plot closes, so F5 and Ctrl+Q answer at once.
TEST_F(Frame, TheKeyboardComesBackWhenAPlotCloses)
{
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", "1 2 3\n4 5 6\n7 8 9\n")));
    // Waits up to 200 rounds and stops as soon as the focus is in the frame. FindFocus can return
    // null while no window has the focus, so it is tested before its top-level parent is compared.
    const auto focus_in_frame = [this] {
        // Focus moves in the toolkit's own events: let them arrive.
        for (int i = 0; i < 200 && !(wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == frame);
             ++i)
            wxYield();
        wxWindow* focused = wxWindow::FindFocus();
        return focused && wxGetTopLevelParent(focused) == frame;
    };
    frame->q_field->SetFocus();
    // Without the focus in the window at the start, the checks in the loop would say nothing about
    // its coming back.
    ASSERT_TRUE(focus_in_frame());
    const struct
    {
        const char* plot;
        wxButton* button;
        int key;
        // The message that follows the plot, or nullptr where none does: leaving Define XS with
        // Escape ends without one.
        const char* message;
    } plots[] = {
        {"Show DMT", frame->show_dmt_button, ' ', "Channel has not been created yet!!"},
        {"Define XS", frame->define_xs_button, bgi::KEY_ESCAPE, nullptr},
    };
    for (const auto& p : plots) {
        SCOPED_TRACE(p.plot);
        bgi::queue_key(p.key);
        if (p.message) {
            wxTEST_DIALOG(click(p.button), ExpectMessage(p.message));
        } else {
            // No dialog is expected here, so the click is made directly; the queued Escape ends
            // the plot and lets the click return.
            click(p.button);
        }
        EXPECT_FALSE(bgi::window_is_open());
        EXPECT_TRUE(focus_in_frame());
    }
}

// Each file dialog says what it opens or saves; none is a bare "Select file".
TEST_F(Frame, FileDialogsSayWhatTheyOpenOrSave)
{
    const std::pair<wxFileDialog*, const char*> dialogs[] = {
        {frame->load_xs_dialog, "Load cross-sections"},
        {frame->save_xs_dialog, "Save cross-sections"},
        {frame->save_site_dialog, "Save site"},
        {frame->save_dem_dialog, "Save DEM"},
        {frame->save_merged_dialog, "Save merged points"},
        {frame->save_results_dialog, "Save results"},
    };
    for (const auto& [dialog, title] : dialogs)
        EXPECT_EQ(dialog->GetMessage(), title);
    // The comparison window makes its own file dialog, so one has to be built to read the title.
    // It is never shown and goes away at the end of the test.
    comparison_dialog comparison(frame, wxID_ANY);
    EXPECT_EQ(comparison.load_xs_dialog->GetMessage(), "Load the measured cross-section");
}

// With an open project whose changes are unsaved, Quit asks about the site too when the site
// was built with other values than the project's (a RUN of the project would not give it).
TEST_F(Quitting, AnOpenProjectAndASiteBuiltWithOtherValuesAreAskedTogether)
{
    build_site();
    ASSERT_TRUE(frame->save_project_to(files.path("reach1.quendal")));
    type_into(frame->q_field, "30"); // the project's Q now; the site is of 25
    const wxString site = files.write("site.xyz", "old\n");
    // Yes saves both, but only the site needs a file dialog, because the project already has its
    // file. The site written is still the one built with a flow rate of 25, while the project file
    // gets the 30 typed since.
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_YES, "The site of the last RUN, built with other values than the "
                                                       "project's, has not been saved either."),
                  ExpectFile(site));
    EXPECT_TRUE(closed());
    const std::string saved = files.read("site.xyz");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 462);
    EXPECT_NE(files.read("reach1.quendal").find("q = 30"), std::string::npos) << files.read("reach1.quendal");
}

// A change that leaves the site as a RUN of the project would build it: the project alone.
TEST_F(Quitting, AnOpenProjectThatWouldBuildTheSameSiteIsAskedAlone)
{
    build_site();
    ASSERT_TRUE(frame->save_project_to(files.path("reach1.quendal")));
    frame->state.keep_dem_cell(3); // a change of the project that no RUN sees
    // The expected text runs from the project's sentence straight into the closing question, so a
    // sentence about the site between them would break the match. No file dialog follows, as the
    // project's file is known.
    wxTEST_DIALOG(quit(), ExpectQuitQuestion(wxID_YES, "has changes that have not been saved.\nSave before closing?"));
    EXPECT_TRUE(closed());
}

// Load DMT asks to save the site while its terrain is there to lose; once that terrain was
// replaced, it does not ask again.
TEST_F(Quitting, LoadDmtAsksAboutTheSiteOnlyWhileItsTerrainIsThere)
{
    const wxString dmt = files.write("dmt.xyz", "0 0 100\n1 0 100\n0 1 100\n110 20 100\n");
    // Nothing is unsaved yet, so this load asks no question. It has to come before the site is
    // built, so that the site belongs to this terrain.
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(dmt));
    build_site();
    const wxString other = files.write("other.xyz", "0 0 101\n1 0 101\n0 1 101\n110 20 101\n");
    // No means "do not save the site" and the load goes on to its file dialog. The site is then
    // still unsaved, but the terrain it was built on is gone.
    wxTEST_DIALOG(click(frame->load_dmt_button),
                  ExpectAsked("Loading a terrain replaces the one the unsaved site was built on.", wxID_NO),
                  ExpectFile(other));
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(dmt));
    // The two terrains differ only in elevation, 100 against 101, so this value shows that the
    // last load really took place.
    EXPECT_EQ(frame->state.dmt_points(0, 2), 100);
}
