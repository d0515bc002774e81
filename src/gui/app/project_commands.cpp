// File, New, Open, Save and Save As of projects, the recent projects, and the questions that
// keep unsaved work from being replaced without a word.

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "core/project/project_file.h"
#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"

std::string QuendalFrame::current_project_text() const
{
    const std::string where = project_path.empty() ? std::string("untitled.quendal") : narrow_path(project_path);
    return project_file_text(state.as_project_file(q_field->GetValue().utf8_string(),
                                                   n_field->GetValue().utf8_string()),
                             where);
}

bool QuendalFrame::project_changed() const
{
    return current_project_text() != saved_project_text_;
}

void QuendalFrame::show_project_title()
{
    const wxString name = project_path.empty() ? wxString() : wxFileName(project_path).GetName();
    const wxString title = name.empty() ? wxString("Quendal") : "Quendal - " + name + (project_changed() ? "*" : "");
    if (GetTitle() != title)
        SetTitle(title);
}

// Unsaved work that a New or Open would replace: an open project's changes, or a site or
// clicked cross-sections that were never saved.
bool QuendalFrame::unsaved_project_work() const
{
    return (!project_path.empty() && project_changed()) || (state.site_unsaved() && !state.site_points.is_empty()) ||
           (state.cross_sections_unsaved() && !state.xs_points.is_empty());
}

bool QuendalFrame::may_replace(const wxString& what_replaces)
{
    switch (ask_save_discard_cancel(this, what_replaces + " replaces work that has not been saved. Save it first?")) {
    case wxID_YES:
        if (!project_path.empty())
            return save_project_to(project_path);
        return (!(state.site_unsaved() && !state.site_points.is_empty()) || save_site_asking_where()) &&
               (!(state.cross_sections_unsaved() && !state.xs_points.is_empty()) || save_cross_sections_asking_where());
    case wxID_NO:
        return true;
    default:
        return false;
    }
}

namespace
{
// A project's path as Recent keeps it: absolute, so it opens from any working folder.
wxString absolute(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS);
    return name.GetFullPath();
}
} // namespace

// Each Recent entry says in the status bar which folder it is in.
void QuendalFrame::show_recent_folders()
{
    wxMenu* menu = recent_projects->GetMenus().empty() ? nullptr
                                                       : wxDynamicCast(recent_projects->GetMenus().front(), wxMenu);
    if (!menu)
        return;
    for (size_t i = 0; i < recent_projects->GetCount(); ++i)
        if (wxMenuItem* item = menu->FindItem(static_cast<int>(wxID_FILE1 + i)))
            item->SetHelp(wxFileName(recent_projects->GetHistoryFile(i)).GetPath());
}

bool QuendalFrame::open_project(const wxString& typed_path)
{
    const wxString path = absolute(typed_path);
    project_file f;
    try {
        f = read_project_file(narrow_path(path));
    } catch (const QuendalError& e) {
        show_error(this, "The project could not be opened.", e.what());
        return false;
    }
    std::vector<std::string> notes;
    try {
        notes = state.take_project_file(f, make_progress("Loading the project's terrain..."));
    } catch (const load_cancelled&) {
        notes.push_back("Loading the project's terrain was cancelled; the terrain is empty");
    }
    q_field->ChangeValue(f.q.empty() ? wxString("---") : wxString::FromUTF8(f.q));
    n_field->ChangeValue(f.n.empty() ? wxString("0.03") : wxString::FromUTF8(f.n));
    dmt_loaded_box->SetValue(!state.dmt_points.is_empty());
    n_xs = static_cast<int>(state.xs_points.n_rows / 2);
    show_xs_count();
    project_path = path;
    saved_project_text_ = current_project_text();
    recent_projects->AddFileToHistory(path);
    show_recent_folders();
    log(wxFileName(path).GetFullName() + "\nThe project has been opened\n");
    if (!state.dmt_points.is_empty())
        log(wxFileName(wxString::FromUTF8(state.dmt_path)).GetFullName() + "\nDMT has been imported\n");
    for (const std::string& note : notes)
        log(wxString::FromUTF8(note) + "\n");
    show_project_title();
    return true;
}

bool QuendalFrame::save_project_to(const wxString& typed_path)
{
    const wxString path = absolute(typed_path);
    try {
        save_project_file(state.as_project_file(q_field->GetValue().utf8_string(), n_field->GetValue().utf8_string()),
                          narrow_path(path));
    } catch (const QuendalError& e) {
        show_error(this, "The project could not be saved.", e.what());
        return false;
    }
    project_path = path;
    saved_project_text_ = current_project_text();
    recent_projects->AddFileToHistory(path);
    show_recent_folders();
    show_project_title();
    return true;
}

void QuendalFrame::OnNewProject(wxCommandEvent&)
{
    if (unsaved_project_work() && !may_replace("A new project"))
        return;
    state = project();
    q_field->ChangeValue("---");
    n_field->ChangeValue("0.03");
    dmt_loaded_box->SetValue(false);
    n_xs = 0;
    project_path.clear();
    saved_project_text_ = current_project_text();
    show_project_title();
}

void QuendalFrame::OnOpenProject(wxCommandEvent&)
{
    if (unsaved_project_work() && !may_replace("Opening a project"))
        return;
    wxFileDialog dialog(this, "Open project", wxGetCwd(), wxEmptyString, "Quendal projects (*.quendal)|*.quendal",
                        wxFD_OPEN);
    if (places.show(dialog, file_kind::project) != wxID_OK)
        return;
    open_project(dialog.GetPath());
}

void QuendalFrame::OnRecentProject(wxCommandEvent& event)
{
    const wxString path = recent_projects->GetHistoryFile(static_cast<size_t>(event.GetId() - wxID_FILE1));
    if (unsaved_project_work() && !may_replace("Opening a project"))
        return;
    if (!open_project(path))
    {
        recent_projects->RemoveFileFromHistory(static_cast<size_t>(event.GetId() - wxID_FILE1));
        show_recent_folders();
    }
}

void QuendalFrame::OnSaveProject(wxCommandEvent& event)
{
    if (project_path.empty()) {
        OnSaveProjectAs(event);
        return;
    }
    if (save_project_to(project_path))
        show_message("The project was saved.");
}

void QuendalFrame::OnSaveProjectAs(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Save project", wxGetCwd(), wxEmptyString, "Quendal projects (*.quendal)|*.quendal",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    const std::string path = places.save_path(this, dialog, file_kind::project, places.proposed(".quendal"),
                                              [](int) { return ".quendal"; });
    if (!path.empty() && save_project_to(wxString::FromUTF8(path)))
        show_message("The project was saved.");
}
