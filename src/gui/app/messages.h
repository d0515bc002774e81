#pragma once
// The two ways Quendal speaks to the user outside the log.

#include <wx/string.h>
#include <wx/window.h>

// A message box with the caption "Message", OK and centred, no parent: the refusals and
// outcomes of the commands ("Define XS!!", "The site was saved.").
void show_message(const wxString& text);

class wxFileDialog;
// Shows a file dialog in a folder that exists (its own, else the working folder): GTK's
// chooser sent to a folder that is gone stops on an error box of its own, which nothing
// answers in a script and which hides the dialog's purpose from a user.
int show_file_dialog(wxFileDialog& dialog);

// An error dialog: what could not be done, and below it why (a QuendalError's message).
void show_error(wxWindow* parent, const wxString& what, const wxString& why);

// The narrow form of a path chosen in a file dialog, as the file functions take it.
std::string narrow_path(const wxString& path);

// Asks whether to save unsaved work first: wxID_YES (Save), wxID_NO (Discard) or wxID_CANCEL.
int ask_save_discard_cancel(wxWindow* parent, const wxString& question);
