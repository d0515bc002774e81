/*
 * Runs the file dialogs so that each kind of file opens in the folder it last used, or else in the
 * project's. save_path goes through show, which sets the folder and remembers the new one after an
 * OK, and then settles the extension and the question about replacing a file. An empty path means
 * the user cancelled.
 */
#include "gui/app/file_places.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "gui/app/messages.h"

wxString file_places::folder_of(file_kind kind) const
{
    const auto at = last_.find(kind);
    // A remembered folder may have been deleted or unmounted since, so it is checked at each use.
    if (at != last_.end() && wxDirExists(at->second))
        return at->second;
    const wxString project = project_path();
    return project.empty() ? wxString() : wxFileName(project).GetPath();
}

wxString file_places::proposed(const wxString& ending) const
{
    const wxString project = project_path();
    // GetName drops folder and extension: river.abc with "_merged.xyz" proposes river_merged.xyz.
    return project.empty() ? wxString() : wxFileName(project).GetName() + ending;
}

int file_places::show(wxFileDialog& dialog, file_kind kind, const wxString& name)
{
    if (const wxString folder = folder_of(kind); !folder.empty())
        dialog.SetDirectory(folder);
    if (!name.empty() && !dialog.HasFlag(wxFD_MULTIPLE))
        dialog.SetFilename(name);
    const int answer = show_file_dialog(dialog);
    if (answer == wxID_OK) {
        wxArrayString paths;
        if (dialog.HasFlag(wxFD_MULTIPLE))
            dialog.GetPaths(paths);
        else
            paths.Add(dialog.GetPath());
        // Files chosen together are remembered by the first one's folder.
        if (!paths.empty())
            last_[kind] = wxFileName(paths[0]).GetPath();
    }
    return answer;
}

std::string file_places::save_path(wxWindow* parent, wxFileDialog& dialog, file_kind kind, const wxString& name,
                                   const std::function<const char*(int filter)>& extension)
{
    wxString propose = name;
    for (;;) {
        if (show(dialog, kind, propose) != wxID_OK)
            return {};
        const wxString chosen = dialog.GetPath();
        // Any extension typed is kept, even one that differs from the filter's: "bed.v2" counts as
        // having one and gets no ending.
        if (wxFileName(chosen).HasExt())
            return narrow_path(chosen);
        const wxString longer = chosen + extension(dialog.GetFilterIndex());
        // The dialog asked about the name as typed, not about the one the save now writes.
        if (!wxFileName::Exists(longer))
            return narrow_path(longer);
        wxMessageDialog ask(parent, wxFileName(longer).GetFullName() + " already exists. Replace it?", "Quendal",
                            wxYES_NO | wxICON_QUESTION | wxCENTRE);
        if (ask.ShowModal() == wxID_YES)
            return narrow_path(longer);
        propose = wxFileName(chosen).GetFullName(); // back to the dialog, with the name as typed
    }
}
