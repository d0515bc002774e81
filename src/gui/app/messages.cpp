#include "gui/app/messages.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>

#include <wx/filename.h>
#include <wx/msgdlg.h>

int show_file_dialog(wxFileDialog& dialog)
{
    const wxString folder = dialog.GetDirectory();
    if (folder.empty() || !wxDirExists(folder))
        dialog.SetDirectory(wxGetCwd());
    return dialog.ShowModal();
}

void show_message(const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxCENTRE);
}

void show_error(wxWindow* parent, const wxString& what, const wxString& why)
{
    wxMessageDialog dialog(parent, what, "Quendal", wxOK | wxICON_ERROR | wxCENTRE);
    dialog.SetExtendedMessage(why);
    dialog.ShowModal();
}

std::string narrow_path(const wxString& path)
{
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

int ask_save_discard_cancel(wxWindow* parent, const wxString& text)
{
    wxMessageDialog question(parent, text, "Quendal", wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE);
    question.SetYesNoCancelLabels("&Save", "&Discard", "&Cancel");
    return question.ShowModal();
}
