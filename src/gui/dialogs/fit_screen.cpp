/*
 * Fits top-level windows to their display and gives dialogs a common way to end. fit_to_screen
 * takes the minimum from the window's sizer, so the layout must be in place first; without a sizer
 * the window is left as it is.
 */
#include "gui/dialogs/fit_screen.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

// The outer max lets the minimum win: a 1366 by 768 area leaves room for 1350 by 720, so a best
// width of 1500 becomes 1350, but a least width of 1400 stays 1400.
wxSize fitted_client_size(wxSize best, wxSize least, wxSize work_area)
{
    const wxSize room = work_area - window_frame_room;
    return wxSize(std::max(least.x, std::min(best.x, room.x)), std::max(least.y, std::min(best.y, room.y)));
}

void fit_to_screen(wxTopLevelWindow* window, wxSize best, wxRect work_area)
{
    if (work_area.IsEmpty()) {
        const wxWindow* on = window->GetParent() ? window->GetParent() : window;
        const int display = wxDisplay::GetFromWindow(on);
        work_area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    }
    wxSizer* sizer = window->GetSizer();
    if (!sizer)
        return;
    const wxSize least = sizer->GetMinSize();
    window->SetMinClientSize(least);
    window->SetClientSize(fitted_client_size(best, least, work_area.GetSize()));
    window->Layout();
    const wxSize size = window->GetSize();
    // The inner max keeps clamp's upper bound from falling below its lower one, so an oversized
    // window starts at the area's left or top edge.
    window->Move(std::clamp(work_area.x + (work_area.width - size.x) / 2, work_area.x,
                            std::max(work_area.x, work_area.GetRight() - size.x)),
                 std::clamp(work_area.y + (work_area.height - size.y) / 2, work_area.y,
                            std::max(work_area.y, work_area.GetBottom() - size.y)));
}

void end_dialog(wxDialog* dialog, int code)
{
    if (dialog->IsModal())
        dialog->EndModal(code);
    else
        dialog->Hide();
}

void close_on_escape(wxDialog* dialog, long escape_button)
{
    dialog->SetEscapeId(static_cast<int>(escape_button));
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, escape_button](wxKeyEvent& event) {
        wxWindow* button = dialog->FindWindow(escape_button);
        // Skip hands on other keys, and Escape too while the button is disabled.
        if (event.GetKeyCode() != WXK_ESCAPE || event.HasModifiers() || !button || !button->IsEnabled()) {
            event.Skip();
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(escape_button));
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    });
}
