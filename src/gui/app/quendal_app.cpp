#include "gui/app/quendal_app.h"

#include <clocale>
#include <cstdio>
#include <exception>

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/project/project_file.h"
#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"
#include "gui/app/start_options.h"

bool QuendalApp::OnInit()
{
    // Quendal reads its own arguments: an option it does not know is reported in the log
    // instead of keeping the window from opening. The base class's OnInit only runs the
    // toolkit's command-line parser (which reads argv whatever argc says), so it is not
    // called; the toolkit's own display options were taken before this by its start-up,
    // and --help was answered in main, before any display is needed.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i].utf8_string());
    // Numbers in files and fields always use a decimal point, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    wxInitAllImageHandlers();
    frame_ = new QuendalFrame(nullptr, -1);
    frame_->echo_log_to_stdout = wxGetEnv("QUENDAL_ECHO_LOG", nullptr);
    frame_->Show();
    SetTopWindow(frame_);
    apply_start_arguments(*frame_, args);
    if (frame_->echo_log_to_stdout) {
        std::puts("Quendal: the main window is shown");
        std::fflush(stdout);
    }
    // For scripted checks of the start-up: close as the window manager's close box would,
    // once everything pending has been handled.
    if (wxGetEnv("QUENDAL_CLOSE_WHEN_SHOWN", nullptr))
        frame_->CallAfter([this] { frame_->Close(); });
    return true;
}

void apply_start_options(QuendalFrame& frame, const wxString& dmt, const wxString& xs,
                         const wxString& q, const wxString& n)
{
    // A project file opens as the project (as File, Open project does); anything else is a terrain.
    if (!dmt.empty() && is_project_path(narrow_path(dmt)))
        frame.open_project(dmt);
    else if (!dmt.empty())
        frame.load_terrain(dmt);
    if (!xs.empty())
        frame.load_cross_sections(xs);
    if (!q.empty())
        frame.q_field->SetValue(q);
    if (!n.empty())
        frame.n_field->SetValue(n);
}

void apply_start_arguments(QuendalFrame& frame, const std::vector<std::string>& args)
{
    const start_options o = parse_start_options(args);
    for (const std::string& problem : o.problems)
        frame.log(wxString::FromUTF8(problem) + "\n");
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
