// More, Edit XSs, and Undo and Redo of the changes to the cross-sections and the settings.

#include <wx/textctrl.h>

#include "core/io/field_numbers.h"
#include "gui/app/messages.h"
#include "gui/app/quendal_frame.h"
#include "gui/plot/graf.h"

void QuendalFrame::OnEditXs(wxCommandEvent&)
{
    if (state.dmt_points.is_empty()) {
        show_message("Load DMT!!");
        return;
    }
    if (state.xs_points.n_rows < 2) {
        show_message("Define XS!!");
        return;
    }
    double radius = 0;
    try {
        radius = read_number("Lowest point search radius", radius_field->GetValue().utf8_string(), rules::positive);
    } catch (const input_refused& e) {
        show_message(e.what());
        return;
    }
    GRAF plot;
    // The deep banks ride along as a fourth column, so every edit carries them with their points.
    arma::mat with_marks = state.xs_points.cols(0, 2);
    with_marks.insert_cols(3, state.xs_deep_marks.n_elem == state.xs_points.n_rows ? arma::vec(state.xs_deep_marks)
                                                                                   : arma::vec(state.xs_points.n_rows, arma::fill::zeros));
    std::optional<std::vector<xs_edit_step>> edits = plot.edit_cross_sections(state.dmt_points, with_marks);
    if (!edits) {
        log("The editing of cross-sections was cancelled\n");
        return;
    }
    if (edits->empty())
        return; // nothing changed
    // Moved and new points take the lowest terrain within the search radius, as clicks do;
    // every step gets them, so that undoing some edits leaves whole cross-sections.
    try {
        for (xs_edit_step& step : *edits) {
            const arma::uvec fresh = arma::find_nonfinite(step.xs.col(2));
            if (!fresh.n_elem)
                continue;
            const arma::mat found = state.lowest_terrain_points(step.xs.submat(fresh, arma::uvec{0, 1}), radius);
            for (arma::uword k = 0; k < fresh.n_elem; ++k)
                step.xs(fresh(k), 2) = found(k, 2);
        }
    } catch (const QuendalError& e) {
        show_message(e.what()); // the cross-sections stay as they were
        return;
    }
    // Each edit is a step of its own: Undo takes back the last one, not the whole session.
    for (xs_edit_step& step : *edits) {
        state.remember_for_undo(step.name);
        const arma::vec marks = step.xs.col(3);
        state.set_cross_sections(step.xs.cols(0, 2), arma::any(marks != 0) ? marks : arma::vec());
    }
    n_xs = static_cast<int>(state.xs_points.n_rows / 2);
    show_xs_count();
    log(wxString::Format("The cross-sections were edited: there are %d\n", n_xs));
}

void QuendalFrame::OnUndo(wxCommandEvent&)
{
    const std::string name = state.undo_name();
    if (!state.undo())
        return;
    show_xs_count();
    log("Undo: " + wxString::FromUTF8(name) + "\n");
}

void QuendalFrame::OnRedo(wxCommandEvent&)
{
    const std::string name = state.redo_name();
    if (!state.redo())
        return;
    show_xs_count();
    log("Redo: " + wxString::FromUTF8(name) + "\n");
}

void QuendalFrame::show_xs_count()
{
    // "Number of XS" says how many there are, so that Define XS asks for as many again.
    if (const arma::uword count = state.xs_points.n_rows / 2)
        xs_count_field->ChangeValue(wxString::Format("%llu", static_cast<unsigned long long>(count)));
}
