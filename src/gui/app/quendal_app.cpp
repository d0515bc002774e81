#include "gui/app/quendal_app.h"

#include <clocale>
#include <exception>

#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"

bool QuendalApp::OnInit()
{
    if (!wxApp::OnInit()) // parses the start-up options
        return false;
    // Numbers in files and fields always use a decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    wxInitAllImageHandlers();
    frame_ = new QuendalFrame(nullptr, -1);
    frame_->Show();
    SetTopWindow(frame_);
    apply_start_options(*frame_, dmt_, xs_, q_, n_);
    return true;
}

void QuendalApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    parser.AddOption("", "dmt", "load this terrain file, as Load DMT does");
    parser.AddOption("", "xs", "load these cross-section points, as Load XSs does");
    parser.AddOption("", "q", "the flow rate Q in m3/s");
    parser.AddOption("", "n", "Manning's roughness coefficient n");
}

bool QuendalApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    parser.Found("dmt", &dmt_);
    parser.Found("xs", &xs_);
    parser.Found("q", &q_);
    parser.Found("n", &n_);
    return wxApp::OnCmdLineParsed(parser);
}

void apply_start_options(QuendalFrame& frame, const wxString& dmt, const wxString& xs,
                         const wxString& q, const wxString& n)
{
    if (!dmt.empty())
        frame.load_terrain(dmt);
    if (!xs.empty())
        frame.load_cross_sections(xs);
    if (!q.empty())
        frame.TextCtrl4->SetValue(q);
    if (!n.empty())
        frame.TextCtrl5->SetValue(n);
}

// Every command catches what it expects; this keeps the program, and the user's unsaved
// work, alive through anything else.
bool QuendalApp::OnExceptionInMainLoop()
{
    wxString why;
    try {
        throw;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "an unknown error";
    }
    show_error(GetTopWindow(), "The last command stopped on an unexpected error.",
               why + "\n\nQuendal keeps running; save your work.");
    return true;
}

void QuendalApp::OnUnhandledException()
{
    OnExceptionInMainLoop();
}
