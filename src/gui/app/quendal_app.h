#pragma once
// The application object: start-up options, the main window, and the last net for errors.

#include <wx/app.h>
#include <wx/string.h>

#include <string>
#include <vector>

class QuendalFrame;

class QuendalApp : public wxApp
{
public:
    bool OnInit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    QuendalFrame* frame() const { return frame_; }

private:
    QuendalFrame* frame_ = nullptr;
};

// What the start-up options ask for, applied to a freshly built window.
void apply_start_options(QuendalFrame& frame, const wxString& dmt, const wxString& xs,
                         const wxString& q, const wxString& n);

// The same from the arguments after the program's name; what cannot be used goes to the log.
void apply_start_arguments(QuendalFrame& frame, const std::vector<std::string>& args);
