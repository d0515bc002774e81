#pragma once
// Dialogs laid out by sizers open at their natural size, but never larger than the screen
// they open on (a laptop, or a desktop scale of 2), and can be resized down to what the
// layout needs.

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Room kept for the window manager's title bar and frame around the client area.
inline const wxSize window_frame_room(16, 48);

// The client size a layout of `best` and `least` gets in `work_area`: the best where it
// fits, cut to the area (less the frame's room) where not, never below `least`.
wxSize fitted_client_size(wxSize best, wxSize least, wxSize work_area);

// Sizes `window` for `work_area` (by default the work area of the display it or its parent
// is on) from the client size it would like, `best`, and its sizer's minimum, and keeps it
// inside that area.
void fit_to_screen(wxTopLevelWindow* window, wxSize best, wxRect work_area = wxRect());

class wxDialog;

// Ends a dialog, shown modal or not. The dialogs' Close buttons are also their Escape and
// window-manager close, so they cannot end through Close(): that would only click them again.
void end_dialog(wxDialog* dialog, int code);

// Escape presses the dialog's escape button (its Close or Cancel), whichever control has
// the focus.
void close_on_escape(wxDialog* dialog, long escape_button);
