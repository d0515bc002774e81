#pragma once
// Where the file dialogs open and what name they propose: each kind of file in the folder it
// was last chosen in, else the open project's folder; a save proposes the project's name.

#include <functional>
#include <map>
#include <string>

#include <wx/string.h>

class wxFileDialog;
class wxWindow;

enum class file_kind
{
    terrain,
    cross_sections, // and the lines that go with them (a thalweg)
    site,           // and the merged points
    dem,            // and the results for GIS
    project,
    csv,
};

class file_places
{
public:
    // The open project's file, "" without one: its folder is where every kind starts, and
    // its name is the one proposed.
    std::function<wxString()> project_path = [] { return wxString(); };

    // Shows `dialog` in the folder of the kind (the last one chosen, else the project's, else
    // the dialog's own or the working folder); `name`, when given, is proposed. The folder of
    // what the user chose is remembered for the kind.
    int show(wxFileDialog& dialog, file_kind kind, const wxString& name = {});

    // The project's name with `ending` ("_site.txt", ".tif"); "" without a project.
    wxString proposed(const wxString& ending) const;

    // Shows a save dialog until it gives a path to write: `extension(filter)` (".txt") is
    // added to a name without one, and when a file of that longer name exists the user is
    // asked; No shows the dialog again. "" when the dialog is cancelled.
    std::string save_path(wxWindow* parent, wxFileDialog& dialog, file_kind kind, const wxString& name,
                          const std::function<const char*(int filter)>& extension);

    // The folder a dialog of `kind` opens in ("" for the dialog's own).
    wxString folder_of(file_kind kind) const;

private:
    std::map<file_kind, wxString> last_;
};
