#pragma once
// Helpers for driving windows in tests: commands sent as the toolkit's events, and modal
// dialogs answered with wxTEST_DIALOG expectations.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/testing.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <wx/textctrl.h>

#include "gui/app/quendal_frame.h"
#include "support/temp_folder.h"

// Changes the project's settings as a command does (one step of the undo history).
inline void change_settings(QuendalFrame* frame, const std::function<void(project_settings&)>& change)
{
    project_settings value = frame->state.settings();
    change(value);
    frame->state.change_settings(value);
}

inline void click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    wxYield();
}

inline void choose_menu(wxWindow* window, long id)
{
    wxCommandEvent event(wxEVT_MENU, static_cast<int>(id));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
    wxYield();
}

// Types into a field as a user would: the field's change handlers run.
inline void type_into(wxTextCtrl* field, const wxString& text)
{
    field->SetValue(text);
    wxYield();
}

// A message box or error dialog whose text is `text`; for an error dialog, the reason
// below it contains `reason`.
class ExpectMessage : public wxExpectModal<wxMessageDialog>
{
public:
    explicit ExpectMessage(const wxString& text, const wxString& reason = wxString())
        : wxExpectModal<wxMessageDialog>(wxID_OK), text_(text), reason_(reason)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text_.utf8_string());
        if (!reason_.empty()) {
            EXPECT_NE(dialog->GetExtendedMessage().find(reason_), wxString::npos)
                << dialog->GetExtendedMessage().utf8_string();
        }
        return wxID_OK;
    }

private:
    wxString text_;
    wxString reason_;
};

// A file dialog answered with `path`. GTK's file chooser takes a path only for a file that
// exists and that it has seen in its folder, and hands it back from GetPath() only after
// the events of setting it have run.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile>
{
public:
    explicit ExpectFile(const wxString& path, int id = wxID_OK) : path_(path), id_(id) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        if (id_ == wxID_OK) {
            // A file made since the chooser last read its folder is selectable only once
            // the chooser has noticed it: keep asking until it has (the first chooser of a
            // process, on a busy machine, takes seconds). Setting it again restarts the
            // chooser's reading of the folder: only now and then.
            for (int i = 0; i < 2000 && chosen(dialog) != path_; ++i) {
                if (i % 40 == 0)
                    dialog->SetPath(path_);
                wxYield();
                if (chosen(dialog) != path_)
                    wxMilliSleep(5);
            }
            EXPECT_EQ(chosen(dialog).utf8_string(), path_.utf8_string());
        }
        return id_;
    }

private:
    // What the dialog hands back: its one path, or (a dialog that takes several) its paths
    // one a line.
    static wxString chosen(wxFileDialog* dialog)
    {
        if (!dialog->HasFlag(wxFD_MULTIPLE))
            return dialog->GetPath();
        wxArrayString paths;
        dialog->GetPaths(paths);
        return wxJoin(paths, '\n', '\0');
    }

    wxString path_;
    int id_;
};

inline ExpectFile CancelFile() { return ExpectFile(wxString(), wxID_CANCEL); }

// The texts of the labels in a window, one after the other.
inline wxString labels_in(wxWindow* window)
{
    wxString text;
    for (wxWindow* child : window->GetChildren())
        text += (wxDynamicCast(child, wxStaticText) ? child->GetLabel() + "\n" : wxString()) + labels_in(child);
    return text;
}

// A text entry dialog whose message contains `message`, answered with `answer` (its
// proposed text must be `proposed` when one is given).
class ExpectText : public wxExpectModalBase<wxTextEntryDialog, ExpectText>
{
public:
    ExpectText(const wxString& message, const wxString& answer, int id = wxID_OK,
               const wxString& proposed = "\x01")
        : message_(message), answer_(answer), proposed_(proposed), id_(id)
    {
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        const wxString shown = labels_in(dialog);
        EXPECT_NE(shown.find(message_), wxString::npos) << shown.utf8_string();
        if (proposed_ != "\x01") {
            EXPECT_EQ(dialog->GetValue().utf8_string(), proposed_.utf8_string());
        }
        dialog->SetValue(answer_);
        return id_;
    }

private:
    wxString message_, answer_, proposed_;
    int id_;
};

// A choice among a list whose message contains `message`, answered with the entry `answer`;
// with `proposed`, the entry selected when it opens must be that one.
class ExpectChoice : public wxExpectModalBase<wxSingleChoiceDialog, ExpectChoice>
{
public:
    ExpectChoice(const wxString& message, const wxString& answer, int id = wxID_OK, const wxString& proposed = {})
        : message_(message), answer_(answer), proposed_(proposed), id_(id)
    {
    }

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        const wxString shown = labels_in(dialog);
        EXPECT_NE(shown.find(message_), wxString::npos) << shown.utf8_string();
        wxListBox* list = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* box = wxDynamicCast(child, wxListBox))
                list = box;
        if (!proposed_.empty()) {
            EXPECT_EQ(list ? list->GetStringSelection() : wxString(), proposed_);
        }
        const int at = list ? list->FindString(answer_) : wxNOT_FOUND;
        EXPECT_NE(at, wxNOT_FOUND) << answer_.utf8_string() << " is not offered";
        if (at != wxNOT_FOUND)
            dialog->SetSelection(at);
        return at == wxNOT_FOUND ? wxID_CANCEL : id_;
    }

private:
    wxString message_, answer_, proposed_;
    int id_;
};

// One of our own dialogs: `act` works it while it is "shown" (clicks, typing).
template <class Dialog>
class ExpectDialog : public wxExpectModalBase<Dialog, ExpectDialog<Dialog>>
{
public:
    explicit ExpectDialog(std::function<void(Dialog&)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(Dialog* dialog) const override
    {
        act_(*dialog);
        return wxID_CANCEL; // both dialogs end through their close request
    }

private:
    std::function<void(Dialog&)> act_;
};

// The test's own folder, with paths as the window's file dialogs give them.
class WxTempFolder
{
public:
    wxString write(const std::string& name, const std::string& content) const
    {
        return wxString::FromUTF8(folder_.write(name, content));
    }
    std::string read(const std::string& name) const { return folder_.read(name); }
    wxString path(const std::string& name) const { return wxString::FromUTF8(folder_.path(name)); }

private:
    // A chooser given a folder here may still be reading it, on a busy machine, after its
    // window is gone; a folder removed under it ends in the toolkit's own error box, which
    // nothing answers.
    TempFolder folder_{TempFolder::at_end_of_tests};
};

// A test with the real main window, shown, destroyed after the test.
class WithMainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new QuendalFrame(nullptr);
        frame->Show();
        wxYield();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        wxYield();
    }
    std::string log() const { return frame->log_field->GetValue().utf8_string(); }

    QuendalFrame* frame = nullptr;
    WxTempFolder files;
};

inline const char* two_cross_sections = "0 10 101\n2 -10 100.5\n100 10 100.6\n103 -10 100.2\n";
