// The main window's commands. A command that is refused or fails says so and leaves the
// project as it was; only a command that succeeds changes the project state.

#include <sys/stat.h>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "field_numbers.h"
#include "graf.h"
#include "section_plots.h"
#include "load_progress_dialog.h"
#include "messages.h"
#include "profil.h"
#include "project_files.h"
#include "raster_terrain.h"
#include "quendal_frame.h"
#include "run.h"
#include "sett_dlg.h"
#include "site_tarvel.h"

namespace
{
// Refuses a file's points when there are none or they lack x, y and z.
arma::mat require_points(arma::mat points, const std::string& path, const char* what)
{
    // Emptiness is tested before width, because a matrix without rows can also have no columns,
    // and the column message would then hide the real cause.
    if (points.n_rows == 0)
        throw QuendalError("\"" + path + "\" holds no " + what +
                           " (reading stops at the first empty line).");
    // Three columns are a minimum, not an exact width: a file with two is refused, while one with
    // five passes and keeps its extra columns.
    if (points.n_cols < 3)
        throw QuendalError("The " + std::string(what) + " in \"" + path + "\" have " +
                           std::to_string(points.n_cols) + " columns; x, y and z are needed.");
    return points;
}

// A terrain may be a file of points or a raster.
arma::mat load_terrain(const std::string& path, const load_progress& progress)
{
    return require_points(load_terrain_file(path, progress), path, "terrain points");
}

arma::mat load_cross_section_points(const std::string& path)
{
    return require_points(load_matrix(path), path, "cross-section points");
}

// What tells whether a file changed since it was read: its size and modification time.
std::string file_stamp(const std::string& path)
{
    struct stat info{};
    // A file that cannot be examined gets an empty stamp. OnShowDmt treats an empty stamp as a
    // change, so it tries to read the file and the user sees the load error.
    if (::stat(path.c_str(), &info) != 0)
        return std::string();
    // Nanoseconds are appended without padding: 2048 bytes modified 5 ns after second 1700000000
    // give "2048/1700000000.5". That is enough here, because OnShowDmt only tests stamps for
    // equality.
    return std::to_string(info.st_size) + "/" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

// "%f" prints six decimals, so the depth step 0.01 is logged as 0.010000.
wxString format_double(double value) { return wxString::Format("%f", value); }
wxString format_int(int value) { return wxString::Format("%i", value); }
} // namespace

// Reports its own cancellation or error and returns false, so a caller has nothing left to tell
// the user. The path, the stamp and the check box are updated only after the points have arrived,
// which keeps them describing the same terrain.
bool QuendalFrame::load_terrain(const wxString& path)
{
    const std::string narrow = narrow_path(path);
    try {
        // The leading :: picks the free function above; without it the name would find this
        // member. If the load throws, the assignment never happens and dmt_points keeps its old
        // contents.
        dmt_points = ::load_terrain(narrow, make_progress("Loading the terrain..."));
    } catch (const load_cancelled&) {
        log("Loading " + wxFileName(path).GetFullName() + " was cancelled; the terrain is as it was\n");
        return false;
    } catch (const QuendalError& e) {
        show_error(this, "The terrain could not be loaded.", e.what());
        return false;
    }
    dmt_path = narrow;
    dmt_stamp = file_stamp(narrow);
    log(wxFileName(path).GetFullName());
    log("\nDMT has been imported\n");
    // OnShowDmt and OnDefineXs look at this box to decide whether a terrain is loaded.
    CheckBox1->SetValue(true);
    return true;
}

// Works like load_terrain but without progress, cancelling or a stamp: cross-section points are
// not read again when their file changes later.
bool QuendalFrame::load_cross_sections(const wxString& path)
{
    const std::string narrow = narrow_path(path);
    try {
        xs_points = load_cross_section_points(narrow);
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section points could not be loaded.", e.what());
        return false;
    }
    xs_path = narrow;
    log(wxFileName(path).GetFullName());
    log("\nXS points has been imported\n");
    return true;
}

void QuendalFrame::OnLoadDmt(wxCommandEvent&)
{
    if (FileDialog1->ShowModal() != wxID_OK)
        return; // cancelled: nothing changes
    // The result can be ignored, since load_terrain has already logged or shown what happened.
    load_terrain(FileDialog1->GetPath());
}

void QuendalFrame::OnLoadXs(wxCommandEvent&)
{
    if (FileDialog1->ShowModal() != wxID_OK)
        return;
    load_cross_sections(FileDialog1->GetPath());
}

void QuendalFrame::OnSaveSite(wxCommandEvent&)
{
    if (FileDialog2->ShowModal() != wxID_OK)
        return;
    const std::string path = narrow_path(FileDialog2->GetPath());
    // The file's extension decides the form; without a known one, the chosen filter does.
    const std::string ext = lower_extension(path);
    site_format format = site_format_for(path);
    // For a name such as "site.dat" the filter decides, so filter index 1 saves it as xyz. An
    // index outside 0 to 2 falls back to the arma form.
    if (ext != "txt" && ext != "xyz" && ext != "csv") {
        // The order must match the order of the filters in FileDialog2, because the filter index
        // picks the entry directly.
        const site_format by_filter[] = {site_format::arma, site_format::xyz, site_format::csv};
        const int index = FileDialog2->GetFilterIndex();
        format = index >= 0 && index < 3 ? by_filter[index] : site_format::arma;
    }
    try {
        save_site(site_points, path, format);
    } catch (const QuendalError& e) {
        show_error(this, "The site could not be saved.", e.what());
        return;
    }
    show_message("The site was saved.");
}

void QuendalFrame::OnSaveXs(wxCommandEvent&)
{
    // Checked before the dialog opens, so the user does not choose a name for points that do not
    // exist.
    if (xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    if (FileDialog3->ShowModal() != wxID_OK)
        return;
    try {
        save_text_matrix(xs_points, narrow_path(FileDialog3->GetPath()));
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section points could not be saved.", e.what());
        return;
    }
    show_message("The cross-section points were saved.");
}

void QuendalFrame::OnShowDmt(wxCommandEvent&)
{
    if (!CheckBox1->GetValue()) {
        show_message("Load DMT!!");
        return;
    }
    // The terrain is read again when its file has changed since, so the changes show; an
    // unchanged file is not read twice (a second copy of a big terrain for nothing).
    const std::string stamp = file_stamp(dmt_path);
    // The stamp was taken before the read below. If the file changes during that read, the stored
    // stamp is already out of date and the next Show DMT reads the file once more. An empty stamp
    // needs its own test, since two empty stamps would compare equal.
    if (stamp != dmt_stamp || stamp.empty()) {
        try {
            dmt_points = ::load_terrain(dmt_path, make_progress("Reading the terrain again..."));
            dmt_stamp = stamp;
        } catch (const load_cancelled&) {
            log("Reading the terrain again was cancelled; the terrain is as it was\n");
            return;
        } catch (const QuendalError& e) {
            show_error(this, "The terrain could not be read again; the project keeps the terrain it had.",
                       e.what());
            return;
        }
    }
    try {
        GRAF().show_terrain(dmt_points, site_points);
    } catch (const QuendalError& e) {
        show_message(e.what());
    }
}

// Works in two stages: the user first picks points on the terrain, then each stage's result is
// turned into the points the project keeps. xs_points is replaced only when both have succeeded.
void QuendalFrame::OnDefineXs(wxCommandEvent&)
{
    if (!CheckBox1->GetValue()) {
        show_message("Load DMT!!");
        return;
    }
    n_xs = leading_int(TextCtrl2->GetValue().utf8_string());
    const double radius = leading_double(TextCtrl3->GetValue().utf8_string());
    if (n_xs < 1) {
        show_message(wxString::Format("The number of cross-sections must be at least 1; it reads %i.", n_xs));
        return;
    }
    // The check box alone does not prove that there are usable points, so the matrix is tested as
    // well before x, y and z are read from it.
    if (dmt_points.n_rows == 0 || dmt_points.n_cols < 3) {
        show_message("The terrain holds no points; load a terrain first.");
        return;
    }

    // An empty optional means the user cancelled, which is only logged; a QuendalError means a
    // refusal, which is shown.
    std::optional<arma::mat> clicked;
    try {
        clicked = GRAF().define_cross_sections(dmt_points, n_xs);
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
    if (!clicked) {
        log("The definition of cross-sections was cancelled\n");
        return;
    }
    try {
        // Constructing the site is inside the try block too, so an error from it is reported in
        // the same way as one from the search for the lowest points.
        const site_tarvel site(*clicked, *clicked);
        xs_points = site.lowest_terrain_points(*clicked, dmt_points, radius);
    } catch (const QuendalError& e) {
        show_message(e.what()); // the defined points stay as they were
        return;
    }
    log("XS definition points have been entered\n");
}

void QuendalFrame::OnShowUsedParameters(wxCommandEvent&)
{
    // These are the current settings, which may differ from those of the last RUN if Settings was
    // used since. The number of points in a cross-section can also have been set by RUN itself.
    // params must hold at least four columns in its first row.
    const std::pair<const char*, wxString> lines[] = {
        {"intercept:...", format_double(params(0, 0))},
        {"a:...", format_double(params(0, 1))},
        {"b:...", format_double(params(0, 2))},
        {"ST:...", format_double(params(0, 3))},
        {"Site type:...", format_int(site_type)},
        {"Depth iteration step:...", format_double(depth_step)},
        {"Number of points in XS:...", format_int(n_points_in_xs)},
        {"Number of points between XS:...", format_int(n_points_between_xs)},
    };
    for (const auto& [label, value] : lines) {
        log(label);
        log(value);
        log("\n");
    }
}

// Shows the message itself, so a caller only has to return on false. Points read from a file have
// passed the same test in require_points; points from OnDefineXs have not.
bool QuendalFrame::cross_sections_have_xyz()
{
    if (xs_points.n_cols >= 3)
        return true;
    show_message(wxString::Format("The cross-section points have %i columns; x, y and z are needed.",
                                  static_cast<int>(xs_points.n_cols)));
    return false;
}

void QuendalFrame::OnShowDefinedPoints(wxCommandEvent&)
{
    // Tested before the column check, so that an empty matrix gives the request to define points
    // and not a message about columns.
    if (xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    if (!cross_sections_have_xyz())
        return;
    log("Definex points:...\n");
    for (arma::uword i = 0; i < xs_points.n_rows; ++i) {
        log(format_double(xs_points(i, 0)));
        log(" ");
        log(format_double(xs_points(i, 1)));
        log(" ");
        log(format_double(xs_points(i, 2)));
        log("\n");
    }
}

// Runs in three steps: check the inputs, compute into a local result, then move that result into
// the project. Nothing in the project is written before the last step, so an error in either of
// the first two leaves the previous RUN intact.
void QuendalFrame::OnRun(wxCommandEvent&)
{
    const double Q = leading_double(TextCtrl4->GetValue().utf8_string());
    const double n = leading_double(TextCtrl5->GetValue().utf8_string());
    run_settings settings;
    settings.params = params;
    settings.site_type = site_type;
    settings.n_points_in_xs = n_points_in_xs;
    settings.n_points_between_xs = n_points_between_xs;
    settings.depth_step = depth_step;

    try {
        check_run_inputs(xs_points, Q, n, settings);
    } catch (const QuendalError& e) {
        show_message(e.what()); // a refusal changes nothing
        return;
    }

    run_result result;
    try {
        // The busy cursor lasts until the end of the try block. It is also gone before the handler
        // opens its error message, because the exception destroys it first.
        wxBusyCursor busy;
        result = run_model(xs_points, Q, n, settings);
    } catch (const QuendalError& e) {
        show_error(this, "The site could not be built; the project is unchanged.", e.what());
        return;
    }

    // From here on the members are replaced together, so the site, the table and the profiles come
    // from one RUN. Moving avoids copying large matrices.
    site_points = std::move(result.site_points);
    xs_table = std::move(result.xs_table);
    shape_terms = std::move(result.shape_terms);
    xs_profiles = std::move(result.xs_profiles);
    xs_resampled = std::move(result.xs_resampled);
    // The count used by the model becomes the project's setting, so the next RUN and the Settings
    // dialog start from it.
    n_points_in_xs = result.n_points_in_xs;
    // Site type and flow rate are remembered apart from the editable values, because
    // OnShowXsProfiles must describe this RUN even after the user changes the settings or the Q
    // field.
    run_site_type = settings.site_type;
    run_q = Q;
    log(result.log);
    if (result.warnings.empty())
        show_message("The calculation was successfully performed");
    else
        show_message(wxString::Format("The calculation was performed with %zu warnings: see the log.",
                                      result.warnings.size()));
}

void QuendalFrame::OnSettings(wxCommandEvent&)
{
    sett_dlg dialog(this, wxID_ANY);
    // The dialog works on its own values and the project copies them back only after acceptance.
    dialog.show_values(params, site_type, n_points_in_xs, n_points_between_xs, depth_step);
    dialog.ShowModal();
    if (!dialog.accepted)
        return; // Cancel and the close box keep the project's settings

    log("I'm going to settings\n");
    params = dialog.params;
    depth_step = dialog.depth_step;
    site_type = dialog.site_type;
    n_points_in_xs = dialog.n_points_in_xs;
    n_points_between_xs = dialog.n_points_between_xs;

    // The message compares with this reference row, not with the start values.
    const double reference[4] = {0.09199, 0.74212, 0.28462, 1.3};
    // The comparison is exact and stops at the first difference: 0.092 in place of 0.09199 already
    // counts as changed. The depth step, site type and point counts play no part in it.
    bool unchanged = true;
    for (int k = 0; k < 4 && unchanged; ++k)
        unchanged = params(0, k) == reference[k];
    log(unchanged ? "Parameters has been not changed\n" : "Parameters has been changed\n");
}

void QuendalFrame::OnCompareXs(wxCommandEvent&)
{
    // The dialog gets only its parent window, and no values are copied back from it here.
    comparison_dialog dialog(this, wxID_ANY);
    dialog.ShowModal();
}

void QuendalFrame::OnShowXsProfiles(wxCommandEvent&)
{
    // run_site_type stays at -1 until a RUN succeeds, so this also keeps the choice below from
    // being made without results.
    if (run_site_type < 0 || xs_table.n_rows == 0) {
        show_message("Press RUN first!!");
        return;
    }
    // Site type 1 keeps the bed in the modelled profiles; types 2 and 3 in the resampled ones.
    show_section_profiles(xs_table, run_site_type == 0 ? xs_profiles : xs_resampled, dmt_points, run_q);
}

void QuendalFrame::OnAbout(wxCommandEvent&)
{
    wxMessageBox("Quendal is a software tool for creating a river channel bathymetry model. "
                 "It was developed within a research project on modelling river channel "
                 "bathymetry from terrain models. For more information or technical problems, "
                 "see the README, which says whom to contact.",
                 "Welcome to Quendal model", wxOK | wxCENTRE);
}

void QuendalFrame::OnQuit(wxCommandEvent&)
{
    // Close sends the window's close event instead of ending the program directly, so quitting
    // from the menu takes the same path as the close box.
    Close();
}
