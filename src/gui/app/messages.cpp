#include "gui/app/messages.h"

#include <wx/msgdlg.h>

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
