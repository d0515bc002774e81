// The main window's commands. A command that is refused or fails says so and leaves the
// project as it was; only a command that succeeds changes the project state.

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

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

bool QuendalFrame::load_terrain_files(const std::vector<std::string>& paths)
{
    const wxString name = wxFileName(wxString::FromUTF8(paths.front())).GetFullName() +
                          (paths.size() > 1 ? wxString::Format(" and %zu more files", paths.size() - 1) : wxString());
    try {
        state.load_terrain_files(paths, make_progress("Loading the terrain..."));
    } catch (const load_cancelled&) {
        log("Loading " + name + " was cancelled; the terrain is as it was\n");
        return false;
    } catch (const QuendalError& e) {
        show_error(this, "The terrain could not be loaded.", e.what());
        return false;
    }
    log(name);
    log("\nDMT has been imported\n");
    if (!state.dmt_note.empty())
        log(wxString::FromUTF8(state.dmt_note) + "\n");
    if (const arma::uword unknown = state.terrain_points_without_elevation())
        log(wxString::Format("%llu terrain points have an elevation that is not a number; the plot "
                             "and the search leave them out\n",
                             static_cast<unsigned long long>(unknown)));
    CheckBox1->SetValue(true);
    return true;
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
    state.remember_for_undo(std::move(before));
    log(wxFileName(path).GetFullName());
    log("\nXS points has been imported\n");
    if (xs_points.n_rows % 2 != 0)
        log(wxString::Format("There are %llu cross-section points, an odd number: the last point has "
                             "no partner, and RUN uses the points in pairs\n",
                             static_cast<unsigned long long>(xs_points.n_rows)));
    return true;
}

void QuendalFrame::OnLoadDmt(wxCommandEvent&)
{
    // A DEM and merged points are made of the terrain and the site: an unsaved site gets a
    // question before its terrain is replaced.
    if (state.site_unsaved() && !site_points.is_empty() && !dmt_points.is_empty()) {
        const int answer = ask_save_discard_cancel(
            this, "Loading a terrain replaces the one the unsaved site was built on. Save the site first?");
        if (answer == wxID_CANCEL || (answer == wxID_YES && !save_site_asking_where()))
            return;
    }
    if (DmtDialog->ShowModal() != wxID_OK)
        return; // cancelled: nothing changes
    wxArrayString chosen;
    DmtDialog->GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& p : chosen)
        paths.push_back(narrow_path(p));
    if (!paths.empty())
        load_terrain_files(paths);
}

void QuendalFrame::OnLoadXs(wxCommandEvent&)
{
    // Clicked cross-sections that were never saved are not replaced without a question.
    if (state.cross_sections_unsaved() && !xs_points.is_empty()) {
        const int answer = ask_save_discard_cancel(
            this, "Loading cross-sections replaces the ones defined by clicking, which have not been saved. Save them "
                  "first?");
        if (answer == wxID_CANCEL || (answer == wxID_YES && !save_cross_sections_asking_where()))
            return;
    }
    if (FileDialog1->ShowModal() != wxID_OK)
        return;
    load_cross_sections(FileDialog1->GetPath());
}

void QuendalFrame::OnSaveSite(wxCommandEvent&)
{
    if (site_points.is_empty()) {
        show_message("There is no site to save yet: press RUN first.");
        return;
    }
    if (save_site_asking_where())
        show_message("The site was saved.");
}

bool QuendalFrame::save_site_asking_where()
{
    if (FileDialog2->ShowModal() != wxID_OK)
        return false;
    // The file's extension decides the form; without a known one, the chosen filter does,
    // and a name without any extension gets the filter's.
    const site_format by_filter[] = {site_format::arma, site_format::xyz, site_format::csv};
    const char* extensions[] = {".txt", ".xyz", ".csv"};
    const int index = FileDialog2->GetFilterIndex();
    const std::string path =
        save_path_with_extension(this, FileDialog2->GetPath(), extensions[index >= 0 && index < 3 ? index : 0]);
    if (path.empty())
        return false;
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
    if (xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    if (save_cross_sections_asking_where())
        show_message("The cross-section points were saved.");
}

bool QuendalFrame::save_cross_sections_asking_where()
{
    if (FileDialog3->ShowModal() != wxID_OK)
        return false;
    try {
        const char* by_filter[] = {".txt", ".gpkg", ".shp", ".geojson"};
        const std::string path =
            save_path_with_extension(this, FileDialog3->GetPath(), by_filter[std::clamp(FileDialog3->GetFilterIndex(), 0, 3)]);
        if (path.empty())
            return false;
        state.save_cross_sections(path);
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section points could not be saved.", e.what());
        return false;
    }
    return true;
}

void QuendalFrame::OnShowDmt(wxCommandEvent&)
{
    if (!CheckBox1->GetValue()) {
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
        GRAF().show_terrain(dmt_points, site_points, xs_table);
    } catch (const QuendalError& e) {
        show_message(e.what());
    }
}

void QuendalFrame::OnDefineXs(wxCommandEvent&)
{
    if (!CheckBox1->GetValue()) {
        show_message("Load DMT!!");
        return;
    }
    double radius = 0;
    try {
        n_xs = read_count("Number of XS", text_of(TextCtrl2), rules::count_of_sections);
        radius = read_number("Lowest point search radius", text_of(TextCtrl3), rules::positive);
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
    if (dmt_points.n_rows == 0 || dmt_points.n_cols < 3) {
        show_message("The terrain holds no points; load a terrain first.");
        return;
    }

    std::optional<arma::mat> clicked;
    try {
        clicked = GRAF().define_cross_sections(dmt_points, n_xs, xs_points);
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
        state.remember_for_undo();
        state.set_cross_sections(std::move(points));
    } catch (const QuendalError& e) {
        show_message(e.what()); // the defined points stay as they were
        return;
    }
    log("XS definition points have been entered\n");
}

void QuendalFrame::OnShowUsedParameters(wxCommandEvent&)
{
    const std::pair<const char*, wxString> lines[] = {
        {"intercept:...", format_double(params(0, 0))},
        {"a:...", format_double(params(0, 1))},
        {"b:...", format_double(params(0, 2))},
        {"ST:...", format_double(params(0, 3))},
        // The site type as users number it (1, 2, 3), as RUN's "SITE: type k" line does.
        {"Site type:...", format_int(site_type_number(site_type))},
        {"Depth iteration step:...", format_double(depth_step)},
        {"Number of points in XS:...", format_int(n_points_in_xs)},
        {"Number of points between XS:...", format_int(n_points_between_xs)},
        {"Q:...", TextCtrl4->GetValue()},
        {"n:...", TextCtrl5->GetValue()},
    };
    for (const auto& [label, value] : lines) {
        log(label);
        log(value);
        log("\n");
    }
}

void QuendalFrame::OnShowDefinedPoints(wxCommandEvent&)
{
    if (xs_points.n_rows == 0) {
        show_message("Define XS!!");
        return;
    }
    try {
        require_xyz(xs_points, "cross-section points");
    } catch (const QuendalError& e) {
        show_message(e.what());
        return;
    }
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

void QuendalFrame::OnRun(wxCommandEvent&)
{
    run_result result;
    try {
        const double Q = flow_input(TextCtrl4, "Flow rate (m3/s)");
        const double n = flow_input(TextCtrl5, "Manning's roughness coefficient");
        wxBusyCursor busy;
        result = state.run(Q, n);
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
    sett_dlg dialog(this, wxID_ANY);
    dialog.show_values(state.settings);
    dialog.show_terrain_values(state.crs, state.las_classes, state.corridor_distance);
    dialog.show_dem_values(state.dem_alignment, state.dem_taper);
    if (state.comparison_params)
        dialog.offer_comparison_parameters(*state.comparison_params);
    dialog.ShowModal();
    if (!dialog.accepted)
        return; // Cancel and the close box keep the project's settings

    log("I'm going to settings\n");
    state.remember_for_undo();
    params = dialog.params;
    depth_step = dialog.depth_step;
    site_type = dialog.site_type;
    n_points_in_xs = dialog.n_points_in_xs;
    n_points_between_xs = dialog.n_points_between_xs;
    state.settings.formula = dialog.formula;
    if (dialog.cmp_params.n_elem >= 4)
        state.comparison_params = arma::rowvec(dialog.cmp_params.as_row());
    state.dem_alignment = dialog.alignment;
    state.dem_taper = dialog.taper;

    // The message compares with this reference row, not with the start values.
    const double reference[4] = {0.09199, 0.74212, 0.28462, 1.3};
    bool unchanged = true;
    for (int k = 0; k < 4 && unchanged; ++k)
        unchanged = params(0, k) == reference[k];
    log(unchanged ? "Parameters has been not changed\n" : "Parameters has been changed\n");

    state.crs = dialog.crs;
    // The terrain is read again with the classes and the corridor now chosen: a LAS terrain
    // for its classes, any terrain (with cross-sections) for its corridor.
    const bool classes_changed = dialog.las_classes != state.las_classes;
    const bool corridor_changed = dialog.corridor != state.corridor_distance;
    state.las_classes = dialog.las_classes;
    state.corridor_distance = dialog.corridor;
    const std::vector<std::string> terrain = state.terrain_paths();
    const bool las = std::any_of(terrain.begin(), terrain.end(), [](const std::string& p) { return is_las_file(p); });
    if (!state.dmt_path.empty() && ((classes_changed && las) || (corridor_changed && xs_points.n_rows >= 4)))
        load_terrain_files(terrain);
}

void QuendalFrame::OnCompareXs(wxCommandEvent&)
{
    comparison_dialog dialog(this, wxID_ANY);
    if (state.comparison_params)
        dialog.show_parameters(*state.comparison_params);
    dialog.ShowModal();
    // What a fit found is kept, for Settings' "Use comparison parameters" and the project.
    if (dialog.fitted && dialog.params.n_elem >= 4) {
        state.remember_for_undo();
        state.comparison_params = arma::rowvec(dialog.params.as_row());
        log("The comparison's fitted parameters are kept: Settings, Use comparison parameters takes them\n");
    }
}

void QuendalFrame::OnShowXsProfiles(wxCommandEvent&)
{
    if (!state.run_site_type || xs_table.n_rows == 0) {
        show_message("Press RUN first!!");
        return;
    }
    show_section_profiles(xs_table, state.finished_sections(), dmt_points, state.run_q);
}

void QuendalFrame::OnResults(wxCommandEvent&)
{
    if (!state.run_site_type || xs_table.n_rows == 0) {
        show_message("Press RUN first!!");
        return;
    }
    results_dlg results(this, state.hydraulic_report());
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

// Unsaved work gets a question: save it (each unsaved piece through its save dialog),
// discard it, or cancel and keep Quendal open. A save that is cancelled or fails keeps it open.
bool QuendalFrame::may_close()
{
    const bool site = state.site_unsaved() && !site_points.is_empty();
    const bool sections = state.cross_sections_unsaved() && !xs_points.is_empty();
    // An open project with changes is saved as the project: that keeps all of it.
    if (!project_path.empty() && project_changed()) {
        const int answer = ask_save_discard_cancel(this, "The project " + wxFileName(project_path).GetFullName() +
                                                             " has changes that have not been saved.\nSave before closing?");
        return answer == wxID_NO || (answer == wxID_YES && save_project_to(project_path));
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
