// File, Save DEM and Save merged points: the terrain with the bed of the last RUN in it.

#include <optional>

#include <wx/filedlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "core/dem/dem_raster.h"
#include "core/io/field_numbers.h"
#include "core/io/point_files.h"
#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"

namespace
{
// Says why `what` cannot be made yet, before any dialog; false then.
bool may_make(const project& state, const char* what)
{
    try {
        state.require_terrain_and_site(what);
    } catch (const input_refused& e) {
        show_message(e.what());
        return false;
    }
    return true;
}

// The DEM's coordinate system for a terrain that gives none: the cross-sections' (read from
// a GIS file) is proposed. None when the question is cancelled.
std::optional<std::string> ask_dem_crs(wxWindow* parent, const project& state)
{
    const std::string proposed = crs_as_typed(state.xs_crs);
    wxString text = state.dmt_crs.empty() ? "The terrain carries no coordinate system."
                                          : "The terrain file's coordinate system cannot be read.";
    if (!proposed.empty())
        text += " The cross-sections' file is in " + wxString::FromUTF8(proposed.size() > 40 ? "the one below" : proposed) + ".";
    text += "\nThe DEM's coordinate system (an EPSG code such as 5514, or WKT; left empty, the DEM is written "
            "without one). It is kept as the terrain's, in Settings, \"Coordinate system :\":";
    wxTextEntryDialog dialog(parent, text, "Save DEM", wxString::FromUTF8(proposed));
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetValue().utf8_string();
}
} // namespace

void QuendalFrame::OnSaveDem(wxCommandEvent&)
{
    if (!may_make(state, "a DEM"))
        return;
    const std::string path = places.save_path(this, *save_dem_dialog, file_kind::dem, places.proposed(".tif"),
                                              [](int) { return ".tif"; });
    if (path.empty())
        return;
    const dem_format format = save_dem_dialog->GetFilterIndex() == 1 ? dem_format::cog : dem_format::gtiff;

    // A raster terrain may keep its own cells: an empty answer says so.
    const bool raster = state.dmt_grid.has_value();
    wxTextEntryDialog cell_dialog(this,
                                  raster ? "Cell size of the DEM in metres (empty: the raster's own cells):"
                                         : "Cell size of the DEM in metres:",
                                  "Save DEM", state.settings().dem.cell > 0 ? field_text(state.settings().dem.cell)
                                              : raster                       ? std::string()
                                                                             : std::string("1"));
    double cell = 0;
    for (;;) {
        if (cell_dialog.ShowModal() != wxID_OK)
            return;
        const std::string text = cell_dialog.GetValue().utf8_string();
        try {
            cell = raster && text.find_first_not_of(" \t") == std::string::npos
                       ? 0.0
                       : read_number("Cell size", text, rules::positive);
            break;
        } catch (const input_refused& e) {
            show_message(e.what());
        }
    }

    // Asked only when neither the terrain file nor the settings say it; the answer is kept.
    std::string crs_text;
    const bool ask_crs = !state.terrain_crs_readable() && state.settings().terrain.crs.empty();
    if (ask_crs) {
        const std::optional<std::string> answer = ask_dem_crs(this, state);
        if (!answer)
            return;
        crs_text = *answer;
    }
    try {
        wxBusyCursor busy;
        const step_progress steps = make_steps("Making the DEM");
        // An answer left empty means no system, not the cross-sections' proposed to it.
        const project::dem_made made = state.make_dem(cell, crs_text, steps, !ask_crs);
        write_dem(made.dem, path, format, steps);
        log(wxString::FromUTF8(made.log));
        for (const std::string& warning : made.warnings)
            log(wxString::FromUTF8(warning + "\n"));
        state.keep_dem_cell(cell);
        if (ask_crs && !crs_text.empty())
            state.keep_terrain_crs(crs_text);
        last_dem_path = path;
    } catch (const job_cancelled&) {
        log("Save DEM was cancelled; no file was written\n");
        return;
    } catch (const QuendalError& e) {
        show_error(this, "The DEM could not be saved.", e.what());
        return;
    }
    show_message("The DEM was saved.");
}

void QuendalFrame::OnSaveMergedPoints(wxCommandEvent&)
{
    if (!may_make(state, "merged points"))
        return;
    const std::string path = places.save_path(this, *save_merged_dialog, file_kind::site,
                                              places.proposed("_merged.xyz"), [](int) { return ".xyz"; });
    if (path.empty())
        return;
    try {
        wxBusyCursor busy;
        const arma::mat merged = state.merged_points();
        save_site(merged, path, site_format::xyz);
        log(wxString::Format("%llu merged points: the terrain outside the channel and the site\n",
                             static_cast<unsigned long long>(merged.n_rows)));
    } catch (const QuendalError& e) {
        show_error(this, "The merged points could not be saved.", e.what());
        return;
    }
    show_message("The merged points were saved.");
}
