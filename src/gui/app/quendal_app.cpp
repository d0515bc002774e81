#include "gui/app/quendal_app.h"

#include <clocale>
#include <cstdio>
#include <exception>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"
#include "gui/app/start_options.h"

bool QuendalApp::OnInit()
{
    // Quendal reads its own arguments: an option it does not know is reported in the log
    // instead of keeping the window from opening, so the toolkit's parser sees none.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i].utf8_string());
    if (parse_start_options(args).help) {
        std::fputs(start_usage(), stdout);
        return false;
    }
    argc = 1;
    if (!wxApp::OnInit())
        return false;
    // Numbers in files and fields always use a decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    wxInitAllImageHandlers();
    frame_ = new QuendalFrame(nullptr, -1);
    frame_->Show();
    SetTopWindow(frame_);
    apply_start_arguments(*frame_, args);
    return true;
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

void apply_start_arguments(QuendalFrame& frame, const std::vector<std::string>& args)
{
    const start_options o = parse_start_options(args);
    for (const std::string& problem : o.problems)
        frame.TextCtrl1->AppendText(wxString::FromUTF8(problem) + "\n");
    apply_start_options(frame, wxString::FromUTF8(o.dmt), wxString::FromUTF8(o.xs), wxString::FromUTF8(o.q),
                        wxString::FromUTF8(o.n));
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
