// The main window's commands. A command that is refused or fails says so and leaves the
// project as it was; only a command that succeeds changes the project state.

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/dem/dem_raster.h"
#include "core/io/field_numbers.h"
#include "core/io/las_reader.h"
#include "core/io/point_table.h"
#include "core/io/point_files.h"
#include "core/io/vector_sections.h"
#include "core/model/run.h"
#include "core/model/site_tarvel.h"
#include "gui/app/load_progress_dialog.h"
#include "gui/app/messages.h"
#include "gui/dialogs/results_dlg.h"
#include "gui/app/quendal_frame.h"
#include "gui/dialogs/profil.h"
#include "gui/dialogs/sett_dlg.h"
#include "gui/plot/graf.h"
#include "gui/plot/section_plots.h"

namespace
{
std::string text_of(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

// Q or n as typed: 0 when the field is empty or shows "---", so that RUN says
// "Q or n is not available!!".
double flow_input(const wxTextCtrl* field, const std::string& name)
{
    return is_unset(text_of(field)) ? 0.0 : read_number(name, text_of(field), rules::flow_input);
}

wxString format_double(double value) { return wxString::Format("%f", value); }
wxString format_int(int value) { return wxString::Format("%i", value); }
} // namespace

bool QuendalFrame::load_terrain(const wxString& path)
{
    return load_terrain_files({narrow_path(path)});
}

namespace
{
// How the log names a terrain: its file, and how many more a terrain of several has.
wxString terrain_name(const std::vector<std::string>& paths)
{
    return wxFileName(wxString::FromUTF8(paths.front())).GetFullName() +
           (paths.size() > 1 ? wxString::Format(" and %zu more files", paths.size() - 1) : wxString());
}
} // namespace

bool QuendalFrame::load_terrain_files(const std::vector<std::string>& paths)
{
    const wxString name = terrain_name(paths);
    try {
        state.load_terrain_files(paths, make_progress("Loading the terrain..."));
    } catch (const load_cancelled&) {
        log("Loading " + name + " was cancelled; the terrain is as it was\n");
        return false;
    } catch (const QuendalError& e) {
        show_error(this, "The terrain could not be loaded.", e.what());
        return false;
    }
    log_terrain_loaded(paths);
    return true;
}

void QuendalFrame::log_terrain_loaded(const std::vector<std::string>& paths)
{
    log(terrain_name(paths));
    log("\nDMT has been imported\n");
    if (!state.dmt_note.empty())
        log(wxString::FromUTF8(state.dmt_note) + "\n");
    if (const arma::uword unknown = state.terrain_points_without_elevation())
        log(wxString::Format("%llu terrain points have an elevation that is not a number; the plot "
                             "and the search leave them out\n",
                             static_cast<unsigned long long>(unknown)));
    dmt_loaded_box->SetValue(true);
}

bool QuendalFrame::load_cross_sections(const wxString& path)
{
    const std::string narrow = narrow_path(path);
    edit_snapshot before = state.snapshot();
    try {
        if (is_vector_file(narrow)) {
            std::vector<std::string> read;
            if (!load_cross_section_lines(narrow, read))
                return false;
            for (const std::string& line : read)
                log(wxString::FromUTF8(line + "\n"));
        } else {
            state.load_cross_sections(narrow);
        }
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section points could not be loaded.", e.what());
        return false;
    }
    state.remember_for_undo(std::move(before), "Load XSs");
    show_xs_count();
    log(wxFileName(path).GetFullName());
    log("\nXS points has been imported\n");
    if (state.xs_points.n_rows % 2 != 0)
        log(wxString::Format("There are %llu cross-section points, an odd number: the last point has "
                             "no partner, and RUN uses the points in pairs\n",
                             static_cast<unsigned long long>(state.xs_points.n_rows)));
    return true;
}

void QuendalFrame::OnLoadDmt(wxCommandEvent&)
{
    // A DEM and merged points are made of the terrain and the site: an unsaved site gets a
    // question before its terrain is replaced.
    // Once that terrain was replaced (the question answered before), there is none to lose.
    if (state.site_unsaved() && !state.site_points.is_empty() && !state.dmt_points.is_empty() &&
        state.run_terrain == state.terrain_identity()) {
        const int answer = ask_save_discard_cancel(
            this, "Loading a terrain replaces the one the unsaved site was built on. Save the site first?");
        if (answer == wxID_CANCEL || (answer == wxID_YES && !save_site_asking_where()))
            return;
    }
    if (places.show(*load_dmt_dialog, file_kind::terrain) != wxID_OK)
        return; // cancelled: nothing changes
    wxArrayString chosen;
    load_dmt_dialog->GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& p : chosen)
        paths.push_back(narrow_path(p));
    if (!paths.empty())
        load_terrain_files(paths);
}

void QuendalFrame::OnLoadXs(wxCommandEvent&)
{
    // Clicked cross-sections that were never saved are not replaced without a question.
    if (state.cross_sections_unsaved() && !state.xs_points.is_empty()) {
        const wxString which =
            state.xs_lines_path.empty()
                ? wxString("the ones defined by clicking")
                : "the ones read from " + wxFileName(wxString::FromUTF8(state.xs_lines_path)).GetFullName() +
                      " (in the order and with the banks chosen then)";
        const int answer =
            ask_save_discard_cancel(this, "Loading cross-sections replaces " + which + ", which have not been saved. Save them first?");
        if (answer == wxID_CANCEL || (answer == wxID_YES && !save_cross_sections_asking_where()))
            return;
    }
    if (places.show(*load_xs_dialog, file_kind::cross_sections) != wxID_OK)
        return;
    load_cross_sections(load_xs_dialog->GetPath());
}

void QuendalFrame::OnSaveSite(wxCommandEvent&)
{
    if (state.site_points.is_empty()) {
        show_message("There is no site to save yet: press RUN first.");
        return;
    }
    if (save_site_asking_where())
        show_message("The site was saved.");
}

bool QuendalFrame::save_site_asking_where()
{
    // The file's extension decides the form; without a known one, the chosen filter does,
    // and a name without any extension gets the filter's.
    const site_format by_filter[] = {site_format::arma, site_format::xyz, site_format::csv};
    const auto extension = [](int filter) {
        const char* extensions[] = {".txt", ".xyz", ".csv"};
        return extensions[std::clamp(filter, 0, 2)];
    };
    const std::string path =
        places.save_path(this, *save_site_dialog, file_kind::site,
                         places.proposed(wxString("_site") + extension(save_site_dialog->GetFilterIndex())), extension);
    if (path.empty())
        return false;
    const int index = save_site_dialog->GetFilterIndex();
    const site_format format =
        site_format_of(path).value_or(index >= 0 && index < 3 ? by_filter[index] : site_format::arma);
    try {
        state.save_site(path, format);
    } catch (const QuendalError& e) {
        show_error(this, "The site could not be saved.", e.what());
        return false;
    }
    return true;
}

void QuendalFrame::OnSaveXs(wxCommandEvent&)
{
    if (state.xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    if (save_cross_sections_asking_where())
        show_message("The cross-section points were saved.");
}

bool QuendalFrame::save_cross_sections_asking_where()
{
    const auto extension = [](int filter) {
        const char* by_filter[] = {".txt", ".gpkg", ".shp", ".geojson"};
        return by_filter[std::clamp(filter, 0, 3)];
    };
    const std::string path =
        places.save_path(this, *save_xs_dialog, file_kind::cross_sections,
                         places.proposed(wxString("_xs") + extension(save_xs_dialog->GetFilterIndex())), extension);
    if (path.empty())
        return false;
    try {
        state.save_cross_sections(path);
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section points could not be saved.", e.what());
        return false;
    }
    return true;
}

void QuendalFrame::OnShowDmt(wxCommandEvent&)
{
    if (!dmt_loaded_box->GetValue()) {
        show_message("Load DMT!!");
        return;
    }
    // The terrain is read again when its file has changed since, so the changes show.
    try {
        state.reload_terrain_if_changed(make_progress("Reading the terrain again..."));
    } catch (const load_cancelled&) {
        log("Reading the terrain again was cancelled; the terrain is as it was\n");
        return;
    } catch (const QuendalError& e) {
        show_error(this, "The terrain could not be read again; the project keeps the terrain it had.",
                   e.what());
        return;
    }
    try {
        // Looking at the terrain before any RUN is the usual first step: that there is no
        // channel yet is said once for each terrain, not at every look.
        const std::string terrain = state.dmt_path + "\n" + state.dmt_stamp;
        const bool say = state.site_points.is_empty() && terrain != no_site_said_for_;
        if (say)
            no_site_said_for_ = terrain;
        GRAF().show_terrain(state.dmt_points, state.site_points, state.xs_table, say || !state.site_points.is_empty());
    } catch (const QuendalError& e) {
        show_message(e.what());
    }
}

void QuendalFrame::OnDefineXs(wxCommandEvent&)
{
    if (!dmt_loaded_box->GetValue()) {
        show_message("Load DMT!!");
        return;
    }
    double radius = 0;
    try {
        n_xs = read_count("Number of XS", text_of(xs_count_field), rules::count_of_sections);
        radius = read_number("Lowest point search radius", text_of(radius_field), rules::positive);
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
    if (state.dmt_points.n_rows == 0 || state.dmt_points.n_cols < 3) {
        show_message("The terrain holds no points; load a terrain first.");
        return;
    }

    std::optional<arma::mat> clicked;
    try {
        clicked = GRAF().define_cross_sections(state.dmt_points, n_xs, state.xs_points);
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
    if (!clicked) {
        log("The definition of cross-sections was cancelled\n");
        return;
    }
    try {
        arma::mat points = state.lowest_terrain_points(*clicked, radius);
        state.remember_for_undo("Define XS");
        state.set_cross_sections(std::move(points));
    } catch (const QuendalError& e) {
        show_message(e.what()); // the defined points stay as they were
        return;
    }
    n_xs = static_cast<int>(state.xs_points.n_rows / 2); // Enter may have ended with fewer
    show_xs_count();
    log("XS definition points have been entered\n");
}

void QuendalFrame::OnShowUsedParameters(wxCommandEvent&)
{
    // After a RUN, what that RUN used; before, the settings and fields as they are.
    const bool ran = state.run_settings.has_value() && state.run_site_type.has_value();
    const project_settings& used = ran ? *state.run_settings : state.settings();
    std::vector<std::pair<const char*, wxString>> lines = {
        {"intercept:...", format_double(used.run.params(0, 0))},
        {"a:...", format_double(used.run.params(0, 1))},
        {"b:...", format_double(used.run.params(0, 2))},
        {"ST:...", format_double(used.run.params(0, 3))},
        // The site type as users number it (1, 2, 3), as RUN's "SITE: type k" line does.
        {"Site type:...", format_int(site_type_number(used.run.site_type))},
        {"Depth iteration step:...", format_double(used.run.depth_step)},
        {"Number of points in XS:...", format_int(used.run.n_points_in_xs)},
        {"Number of points between XS:...", format_int(used.run.n_points_between_xs)},
        {"Q:...", ran ? format_double(state.run_q) : q_field->GetValue()},
        {"n:...", ran ? format_double(state.run_n) : n_field->GetValue()},
    };
    if (ran) {
        const bool manning = used.run.formula == discharge_formula::manning;
        lines.push_back({"Discharge formula:...", manning ? "Manning: A R^2/3 S^1/2 / n" : "A (R S)^1/2 / n"});
        lines.push_back({"Coordinate system:...",
                         state.run_crs.empty() ? wxString("none") : wxString::FromUTF8(crs_as_typed(state.run_crs))});
        lines.push_back({"Corridor:...", used.terrain.corridor > 0 ? format_double(used.terrain.corridor) + " m"
                                                                   : wxString("none (every terrain point)")});
    }
    for (const auto& [label, value] : lines) {
        log(label);
        log(value);
        log("\n");
    }
}

void QuendalFrame::OnShowDefinedPoints(wxCommandEvent&)
{
    if (state.xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    try {
        require_xyz(state.xs_points, "cross-section points");
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
    log("Definex points:...\n");
    for (arma::uword i = 0; i < state.xs_points.n_rows; ++i) {
        log(format_double(state.xs_points(i, 0)));
        log(" ");
        log(format_double(state.xs_points(i, 1)));
        log(" ");
        log(format_double(state.xs_points(i, 2)));
        log("\n");
    }
}

void QuendalFrame::OnRun(wxCommandEvent&)
{
    run_result result;
    try {
        const double Q = flow_input(q_field, "Flow rate (m3/s)");
        const double n = flow_input(n_field, "Manning's roughness coefficient");
        wxBusyCursor busy;
        try {
            result = state.run(Q, n);
        } catch (const implausible_bed& e) {
            // Unusual beds may be what the user means; the question's default is No.
            wxString findings;
            for (const std::string& line : e.findings)
                findings += wxString::FromUTF8(line) + "\n";
            wxMessageDialog question(this, "The modelled bed is one that no river has.", "Message",
                                     wxYES_NO | wxNO_DEFAULT | wxCENTRE);
            question.SetExtendedMessage(findings + "\nCheck Q, n and the shaping parameters. Build the site all the same?");
            if (question.ShowModal() != wxID_YES)
                return;
            result = state.run(Q, n, true);
        }
    } catch (const input_refused& e) {
        show_message(e.what()); // a refusal changes nothing
        return;
    } catch (const QuendalError& e) {
        show_error(this, "The site could not be built; the project is unchanged.", e.what());
        return;
    }
    log(result.log);
    if (result.warnings.empty())
        show_message("The calculation was successfully performed");
    else
        show_message(wxString::Format("The calculation was performed with %zu warnings: see the log.",
                                      result.warnings.size()));
}

void QuendalFrame::OnSettings(wxCommandEvent&)
{
    sett_dlg dialog(this, state.settings(), wxID_ANY);
    dialog.ShowModal();
    if (!dialog.chosen())
        return; // Cancel and the close box keep the project's settings

    log("I'm going to settings\n");
    const project_settings& chosen = *dialog.chosen();
    // The message compares with this reference row, not with the start values.
    const double reference[4] = {0.09199, 0.74212, 0.28462, 1.3};
    bool unchanged = true;
    for (int k = 0; k < 4 && unchanged; ++k)
        unchanged = chosen.run.params(0, k) == reference[k];
    log(unchanged ? "Parameters has been not changed\n" : "Parameters has been changed\n");

    // A terrain read with other classes or another corridor is read again with them; when it
    // cannot be, the settings stay as they were.
    const std::vector<std::string> terrain = state.terrain_paths();
    try {
        if (state.change_settings(chosen, make_progress("Loading the terrain...")))
            log_terrain_loaded(terrain);
    } catch (const load_cancelled&) {
        log("Loading the terrain again was cancelled; the settings and the terrain are as they were\n");
    } catch (const QuendalError& e) {
        show_error(this, "The terrain could not be loaded with these settings; they were not changed.", e.what());
    }
}

void QuendalFrame::OnCompareXs(wxCommandEvent&)
{
    comparison_dialog dialog(this, wxID_ANY);
    if (state.settings().comparison_params)
        dialog.show_parameters(*state.settings().comparison_params);
    dialog.ShowModal();
    // What a fit found is kept, for Settings' "Use comparison parameters" and the project.
    if (dialog.fitted && dialog.params.n_elem >= 4) {
        project_settings value = state.settings();
        value.comparison_params = arma::rowvec(dialog.params.as_row());
        state.change_settings(value);
        log("The comparison's fitted parameters are kept: Settings, Use comparison parameters takes them\n");
    }
}

void QuendalFrame::OnShowXsProfiles(wxCommandEvent&)
{
    if (!state.run_site_type || state.xs_table.n_rows == 0) {
        show_message("Press RUN first!!");
        return;
    }
    show_section_profiles(state.xs_table, state.finished_sections(), state.dmt_points, state.run_q);
}

void QuendalFrame::OnResults(wxCommandEvent&)
{
    if (!state.run_site_type || state.xs_table.n_rows == 0) {
        show_message("Press RUN first!!");
        return;
    }
    results_dlg results(this, state.hydraulic_report(), &places, [this](const wxString& text) { log(text); });
    results.ShowModal();
}

void QuendalFrame::OnAbout(wxCommandEvent&)
{
    wxMessageBox("Quendal is a software tool for creating a river channel bathymetry model. "
                 "It was developed within a research project on modelling river channel "
                 "bathymetry from terrain models. For more information or technical problems, "
                 "see the README, which says whom to contact.\n\nVersion " QUENDAL_VERSION,
                 "Welcome to Quendal model", wxOK | wxCENTRE);
}

void QuendalFrame::OnQuickHelp(wxCommandEvent&)
{
    wxMessageDialog help(this,
                         "Load DMT reads the terrain; Define XS (or File, Load XSs) gives the cross-sections, two "
                         "banks each, upstream first; type Q and n, then RUN (F5). File, Save Site, Save DEM and "
                         "Save merged points write the results; More, Results shows what the channel carries.",
                         "Quick help", wxOK | wxCENTRE);
    help.SetExtendedMessage(
        "Projects: Ctrl+N new, Ctrl+O open, Ctrl+S save, Ctrl+Shift+S save as.\n"
        "Cross-sections: More, Edit XSs (click a bank to select it, click again to move it; D delete, R reverse, "
        "I insert, U / Page Down renumber); Ctrl+Z undo, Ctrl+Y or Ctrl+Shift+Z redo.\n"
        "Plots: the wheel zooms, a right drag pans, Home shows everything.\n"
        "F1 about, Ctrl+Q or Alt+F4 quit. The README has the rest.");
    help.ShowModal();
}

void QuendalFrame::OnQuit(wxCommandEvent&)
{
    Close();
}

void QuendalFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !may_close()) {
        event.Veto();
        return;
    }
    Destroy();
}

bool QuendalFrame::project_keeps_site() const
{
    try {
        return state.site_from_current_inputs(flow_input(q_field, "Flow rate (m3/s)"),
                                              flow_input(n_field, "Manning's roughness coefficient"));
    } catch (const QuendalError&) {
        return false; // fields a RUN would refuse: the site came from other values
    }
}

// Unsaved work gets a question: save it (each unsaved piece through its save dialog),
// discard it, or cancel and keep Quendal open. A save that is cancelled or fails keeps it open.
bool QuendalFrame::may_close()
{
    const bool site = state.site_unsaved() && !state.site_points.is_empty();
    const bool sections = state.cross_sections_unsaved() && !state.xs_points.is_empty();
    // An open project with changes is saved as the project: that keeps all of it, but for a
    // site built with other values than the project's, which a RUN of it would not give again.
    if (!project_path.empty() && project_changed()) {
        const bool own_site = site && !project_keeps_site();
        const int answer = ask_save_discard_cancel(
            this, "The project " + wxFileName(project_path).GetFullName() + " has changes that have not been saved.\n" +
                      (own_site ? "The site of the last RUN, built with other values than the project's, has not been "
                                  "saved either.\n"
                                : "") +
                      "Save before closing?");
        return answer == wxID_NO ||
               (answer == wxID_YES && save_project_to(project_path) && (!own_site || save_site_asking_where()));
    }
    if (!site && !sections)
        return true;
    wxString what;
    if (site)
        what += "The site built by the last RUN has not been saved.\n";
    if (sections)
        what += "The cross-sections defined by clicking have not been saved.\n";
    switch (ask_save_discard_cancel(this, what + "Save before closing?")) {
    case wxID_YES:
        return (!site || save_site_asking_where()) && (!sections || save_cross_sections_asking_where());
    case wxID_NO:
        return true;
    default:
        return false;
    }
}
