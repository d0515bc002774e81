// Every setting typed in Settings reaches the project, a saved project file, a fresh window
// that opens it, and comes back with undo.

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>

#include "core/io/field_numbers.h"
#include "gui/app/quendal_frame.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui_support.h"
#include "support/settings_cases.h"

namespace
{
wxString text_of(double value)
{
    return wxString::FromUTF8(field_text(value));
}

// Types `value` into the dialog's controls, as a user would, and presses OK.
void type_settings(sett_dlg& d, const project_settings& value)
{
    wxTextCtrl* params[4] = {d.intercept_field, d.a_field, d.b_field, d.st_field};
    for (int k = 0; k < 4; ++k)
        type_into(params[k], text_of(value.run.params(k)));
    type_into(d.points_between_field, wxString::Format("%d", value.run.n_points_between_xs));
    type_into(d.points_in_field, wxString::Format("%d", value.run.n_points_in_xs));
    type_into(d.depth_step_field, text_of(value.run.depth_step));
    d.site_type_choice->SetSelection(static_cast<int>(value.run.site_type));
    d.formula_choice->SetSelection(value.run.formula == discharge_formula::manning ? 1 : 0);
    d.bend_term_choice->SetSelection(value.run.bend == bend_term::map ? 1 : 0);
    type_into(d.crs_field, wxString::FromUTF8(value.terrain.crs));
    wxString classes;
    for (const int c : value.terrain.las_classes)
        classes += (classes.empty() ? "" : ",") + wxString::Format("%d", c);
    type_into(d.classes_field, classes);
    d.keep_flagged_box->SetValue(value.terrain.keep_flagged);
    type_into(d.corridor_field, text_of(value.terrain.corridor));
    d.cells_choice->SetSelection(value.dem.alignment == cell_alignment::edge ? 1 : 0);
    d.fill_choice->SetSelection(value.dem.fill == gap_filler::own ? 1 : 0);
    type_into(d.taper_field, value.dem.taper ? text_of(*value.dem.taper) : wxString());
    d.bed_between_choice->SetSelection(value.dem.between == bed_between::sections ? 1 : 0);
    type_into(d.water_tolerance_field, text_of(value.dem.water_tolerance));
    click(d.ok_button);
}

class Settings : public WithMainWindow
{
};
} // namespace

TEST_F(Settings, EveryFieldReachesTheProjectAFreshWindowAndUndo)
{
    // The DEM's cell is asked by Save DEM and the comparison's parameters come from Compare
    // XS; every other setting has its control in Settings.
    project_settings typed = every_setting_changed();
    typed.dem.cell = 0;
    typed.comparison_params.reset();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS),
                  ExpectDialog<sett_dlg>([&](sett_dlg& d) { type_settings(d, typed); }));
    EXPECT_TRUE(frame->state.settings() == typed);

    // The two set elsewhere, then the whole value through a project file into a new window.
    change_settings(frame, [](project_settings& s) { s = every_setting_changed(); });
    const wxString path = files.path("every.quendal");
    ASSERT_TRUE(frame->save_project_to(path));
    auto* second = new QuendalFrame(nullptr);
    second->Show();
    ASSERT_TRUE(second->open_project(path));
    EXPECT_TRUE(second->state.settings() == every_setting_changed());
    // And Settings opens on them: OK without a change keeps every one.
    wxTEST_DIALOG(choose_menu(second, QuendalFrame::ID_MENU_SETTINGS),
                  ExpectDialog<sett_dlg>([](sett_dlg& d) { click(d.ok_button); }));
    EXPECT_TRUE(second->state.settings() == every_setting_changed());
    EXPECT_FALSE(second->state.can_undo()); // nothing changed, nothing to undo
    second->Destroy();
    wxYield();

    // Undo takes back the two steps: first the change made outside the dialog, then the dialog's.
    choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
    EXPECT_TRUE(frame->state.settings() == typed);
    choose_menu(frame, QuendalFrame::ID_MENU_UNDO);
    EXPECT_TRUE(frame->state.settings() == project_settings{});
    choose_menu(frame, QuendalFrame::ID_MENU_REDO);
    EXPECT_TRUE(frame->state.settings() == typed);
}

// Default puts every control back, the corridor and the flag too; the comparison stays.
TEST_F(Settings, DefaultResetsEveryControl)
{
    change_settings(frame, [](project_settings& s) { s = every_setting_changed(); });
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      click(d.default_button);
                      click(d.ok_button);
                  }));
    project_settings expected;
    expected.dem.cell = every_setting_changed().dem.cell; // not one of the dialog's
    expected.comparison_params = every_setting_changed().comparison_params;
    EXPECT_TRUE(frame->state.settings() == expected);
}

// Classes that leave a loaded LAS terrain without points are refused: the settings and the
// terrain stay as they were, and the dialog's choice is not half taken.
TEST_F(Settings, ATerrainThatCannotBeReadWithNewSettingsKeepsTheOldOnes)
{
    ASSERT_TRUE(frame->load_terrain(QUENDAL_EXAMPLES "/valley_dmt.las"));
    const arma::uword points = frame->state.dmt_points.n_rows;
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      type_into(d.classes_field, "7");
                      type_into(d.depth_step_field, "0.02");
                      click(d.ok_button);
                  }),
                  ExpectMessage("The terrain could not be loaded with these settings; they were not changed.",
                                "class"));
    EXPECT_TRUE(frame->state.settings() == project_settings{});
    EXPECT_EQ(frame->state.dmt_points.n_rows, points);
    EXPECT_FALSE(frame->state.can_undo());
}

TEST_F(Settings, EveryControlSaysWhatItIs)
{
    // A tooltip on every field, choice and box of the dialog, and of the main window's fields
    // but the log; a unit beside the fields that are lengths without one in their label.
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      for (wxWindow* child : d.GetChildren())
                          if (wxDynamicCast(child, wxTextCtrl) || wxDynamicCast(child, wxChoice) ||
                              wxDynamicCast(child, wxCheckBox)) {
                              EXPECT_NE(child->GetToolTip(), nullptr) << child->GetName().utf8_string();
                          }
                      for (wxTextCtrl* length : {d.depth_step_field, d.corridor_field}) {
                          wxString beside;
                          if (wxSizer* row = length->GetContainingSizer())
                              for (const wxSizerItem* item : row->GetChildren())
                                  if (item->GetWindow() && item->GetWindow() != length)
                                      beside += item->GetWindow()->GetLabel();
                          EXPECT_EQ(beside, "m") << length->GetName().utf8_string();
                      }
                      click(d.cancel_button);
                  }));
    for (wxTextCtrl* field : {frame->xs_count_field, frame->radius_field, frame->q_field, frame->n_field})
        EXPECT_NE(field->GetToolTip(), nullptr) << field->GetName().utf8_string();
    EXPECT_EQ(frame->radius_unit->GetLabel(), "m");
    EXPECT_GT(frame->radius_unit->GetPosition().x, frame->radius_field->GetRect().GetRight());
}
