// Where the file dialogs open, the names they propose, and a save that goes back to its
// dialog when the user will not replace a file.

#include <gtest/gtest.h>

#include <filesystem>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "gui/app/quendal_frame.h"
#include "gui/dialogs/results_dlg.h"
#include "gui_support.h"

namespace
{
// A file dialog answered as ExpectFile does, noting the folder it opened in and the name it
// proposed.
class ExpectFileNoting : public ExpectFile
{
public:
    ExpectFileNoting(const wxString& path, wxString* folder, wxString* name, int id = wxID_OK)
        : ExpectFile(path, id), folder_(folder), name_(name)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        *folder_ = dialog->GetDirectory();
        *name_ = dialog->HasFlag(wxFD_MULTIPLE) ? wxString() : dialog->GetFilename();
        return ExpectFile::OnInvoked(dialog);
    }

private:
    wxString* folder_;
    wxString* name_;
};

class FilePlaces : public WithMainWindow
{
protected:
    // A folder of the test's own, made.
    wxString folder(const std::string& name) const
    {
        const wxString path = files.path(name);
        std::filesystem::create_directories(path.utf8_string());
        return path;
    }
    void load_and_run(const wxString& dmt, const wxString& xs)
    {
        wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFile(dmt));
        wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(xs));
        type_into(frame->q_field, "40");
        type_into(frame->n_field, "0.035");
        wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    }
};
} // namespace

TEST_F(FilePlaces, EachKindOpensWhereItWasLastChosenElseInTheProjectsFolder)
{
    const wxString work = folder("work");
    ASSERT_TRUE(frame->save_project_to(work + "/reach1.quendal"));
    const wxString terrain = folder("terrain"), sections = folder("sections");
    std::filesystem::copy_file(QUENDAL_EXAMPLES "/valley_dmt.xyz", (terrain + "/dmt.xyz").utf8_string());
    std::filesystem::copy_file(QUENDAL_EXAMPLES "/valley_xs.txt", (sections + "/xs.txt").utf8_string());
    load_and_run(terrain + "/dmt.xyz", sections + "/xs.txt");
    EXPECT_EQ(frame->places.folder_of(file_kind::terrain), terrain);
    EXPECT_EQ(frame->places.folder_of(file_kind::cross_sections), sections);

    // The saves: each in the project's folder until one of its kind was chosen elsewhere,
    // each proposing the project's name with its kind's ending.
    const struct
    {
        long command;
        const char* proposed;
        const char* folder; // "" for the project's
    } saves[] = {
        {QuendalFrame::ID_MENU_SAVE_SITE, "reach1_site.txt", ""},
        {QuendalFrame::ID_MENU_SAVE_MERGED, "reach1_merged.xyz", ""},
        {QuendalFrame::ID_MENU_SAVE_DEM, "reach1.tif", ""},
        {QuendalFrame::ID_MENU_SAVE_RESULTS, "reach1.gpkg", ""},
        {QuendalFrame::ID_MENU_SAVE_XS, "reach1_xs.txt", "sections"},
        {QuendalFrame::ID_MENU_SAVE_PROJECT_AS, "reach1.quendal", ""},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.proposed);
        wxString opened_in, proposed;
        wxTEST_DIALOG(choose_menu(frame, save.command), ExpectFileNoting(wxString(), &opened_in, &proposed, wxID_CANCEL));
        EXPECT_EQ(opened_in, *save.folder ? files.path(save.folder) : work);
        EXPECT_EQ(proposed, save.proposed);
    }
    // Export CSV of the results likewise.
    wxString opened_in, proposed;
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectDialog<results_dlg>([&](results_dlg& d) {
                      wxTEST_DIALOG(click(d.export_button),
                                    ExpectFileNoting(wxString(), &opened_in, &proposed, wxID_CANCEL));
                  }));
    EXPECT_EQ(opened_in, work);
    EXPECT_EQ(proposed, "reach1_report.csv");

    // A site saved elsewhere moves the site's folder, and only it.
    const wxString out = folder("out");
    const wxString site = files.write("out/site.txt", "old\n");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(site),
                  ExpectMessage("The site was saved."));
    EXPECT_EQ(frame->places.folder_of(file_kind::site), out);
    EXPECT_EQ(frame->places.folder_of(file_kind::dem), work);
    wxTEST_DIALOG(click(frame->load_dmt_button), ExpectFileNoting(wxString(), &opened_in, &proposed, wxID_CANCEL));
    EXPECT_EQ(opened_in, terrain);
}

// A name typed without its extension gets the filter's; when a file of that name exists and
// the user will not replace it, the save goes back to its dialog instead of ending.
TEST_F(FilePlaces, NoToReplacingGoesBackToTheDialog)
{
    load_and_run(QUENDAL_EXAMPLES "/valley_dmt.xyz", QUENDAL_EXAMPLES "/valley_xs.txt");
    const wxString typed = files.write("out", "");
    files.write("out.txt", "old\n");
    const wxString other = files.write("other.txt", "old\n");
    wxString opened_in, proposed;
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_SAVE_SITE), ExpectFile(typed),
                  wxExpectModal<wxMessageDialog>(wxID_NO), ExpectFileNoting(other, &opened_in, &proposed),
                  ExpectMessage("The site was saved."));
    EXPECT_EQ(proposed, "out");
    EXPECT_EQ(files.read("out.txt"), "old\n");
    EXPECT_NE(files.read("other.txt"), "old\n");
}

// Export CSV adds the extension a name lacks and says in the log what it wrote.
TEST_F(FilePlaces, ExportCsvAddsItsExtensionAndLogsTheFile)
{
    load_and_run(QUENDAL_EXAMPLES "/valley_dmt.xyz", QUENDAL_EXAMPLES "/valley_xs.txt");
    const wxString typed = files.write("report", "");
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_RESULTS), ExpectDialog<results_dlg>([&](results_dlg& d) {
                      wxTEST_DIALOG(click(d.export_button), ExpectFile(typed));
                  }));
    const std::string csv = files.read("report.csv");
    EXPECT_EQ(csv.substr(0, 5), "line,") << csv.substr(0, 80);
    EXPECT_NE(log().find("Hydraulic report written to " + files.path("report.csv").utf8_string() + ": 169 lines\n"),
              std::string::npos)
        << log();
}
