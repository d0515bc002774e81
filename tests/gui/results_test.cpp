// More, Results after a RUN, and the Settings that change what RUN and Save DEM do.

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "gui/app/quendal_frame.h"
#include "gui/dialogs/results_dlg.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui_support.h"

namespace
{
class Results : public WithMainWindow
{
protected:
    void run_example()
    {
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS),
                      ExpectFile(QUENDAL_EXAMPLES "/valley_xs.txt"));
        frame->q_field->SetValue("40");
        frame->n_field->SetValue("0.035");
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    }
};
} // namespace

TEST_F(Results, NeedARunFirst)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectMessage("Press RUN first!!"));
}

TEST_F(Results, ATableOfEveryCrossSectionAndFillLineThatSortsAndCopies)
{
    run_example();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectDialog<results_dlg>([](results_dlg& d) {
                      ASSERT_EQ(d.report_list->GetItemCount(), 9 + 8 * 20);
                      EXPECT_EQ(d.report_list->GetItemText(0, 0), "XS 1");
                      EXPECT_EQ(d.report_list->GetItemText(1, 0), "fill 1-2 (1 of 20)");
                      EXPECT_EQ(d.report_list->GetColumnCount(), 18); // with the DEM's own discharge
                      // Froude, largest first: a second click on a title turns the order.
                      d.sort_by(11, true);
                      d.sort_by(11, false);
                      for (std::size_t k = 1; k < d.shown().size(); ++k)
                          ASSERT_GE(d.shown()[k - 1].froude, d.shown()[k].froude);
                      d.report_list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                      const wxString copied = d.rows_as_text();
                      EXPECT_TRUE(copied.StartsWith("Line\tDistance (m)\t")) << copied;
                      EXPECT_EQ(copied.Freq('\n'), 2u); // the titles and the selected row
                  }));
}

TEST_F(Results, TheDemsOwnDischargeShowsAndLinesOutsideTheBandStandOut)
{
    std::vector<hydraulic_line> lines(3);
    const double ratios[3] = {1.0, 0.8, NAN};
    for (int k = 0; k < 3; ++k) {
        lines[k].name = "XS " + std::to_string(k + 1);
        lines[k].verdict = "ok";
        lines[k].dem_ratio = ratios[k];
        lines[k].dem_q_run_formula = 40 * ratios[k];
    }
    results_dlg d(frame, lines);
    EXPECT_EQ(d.report_list->GetItemText(0, 17), "1.000");
    EXPECT_EQ(d.report_list->GetItemText(1, 15), "32.000");
    EXPECT_EQ(d.report_list->GetItemText(2, 17), ""); // no DEM made for it
    EXPECT_NE(d.report_list->GetItemBackgroundColour(1), d.report_list->GetItemBackgroundColour(0));
    EXPECT_EQ(d.report_list->GetItemBackgroundColour(2), d.report_list->GetItemBackgroundColour(0));
    d.sort_by(17, true);
    EXPECT_EQ(d.shown().back().name, "XS 3"); // the empty one last
}

TEST_F(Results, SettingsChooseTheFormulaTheCellsAndTheTransition)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      d.formula_choice->SetSelection(1);
                      d.cells_choice->SetSelection(1);
                      type_into(d.taper_field, "12.5");
                      click(d.ok_button);
                  }));
    EXPECT_EQ(frame->state.settings().run.formula, discharge_formula::manning);
    EXPECT_EQ(frame->state.settings().dem.alignment, cell_alignment::edge);
    ASSERT_TRUE(frame->state.settings().dem.taper.has_value());
    EXPECT_EQ(*frame->state.settings().dem.taper, 12.5);

    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SETTINGS), ExpectDialog<sett_dlg>([](sett_dlg& d) {
                      EXPECT_EQ(d.formula_choice->GetSelection(), 1); // the project's values come back
                      type_into(d.taper_field, "-3");
                      wxTEST_DIALOG(click(d.ok_button),
                                    ExpectMessage("DEM transition: \"-3\" is out of range; it must be a finite "
                                                  "number of at least 0."));
                      click(d.cancel_button);
                  }));
    EXPECT_EQ(*frame->state.settings().dem.taper, 12.5);
}

// No column is cut (its title and every cell fit), and the table takes the room of a
// maximised dialog.
TEST_F(Results, EveryColumnIsWholeAndTheTableGrowsWithTheDialog)
{
    run_example();
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectDialog<results_dlg>([](results_dlg& d) {
                      wxListCtrl* list = d.report_list;
                      for (int k = 0; k < list->GetColumnCount(); ++k) {
                          wxListItem title;
                          title.SetMask(wxLIST_MASK_TEXT);
                          list->GetColumn(k, title);
                          int widest = list->GetTextExtent(title.GetText()).x;
                          for (long r = 0; r < list->GetItemCount(); ++r)
                              widest = std::max(widest, list->GetTextExtent(list->GetItemText(r, k)).x);
                          EXPECT_GT(list->GetColumnWidth(k), widest + 8) << title.GetText();
                      }
                      d.fit_to(wxRect(0, 0, 1024, 600));
                      const wxSize small = list->GetSize();
                      d.SetSize(wxSize(1900, 1050));
                      d.Layout();
                      EXPECT_GT(list->GetSize().x, small.x + 800);
                      EXPECT_GT(list->GetSize().y, small.y + 400);
                      EXPECT_GT(d.close_button->GetPosition().x, 1700); // the buttons keep to the bottom row's ends
                      EXPECT_GT(d.close_button->GetPosition().y, 950);
                  }));
}
