#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/rawbmp.h>
#include <wx/textdlg.h>

#include "gui/app/quendal_frame.h"
#include "core/dem/dem_raster.h"
#include "gui/dialogs/profil.h"
#include "gui/dialogs/results_dlg.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui_support.h"

namespace
{
class Dialogs : public WithMainWindow
{
protected:
    void settings(std::function<void(sett_dlg&)> act)
    {
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>(act));
    }
};

wxColour pixel_at(const wxBitmap& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}
} // namespace

TEST_F(Dialogs, SettingsOkHandsTheTypedValuesBack)
{
    settings([](sett_dlg& d) {
        type_into(d.intercept_field, "0.5");
        type_into(d.points_between_field, " 2e1 "); // read whole: blanks around a number are fine
        type_into(d.points_in_field, "15");
        type_into(d.depth_step_field, "0.02");
        d.site_type_choice->SetSelection(0);
        wxCommandEvent chosen(wxEVT_CHOICE, sett_dlg::ID_CHOICE1);
        chosen.SetInt(0);
        d.site_type_choice->ProcessWindowEvent(chosen);
        click(d.ok_button);
    });
    EXPECT_EQ(log(), "I'm going to settings\nParameters has been changed\n");
    EXPECT_EQ(frame->state.settings().run.params(0, 0), 0.5);
    EXPECT_EQ(frame->state.settings().run.params(0, 1), -0.08152);
    EXPECT_EQ(frame->state.settings().run.n_points_between_xs, 20);
    EXPECT_EQ(frame->state.settings().run.n_points_in_xs, 15);
    EXPECT_EQ(frame->state.settings().run.depth_step, 0.02);
    EXPECT_EQ(frame->state.settings().run.site_type, site_kind::profiles_straight_fill);
}

TEST_F(Dialogs, SettingsOkRefusesABadFieldAndStaysOpen)
{
    const std::pair<const char*, const char*> bad[] = {
        {"0.02abc", "Depth iteration step: \"0.02abc\" is not a number."},
        {"1.5", "Depth iteration step: \"1.5\" is out of range; it must be greater than 0 and less than 1."},
        {"0,02", "Depth iteration step: \"0,02\" is not a number; use a point: 0.02."},
    };
    for (const auto& [text, message] : bad) {
        bool accepted = true;
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS),
                      ExpectDialog<sett_dlg>([&, text = text](sett_dlg& d) {
                          type_into(d.intercept_field, "0.5");
                          type_into(d.depth_step_field, text);
                          click(d.ok_button);
                          accepted = d.chosen().has_value();
                      }),
                      ExpectMessage(message));
        EXPECT_FALSE(accepted) << text; // the dialog stays open
    }
    EXPECT_EQ(frame->state.settings().run.params(0, 0), 1.0654);
    EXPECT_EQ(frame->state.settings().run.depth_step, 0.01);
    EXPECT_EQ(log(), "");
}

TEST_F(Dialogs, SettingsCancelKeepsTheProjectsValues)
{
    change_settings(frame, [](project_settings& s) { s.run.params(0, 0) = 1.1; });
    change_settings(frame, [](project_settings& s) { s.run.n_points_in_xs = 30; });
    settings([](sett_dlg& d) {
        // The dialog opens on the project's values, not on its defaults.
        EXPECT_EQ(d.intercept_field->GetValue(), "1.1");
        EXPECT_EQ(d.a_field->GetValue(), "-0.08152");
        EXPECT_EQ(d.points_in_field->GetValue(), "30");
        EXPECT_EQ(d.site_type_choice->GetSelection(), 2);
        type_into(d.intercept_field, "0.5");
        click(d.cancel_button);
    });
    EXPECT_EQ(log(), "");
    EXPECT_EQ(frame->state.settings().run.params(0, 0), 1.1);
    EXPECT_EQ(frame->state.settings().run.n_points_in_xs, 30);
}

TEST_F(Dialogs, SettingsDefaultAndTheReferenceRow)
{
    change_settings(frame, [](project_settings& s) { s.run.params(0, 0) = 1.1; });
    settings([](sett_dlg& d) {
        click(d.default_button);
        EXPECT_EQ(d.intercept_field->GetValue(), "1.06540");
        EXPECT_EQ(d.depth_step_field->GetValue(), "0.01");
        EXPECT_EQ(d.site_type_choice->GetStringSelection(), "Tarvel et al. (2014) {type 3}");
        click(d.ok_button);
    });
    EXPECT_EQ(frame->state.settings().run.params(0, 0), 1.0654);

    settings([](sett_dlg& d) {
        type_into(d.intercept_field, "0.09199");
        type_into(d.a_field, "0.74212");
        type_into(d.b_field, "0.28462");
        type_into(d.st_field, "1.3");
        click(d.ok_button);
    });
    EXPECT_EQ(log(), "I'm going to settings\nParameters has been changed\n"
                     "I'm going to settings\nParameters has been not changed\n");
}

TEST_F(Dialogs, ComparisonParametersCanBeTakenOver)
{
    settings([](sett_dlg& d) {
        EXPECT_FALSE(d.use_comparison_button->IsEnabled());
        wxTEST_DIALOG(click(d.show_comparison_button), ExpectDialog<comparison_dialog>([](comparison_dialog& p) {
                          type_into(p.a_field, "-0.1");
                          click(p.close_button);
                      }));
        EXPECT_TRUE(d.use_comparison_button->IsEnabled());
        EXPECT_EQ(d.comparison_parameters()(0, 1), -0.1);
        EXPECT_EQ(d.comparison_parameters()(0, 0), 1.0654);
        click(d.use_comparison_button);
        EXPECT_EQ(d.a_field->GetValue(), "-0.100000");
        EXPECT_EQ(d.intercept_field->GetValue(), "1.065400");
        click(d.ok_button);
    });
    EXPECT_EQ(frame->state.settings().run.params(0, 1), -0.1);
}

TEST_F(Dialogs, CompareTheFivePointExample)
{
    const wxString section = files.write("five.txt", "0 0\n1 1\n2 2\n3 1\n4 0\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_COMPARE_XS),
                  ExpectDialog<comparison_dialog>([&](comparison_dialog& p) {
                      wxTEST_DIALOG(click(p.load_xs_button), ExpectFile(section));
                      EXPECT_TRUE(p.xs_loaded_box->GetValue());
                      click(p.compare_button);
                      EXPECT_EQ(p.error_field->GetValue(), "0.406752");
                      // Both curves inside the axes: position p at 90 + 1190 p, depth d at
                      // 100 + 580 d / 2.1 (the deepest, 2, with 5 % to spare). Measured in
                      // black, the model in red.
                      EXPECT_EQ(pixel_at(p.plot(), 387, 376), *wxBLACK);
                      EXPECT_EQ(pixel_at(p.plot(), 982, 376), *wxBLACK);
                      EXPECT_EQ(pixel_at(p.plot(), 685, 652), *wxBLACK); // the deepest, inside now
                      EXPECT_EQ(pixel_at(p.plot(), 1280, 100), wxColour(255, 0, 0)); // drawn last
                      EXPECT_EQ(pixel_at(p.plot(), 300, 600), *wxWHITE);
                      EXPECT_EQ(pixel_at(p.plot(), 230, 50), wxColour(255, 0, 0)); // legend
                      click(p.close_button);
                  }));
    EXPECT_EQ(log(), "");
}

TEST_F(Dialogs, CompareNeedsAUsableSection)
{
    const wxString single = files.write("single.txt", "0 1\n");
    comparison_dialog dialog(frame, wxID_ANY);
    wxTEST_DIALOG(click(dialog.compare_button), ExpectMessage("Load XS!!"));
    wxTEST_DIALOG(click(dialog.load_xs_button), CancelFile());
    EXPECT_FALSE(dialog.xs_loaded_box->GetValue());
    wxTEST_DIALOG(click(dialog.load_xs_button), ExpectFile(files.write("bad.txt", "0 1\n1\n")),
                  ExpectMessage("The measured cross-section could not be loaded.", "line 2 has 1 values"));
    EXPECT_FALSE(dialog.xs_loaded_box->GetValue());

    wxTEST_DIALOG(click(dialog.load_xs_button), ExpectFile(single));
    type_into(dialog.error_field, "old");
    wxTEST_DIALOG(click(dialog.compare_button),
                  ExpectMessage("The cross-section cannot be compared.", "a single point"));
    EXPECT_EQ(dialog.error_field->GetValue(), "old");
}

TEST_F(Dialogs, CompareSaysWhatIsWrongInsteadOfShowingNan)
{
    comparison_dialog dialog(frame, wxID_ANY);
    wxTEST_DIALOG(click(dialog.load_xs_button), ExpectFile(files.write("five.txt", "0 0\n1 1\n2 2\n3 1\n4 0\n")));
    type_into(dialog.error_field, "old");
    type_into(dialog.st_field, "1.47x");
    wxTEST_DIALOG(click(dialog.compare_button), ExpectMessage("ST: \"1.47x\" is not a number."));
    type_into(dialog.st_field, "0.5"); // a shape that is infinite at the first bank
    wxTEST_DIALOG(click(dialog.compare_button),
                  ExpectMessage("The cross-section cannot be compared.", "no finite error"));
    EXPECT_EQ(dialog.error_field->GetValue(), "old");
}

TEST_F(Dialogs, FitFillsInterceptAndStAndTheSettingsTakeThemOver)
{
    settings([&](sett_dlg& d) {
        wxTEST_DIALOG(click(d.show_comparison_button), ExpectDialog<comparison_dialog>([&](comparison_dialog& p) {
                          wxTEST_DIALOG(click(p.load_xs_button), ExpectFile(QUENDAL_EXAMPLES "/measured_xs.txt"));
                          click(p.compare_button);
                          EXPECT_EQ(p.error_field->GetValue(), "0.546117"); // the defaults
                          click(p.fit_button);
                          EXPECT_EQ(p.a_field->GetValue(), "-0.08152"); // a and b as typed
                          EXPECT_NE(p.intercept_field->GetValue(), "1.06540");
                          EXPECT_LT(std::stod(p.error_field->GetValue().utf8_string()), 0.01);
                          // Shown to 6 significant digits, used and kept whole (the settings
                          // below get it to a millionth).
                          for (wxTextCtrl* field : {p.intercept_field, p.st_field}) {
                              const std::string shown = field->GetValue().utf8_string();
                              EXPECT_LE(std::count_if(shown.begin(), shown.end(), ::isdigit), 6) << shown;
                          }
                          EXPECT_NEAR(p.params(0, 0), std::stod(p.intercept_field->GetValue().utf8_string()), 1e-5);
                          // Compare again with the fields as the fit left them: the same error.
                          const wxString fitted_error = p.error_field->GetValue();
                          click(p.compare_button);
                          EXPECT_EQ(p.error_field->GetValue(), fitted_error);
                          click(p.close_button);
                      }));
        click(d.use_comparison_button);
        click(d.ok_button);
    });
    EXPECT_NEAR(frame->state.settings().run.params(0, 0), 1.296355, 1e-6);
    EXPECT_NEAR(frame->state.settings().run.params(0, 3), 1.380777, 1e-6);
}

// A fit made from More, Compare XS is kept: Settings' "Use comparison parameters" takes it.
TEST_F(Dialogs, AFitFromCompareXsIsKeptForTheSettings)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_COMPARE_XS),
                  ExpectDialog<comparison_dialog>([](comparison_dialog& p) {
                      wxTEST_DIALOG(click(p.load_xs_button), ExpectFile(QUENDAL_EXAMPLES "/measured_xs.txt"));
                      click(p.fit_button);
                      click(p.close_button);
                  }));
    ASSERT_TRUE(frame->state.settings().comparison_params.has_value());
    settings([](sett_dlg& d) {
        EXPECT_TRUE(d.use_comparison_button->IsEnabled());
        click(d.use_comparison_button);
        click(d.ok_button);
    });
    EXPECT_NEAR(frame->state.settings().run.params(0, 0), 1.296355, 1e-6);
    EXPECT_NEAR(frame->state.settings().run.params(0, 3), 1.380777, 1e-6);
    // The comparison opens again with them.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_COMPARE_XS),
                  ExpectDialog<comparison_dialog>([](comparison_dialog& p) {
                      // Shown to 6 significant digits, standing for the whole value kept.
                      EXPECT_NEAR(p.params(0, 0), 1.296355, 1e-6);
                      EXPECT_EQ(p.intercept_field->GetValue(), wxString::Format("%.6g", p.params(0, 0)));
                      click(p.close_button);
                  }));
}

TEST_F(Dialogs, ASurveyedLineIsComparedAsItsWettedSection)
{
    comparison_dialog dialog(frame, wxID_ANY);
    wxTEST_DIALOG(click(dialog.load_xs_button), ExpectFile(QUENDAL_EXAMPLES "/surveyed_xs.txt"));
    dialog.section_form_choice->SetSelection(1);
    type_into(dialog.water_level_field, "244.14");
    click(dialog.compare_button);
    EXPECT_EQ(dialog.error_field->GetValue(), "1.403686");
    type_into(dialog.water_level_field, "240");
    wxTEST_DIALOG(click(dialog.compare_button), ExpectMessage("The cross-section cannot be compared.", "Fewer than two points"));
    dialog.section_form_choice->SetSelection(0); // read as distance and depth, x y z is not a section
    type_into(dialog.water_level_field, "");
    wxTEST_DIALOG(click(dialog.compare_button), ExpectMessage("The cross-section cannot be compared."));
}

namespace
{
// Whether every control the dialog itself holds lies wholly inside its client area.
bool controls_in_view(wxWindow* dialog)
{
    const wxRect client(dialog->GetClientSize());
    for (wxWindow* child : dialog->GetChildren())
        if (!client.Contains(child->GetRect()))
            return false;
    return true;
}

// The main window at its own size fits the smallest laptop's work area with its frame.
bool main_window_fits(wxWindow* frame)
{
    return frame->GetSize().x <= 1280 && frame->GetSize().y <= 720;
}

struct work_area_case
{
    const char* screen;
    wxRect area; // in the toolkit's pixels: a desktop scale of 2 halves the screen's
};
const work_area_case laptops[] = {
    {"1366x768 with a 27 px panel", wxRect(0, 27, 1366, 741)},
    {"2732x1536 at a scale of 2", wxRect(0, 0, 1366, 768)},
    {"1280x720", wxRect(0, 0, 1280, 720)},
};
} // namespace

TEST_F(Dialogs, BothDialogsFitALaptopScreenWithEveryControlInView)
{
    for (const work_area_case& c : laptops) {
        comparison_dialog comparison(frame, wxID_ANY);
        sett_dlg settings(frame, frame->state.settings());
        comparison.fit_to(c.area);
        settings.fit_to(c.area);
        for (wxDialog* d : {static_cast<wxDialog*>(&comparison), static_cast<wxDialog*>(&settings)}) {
            SCOPED_TRACE(std::string(c.screen) + ": " + d->GetTitle().utf8_string());
            EXPECT_LE(d->GetSize().x, c.area.width);
            EXPECT_LE(d->GetSize().y, c.area.height);
            EXPECT_LE(d->GetMinSize().x, c.area.width);
            EXPECT_LE(d->GetMinSize().y, c.area.height);
            EXPECT_TRUE(c.area.Contains(d->GetRect()));
            EXPECT_TRUE(controls_in_view(d));
        }
        // The plot keeps its pixels; it scrolls in what the screen leaves of it.
        EXPECT_EQ(comparison.plot_panel->GetSize(), wxSize(1320, 720));
    }
}

// The results of the example valley (169 lines) at each laptop's size: the table scrolls in
// what is left, the buttons stay in view.
TEST_F(Dialogs, TheResultsFitALaptopScreen)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(QUENDAL_EXAMPLES "/valley_xs.txt"));
    type_into(frame->q_field, "40");
    type_into(frame->n_field, "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    for (const work_area_case& c : laptops) {
        SCOPED_TRACE(c.screen);
        results_dlg results(frame, frame->state.hydraulic_report());
        results.fit_to(c.area);
        EXPECT_TRUE(c.area.Contains(results.GetRect()));
        EXPECT_LE(results.GetMinSize().x, c.area.width);
        EXPECT_LE(results.GetMinSize().y, c.area.height);
        EXPECT_TRUE(controls_in_view(&results));
    }
    EXPECT_TRUE(main_window_fits(frame));
}

// The questions the window asks in its own dialogs (text entry, choices) fit the smallest
// of those screens; GTK's message boxes wrap and size themselves.
TEST_F(Dialogs, TheWindowsQuestionsFitALaptopScreen)
{
    class ExpectFittingText : public ExpectText
    {
    public:
        using ExpectText::ExpectText;

    protected:
        int OnInvoked(wxTextEntryDialog* dialog) const override
        {
            EXPECT_LE(dialog->GetSize().x, 1280) << labels_in(dialog).utf8_string();
            EXPECT_LE(dialog->GetSize().y, 720) << labels_in(dialog).utf8_string();
            return ExpectText::OnInvoked(dialog);
        }
    };
    std::string dmt;
    for (int x = -10; x <= 110; x += 2)
        for (int y = -20; y <= 20; y += 2)
            dmt += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(98.5 + 0.2 * std::abs(y)) + "\n";
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(files.write("dmt.xyz", dmt)));
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(files.write("xs.txt", two_cross_sections)));
    type_into(frame->q_field, "25");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    frame->state.xs_crs = crs_wkt_of("5514", "test"); // the longest form of the coordinate system's question
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_DEM), ExpectFile(files.write("dem.tif", "")),
                  ExpectFittingText("Cell size", "2"), ExpectFittingText("coordinate system", "", wxID_CANCEL));
}

TEST_F(Dialogs, AMaximisedComparisonGivesThePlotTheRoom)
{
    comparison_dialog comparison(frame, wxID_ANY);
    comparison.fit_to(wxRect(0, 0, 1024, 600));
    const wxSize small = comparison.plot_panel->GetParent()->GetSize();
    comparison.SetSize(wxSize(1900, 1050));
    comparison.Layout();
    const wxSize large = comparison.plot_panel->GetParent()->GetSize();
    EXPECT_GT(large.x, small.x);
    EXPECT_GT(large.y, small.y);
    EXPECT_TRUE(controls_in_view(&comparison));
    // The controls keep to the right edge.
    EXPECT_GT(comparison.close_button->GetPosition().x, 1500);
}

TEST_F(Dialogs, EscapeClosesAndEnterIsTheDefaultButton)
{
    const auto escape = [](wxDialog* dialog) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = WXK_ESCAPE;
        event.SetEventObject(dialog);
        dialog->ProcessWindowEvent(event);
        return !dialog->IsShown();
    };
    {
        comparison_dialog comparison(frame, wxID_ANY);
        comparison.Show();
        // Enter in a field is the toolkit's own key: it presses the default button.
        EXPECT_EQ(comparison.GetDefaultItem(), comparison.compare_button);
        EXPECT_TRUE(escape(&comparison));
        comparison.Show();
        comparison.Close(); // as the window manager's close button
        EXPECT_FALSE(comparison.IsShown());
    }
    {
        sett_dlg settings(frame, frame->state.settings());
        settings.Show();
        EXPECT_EQ(settings.GetDefaultItem(), settings.ok_button);
        type_into(settings.intercept_field, "0.5");
        click(settings.ok_button);
        ASSERT_TRUE(settings.chosen().has_value());
        EXPECT_EQ(settings.chosen()->run.params(0, 0), 0.5);
        EXPECT_FALSE(settings.IsShown());
    }
    {
        sett_dlg settings(frame, frame->state.settings());
        settings.Show();
        type_into(settings.intercept_field, "0.7");
        EXPECT_TRUE(escape(&settings));
        EXPECT_FALSE(settings.chosen().has_value()); // Escape is Cancel
    }
}
