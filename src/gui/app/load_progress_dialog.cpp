#include "gui/app/load_progress_dialog.h"

#include <wx/progdlg.h>
#include <wx/stopwatch.h>

#include <algorithm>

load_progress progress_dialog_for(wxWindow* parent, const wxString& message, long delay_ms)
{
    struct state
    {
        wxStopWatch clock;
        std::unique_ptr<wxProgressDialog> dialog;
    };
    auto s = std::make_shared<state>();
    return [s, parent, message, delay_ms](double fraction) {
        if (!s->dialog) {
            if (s->clock.Time() < delay_ms || fraction >= 1.0)
                return true;
            s->dialog = std::make_unique<wxProgressDialog>(
                "Quendal", message, 100, parent, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        }
        return s->dialog->Update(static_cast<int>(fraction * 100));
    };
}

step_progress steps_dialog_for(wxWindow* parent, const wxString& message, long delay_ms)
{
    struct state
    {
        wxStopWatch clock;
        std::unique_ptr<wxProgressDialog> dialog;
    };
    auto s = std::make_shared<state>();
    return {[s, parent, message, delay_ms](const std::string& step, double fraction) {
                const wxString text = message + ": " + wxString::FromUTF8(step);
                if (!s->dialog) {
                    if (s->clock.Time() < delay_ms)
                        return true;
                    s->dialog = std::make_unique<wxProgressDialog>("Quendal", text, 100, parent,
                                                                   wxPD_CAN_ABORT | wxPD_APP_MODAL);
                }
                return s->dialog->Update(std::min(99, static_cast<int>(fraction * 100)), text);
            },
            {}};
}
