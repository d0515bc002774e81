// Projects in the window: Save As, the title's "*", Open in a new window to the same site,
// and the questions before unsaved work is replaced or closed.

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "gui/app/quendal_frame.h"
#include "gui_support.h"
#include "support/matrices.h"

namespace
{
class Projects : public WithMainWindow
{
protected:
    void run_example()
    {
        wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(QUENDAL_EXAMPLES "/valley_dmt.las"));
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(QUENDAL_EXAMPLES "/valley_xs.txt"));
        frame->q_field->SetValue("40");
        frame->n_field->SetValue("0.035");
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    }
    wxString title()
    {
        wxIdleEvent idle;
        frame->ProcessWindowEvent(idle);
        return frame->GetTitle();
    }
};

class Answer : public wxExpectModal<wxMessageDialog>
{
public:
    Answer(int answer, const wxString& part) : wxExpectModal<wxMessageDialog>(answer), answer_(answer), part_(part) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_NE(dialog->GetMessage().find(part_), wxString::npos) << dialog->GetMessage().utf8_string();
        return answer_;
    }

private:
    int answer_;
    wxString part_;
};
} // namespace

TEST_F(Projects, SavedAndOpenedInANewWindowGivesTheSameSite)
{
    run_example();
    EXPECT_EQ(title(), "Quendal");
    const wxString path = files.path("reach.quendal");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_PROJECT), ExpectFile(path),
                  ExpectMessage("The project was saved."));
    EXPECT_EQ(title(), "Quendal - reach");
    frame->q_field->SetValue("41");
    EXPECT_EQ(title(), "Quendal - reach*");
    frame->q_field->SetValue("40");
    EXPECT_EQ(title(), "Quendal - reach");

    auto* second = new QuendalFrame(nullptr);
    second->Show();
    wxTEST_DIALOG(choose_menu(second, QuendalFrame::ID_MENU_OPEN_PROJECT), ExpectFile(path));
    EXPECT_TRUE(identical(second->state.xs_points, frame->state.xs_points));
    EXPECT_EQ(second->q_field->GetValue(), "40");
    EXPECT_EQ(second->n_field->GetValue(), "0.035");
    EXPECT_TRUE(second->dmt_loaded_box->GetValue());
    wxTEST_DIALOG(click(second->run_button), ExpectMessage("The calculation was successfully performed"));
    EXPECT_TRUE(identical(second->state.site_points, frame->state.site_points));
    second->state.site_points.reset(); // nothing unsaved: it closes without a question
    second->Destroy();
    wxYield();
}

TEST_F(Projects, ChangesToAnOpenProjectAreNotClosedOrReplacedWithoutAQuestion)
{
    run_example();
    const wxString path = files.path("reach.quendal");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_PROJECT), ExpectFile(path),
                  ExpectMessage("The project was saved."));
    frame->n_field->SetValue("0.04");
    wxTEST_DIALOG(EXPECT_FALSE(frame->Close()), Answer(wxID_CANCEL, "has changes that have not been saved"));
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_NEW_PROJECT), Answer(wxID_CANCEL, "A new project replaces"));
    EXPECT_EQ(frame->n_field->GetValue(), "0.04");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_NEW_PROJECT), Answer(wxID_YES, "A new project replaces"));
    EXPECT_TRUE(frame->state.xs_points.is_empty());
    EXPECT_EQ(frame->n_field->GetValue(), "0.03");
    EXPECT_NE(files.read("reach.quendal").find("n = 0.04\n"), std::string::npos); // saved before
}

TEST_F(Projects, LoadXsAsksBeforeReplacingClickedCrossSections)
{
    frame->state.set_cross_sections(arma::mat{{0, 10, 101}, {2, -10, 100.5}});
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), Answer(wxID_CANCEL, "defined by clicking"));
    EXPECT_EQ(frame->state.xs_points.n_rows, 2u);
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), Answer(wxID_NO, "defined by clicking"),
                  ExpectFile(QUENDAL_EXAMPLES "/valley_xs.txt"));
    EXPECT_EQ(frame->state.xs_points.n_rows, 18u);
}

TEST_F(Projects, LoadDmtAsksBeforeReplacingTheTerrainOfAnUnsavedSite)
{
    run_example();
    const arma::uword points = frame->state.dmt_points.n_rows;
    wxTEST_DIALOG(click(frame->load_dmt_button), Answer(wxID_CANCEL, "the unsaved site was built on"));
    EXPECT_EQ(frame->state.dmt_points.n_rows, points);
    wxTEST_DIALOG(click(frame->load_dmt_button), Answer(wxID_NO, "the unsaved site was built on"),
                  ExpectFile(files.write("small.xyz", "1 2 3\n4 5 6\n")));
    EXPECT_EQ(frame->state.dmt_points.n_rows, 2u);
}

TEST_F(Projects, QuickHelpNamesTheKeysAndAboutTheVersion)
{
    class ExpectHelp : public wxExpectModal<wxMessageDialog>
    {
    public:
        ExpectHelp() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

    protected:
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetTitle(), "Quick help");
            EXPECT_NE(dialog->GetExtendedMessage().find("Ctrl+Z undo"), wxString::npos);
            return wxID_OK;
        }
    };
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_QUICK_HELP), ExpectHelp());
    class ExpectVersion : public wxExpectModal<wxMessageDialog>
    {
    public:
        ExpectVersion() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

    protected:
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_TRUE(dialog->GetMessage().Contains("Version 0.")) << dialog->GetMessage().utf8_string();
            return wxID_OK;
        }
    };
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_ABOUT), ExpectVersion());
}

// Recent keeps where a project is, not how its path was typed: a program started from
// another folder (a desktop launcher) opens it all the same.
TEST_F(Projects, ARecentProjectOpensFromAnotherWorkingFolder)
{
    const wxString started_in = wxGetCwd();
    const wxString top = wxFileName(files.path("x")).GetPath();
    std::filesystem::create_directories((top + "/projA").utf8_string());
    std::filesystem::create_directories((top + "/elsewhere").utf8_string());
    ASSERT_TRUE(wxSetWorkingDirectory(top));
    frame->q_field->SetValue("40");
    EXPECT_TRUE(frame->save_project_to("projA/reach1.quendal"));
    const wxString where = top + "/projA/reach1.quendal";
    EXPECT_EQ(frame->project_path, where);
    ASSERT_TRUE(wxSetWorkingDirectory(top + "/elsewhere"));
    choose_menu(frame, QuendalFrame::ID_MENU_NEW_PROJECT);
    EXPECT_EQ(frame->q_field->GetValue(), "---");

    EXPECT_EQ(frame->recent_projects->GetHistoryFile(0), where);
    wxMenuItem* entry = frame->GetMenuBar()->FindItem(wxID_FILE1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetHelp(), top + "/projA"); // the folder, in the status bar
    choose_menu(frame, wxID_FILE1);
    EXPECT_EQ(frame->project_path, where);
    EXPECT_EQ(frame->q_field->GetValue(), "40");
    EXPECT_NE(log().find("reach1.quendal\nThe project has been opened\n"), std::string::npos) << log();
    wxSetWorkingDirectory(started_in);
}
