#pragma once
// Progress for a long load: a dialog that appears only once the load has taken longer than
// about half a second, and whose Cancel stops it.

#include <memory>

#include <wx/string.h>
#include <wx/window.h>

#include "core/io/whitespace_loader.h"
#include "core/progress.h"

// A progress callback for load_matrix that shows `message` in a cancellable dialog over
// `parent` when the load is slow. The dialog goes when the callback is destroyed.
load_progress progress_dialog_for(wxWindow* parent, const wxString& message, long delay_ms = 500);

// The same for a job of several steps: the dialog names the step under way after `message`
// ("Making the DEM: gaps") and its bar shows how far that step is.
step_progress steps_dialog_for(wxWindow* parent, const wxString& message, long delay_ms = 500);
