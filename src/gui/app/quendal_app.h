#pragma once
// The application object: start-up options, the main window, and the last net for errors.

#include <wx/app.h>
#include <wx/string.h>

class QuendalFrame;

class QuendalApp : public wxApp
{
public:
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    QuendalFrame* frame() const { return frame_; }

private:
    QuendalFrame* frame_ = nullptr;
    wxString dmt_, xs_, q_, n_;
};

// What the start-up options ask for, applied to a freshly built window.
void apply_start_options(QuendalFrame& frame, const wxString& dmt, const wxString& xs,
                         const wxString& q, const wxString& n);
