// GIS files: cross-sections drawn as lines (File, Load XSs), and the results as a
// GeoPackage (File, Save results).

#include <filesystem>

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/io/field_numbers.h"
#include "core/io/point_files.h"
#include "core/io/vector_sections.h"
#include "core/project/results_gpkg.h"
#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"

bool QuendalFrame::ask_section_order(const std::string& path, const std::vector<std::string>& layers,
                                     vector_section_options& options)
{
    // What can order them: the layer's numeric fields (the first proposed, since a file's
    // order is rarely the river's) and the file's other layers of lines as centre lines.
    const std::vector<std::string> fields = numeric_fields(path, options.layer);
    std::vector<std::string> centrelines;
    for (const std::string& name : layers)
        if (name != options.layer && !options.layer.empty())
            centrelines.push_back(name);
    if (fields.empty() && centrelines.empty())
        return true;
    wxArrayString names;
    for (const std::string& name : fields)
        names.Add(wxString::FromUTF8(name));
    for (const std::string& name : centrelines)
        names.Add(wxString::FromUTF8("the centre line in the layer \"" + name + "\""));
    names.Add("(the order of the file's lines)");
    wxSingleChoiceDialog choose(this,
                                centrelines.empty() ? "Order the cross-sections, upstream first, by the field:"
                                                    : "Order the cross-sections, upstream first, by the field or "
                                                      "the centre line (drawn from upstream):",
                                "Load XSs", names);
    choose.SetSelection(0);
    if (choose.ShowModal() != wxID_OK)
        return false;
    const auto chosen = static_cast<std::size_t>(choose.GetSelection());
    if (chosen < fields.size())
        options.order_field = fields[chosen];
    else if (chosen < fields.size() + centrelines.size()) {
        options.centreline = path;
        options.centreline_layer = centrelines[chosen - fields.size()];
    }
    return true;
}

bool QuendalFrame::load_cross_section_lines(const std::string& path, std::vector<std::string>& read)
{
    // Which layer, when the file has several of lines, and which field orders them, when the
    // layer has numbers: asked; cancelling either loads nothing.
    vector_section_options options;
    const std::vector<std::string> layers = line_layers(path);
    if (layers.size() > 1) {
        wxArrayString names;
        for (const std::string& name : layers)
            names.Add(wxString::FromUTF8(name));
        wxSingleChoiceDialog choose(this, "The file holds several layers of lines. Which are the cross-sections?",
                                    "Load XSs", names);
        if (choose.ShowModal() != wxID_OK)
            return false;
        options.layer = layers[static_cast<std::size_t>(choose.GetSelection())];
    }
    if (!ask_section_order(path, layers, options))
        return false;
    // The project changes only once everything is read.
    vector_sections lines = state.read_cross_section_lines(path, options);
    read = lines.log;
    const bool lines_have_z = !lines.points.col(2).has_nan();
    bool from_terrain = !lines_have_z;
    if (lines_have_z && !state.dmt_points.is_empty())
        from_terrain = wxMessageBox("The lines carry elevations. Take each bank's elevation from the terrain "
                                    "instead (the lowest point within the search radius, as Define XS does)?",
                                    "Load XSs", wxYES_NO | wxICON_QUESTION, this) == wxYES;
    if (from_terrain) {
        const double radius = read_number("Lowest point search radius", radius_field->GetValue().utf8_string(), rules::positive);
        state.banks_from_terrain(lines.points, radius, true);
        read.push_back("The banks take the lowest terrain elevation within the search radius");
    }
    state.take_cross_section_lines(std::move(lines), path);
    return true;
}

void QuendalFrame::OnSaveResults(wxCommandEvent&)
{
    if (state.site_points.is_empty() || !state.run_site_type) {
        show_message("There are no results to save yet: press RUN first.");
        return;
    }
    const std::string path = places.save_path(this, *save_results_dialog, file_kind::dem, places.proposed(".gpkg"),
                                              [](int) { return ".gpkg"; });
    if (path.empty())
        return;
    try {
        wxBusyCursor busy;
        write_results_gpkg(state, path);
        log(wxString::FromUTF8("Results written to " + path + ": cross_sections, channel, bed_points, thalweg\n"));
        // A QGIS project beside them opens them styled, over the DEM saved last.
        const std::string qgz = std::filesystem::path(path).replace_extension(".qgz").string();
        wxMessageDialog question(this, "Also write a QGIS project of the results beside them?", "Message",
                                 wxYES_NO | wxCENTRE);
        question.SetExtendedMessage(wxString::FromUTF8(
            qgz + (last_dem_path.empty() ? std::string(" (no DEM saved yet: Save DEM first to show it there too)")
                                         : std::string(" with the DEM ") + last_dem_path)));
        if (question.ShowModal() == wxID_YES) {
            write_qgis_project(qgis_project_of(state, path, last_dem_path), qgz);
            log(wxString::FromUTF8("QGIS project written to " + qgz + "\n"));
        }
    } catch (const QuendalError& e) {
        show_error(this, "The results could not be saved.", e.what());
        return;
    }
    show_message("The results were saved.");
}

void QuendalFrame::OnLoadThalweg(wxCommandEvent&)
{
    if (state.xs_points.n_rows < 2) {
        show_message("There are no cross-sections for the thalweg to cross: define or load them first.");
        return;
    }
    wxFileDialog dialog(this, "Load thalweg: a line along the deepest part of the channel", wxGetCwd(),
                        wxEmptyString,
                        "Thalweg line, GIS (*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml)|"
                        "*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "ThalwegDialog");
    if (places.show(dialog, file_kind::cross_sections) != wxID_OK)
        return;
    try {
        for (const std::string& line : state.deep_banks_from_thalweg(narrow_path(dialog.GetPath()), false))
            log(wxString::FromUTF8(line) + "\n");
    } catch (const QuendalError& e) {
        show_error(this, "The thalweg could not be used.", e.what());
    }
}
