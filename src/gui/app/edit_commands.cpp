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
    std::optional<arma::mat> edited = plot.edit_cross_sections(state.dmt_points, with_marks);
    if (!edited) {
        log("The editing of cross-sections was cancelled\n");
        return;
    }
    // Moved and new points take the lowest terrain within the search radius, as clicks do.
    try {
        const arma::uvec fresh = arma::find_nonfinite(edited->col(2));
        if (fresh.n_elem) {
            const arma::mat found = state.lowest_terrain_points(edited->submat(fresh, arma::uvec{0, 1}), radius);
            for (arma::uword k = 0; k < fresh.n_elem; ++k)
                (*edited)(fresh(k), 2) = found(k, 2);
        }
    } catch (const QuendalError& e) {
        show_message(e.what()); // the cross-sections stay as they were
        return;
    }
    if (edited->n_rows == with_marks.n_rows && arma::approx_equal(*edited, with_marks, "absdiff", 0))
        return;
    state.remember_for_undo();
    const arma::vec marks = edited->col(3);
    state.set_cross_sections(edited->cols(0, 2), arma::any(marks != 0) ? marks : arma::vec());
    n_xs = static_cast<int>(state.xs_points.n_rows / 2);
    log(wxString::Format("The cross-sections were edited: there are %d\n", n_xs));
}

void QuendalFrame::OnUndo(wxCommandEvent&)
{
    if (state.undo())
        log("Undone: the cross-sections and settings are as before the last change\n");
}

void QuendalFrame::OnRedo(wxCommandEvent&)
{
    if (state.redo())
        log("Redone\n");
}
