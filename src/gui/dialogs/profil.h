#pragma once
// The comparison dialog: a measured cross-section against the model's shape for four
// parameters, drawn on a panel, with the sum of squared residuals after "Error =".

#include <armadillo>
#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "core/view/comparison_view.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxFileDialog;
class wxPanel;
class wxScrolledWindow;
class wxStaticText;
class wxTextCtrl;

class profil : public wxDialog
{
public:
    profil(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition);
    ~profil() override;

    static const long ID_PANEL1, ID_STATICTEXT1, ID_STATICTEXT2, ID_STATICTEXT3, ID_STATICTEXT4,
        ID_STATICTEXT5, ID_STATICTEXT6, ID_STATICTEXT7;
    static const long ID_BUTTON1, ID_BUTTON2, ID_BUTTON3, ID_CHECKBOX1;
    static const long ID_TEXTCTRL1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4, ID_TEXTCTRL5;
    // Beside the comparison: the form of the measured section, its water level, and Fit.
    static const long ID_CHOICE1, ID_STATICTEXT8, ID_STATICTEXT9, ID_TEXTCTRL6, ID_BUTTON4;

    arma::mat params;      // intercept, a, b, ST as last read from the fields
    bool fitted = false;   // Fit found parameters in this dialog
    // The side the model shape is mirrored to: after a Fit, the side the section's own deepest
    // point is on (0 before: the shape as it is).
    int deep_bank = 0;

    // Sizes the dialog for a work area (empty: its display's).
    void fit_to(wxRect work_area);

    // Puts parameters (intercept, a, b, ST) into the fields, as a comparison kept them.
    void show_parameters(const arma::rowvec& values);
    arma::mat xs_measured; // distance across, depth (further columns carried along)

    wxPanel* plot_panel;
    wxButton* load_xs_button;
    wxButton* compare_button;
    wxButton* close_button;
    wxCheckBox* xs_loaded_box; // "XS is loaded"
    wxTextCtrl* intercept_field;
    wxTextCtrl* a_field;
    wxTextCtrl* b_field;
    wxTextCtrl* st_field;
    wxTextCtrl* error_field;
    wxChoice* section_form_choice;  // "distance and depth" or "surveyed x y z line"
    wxTextCtrl* water_level_field;  // of a surveyed line (empty: the lower end point)
    wxButton* fit_button;
    wxFileDialog* load_xs_dialog;

    // What the panel shows: Compare draws here, and the panel paints it.
    const wxBitmap& plot() const { return canvas_; }

    void OnParameterChanged(wxCommandEvent& event);
    void OnLoadXs(wxCommandEvent& event);
    void OnCompare(wxCommandEvent& event);
    void OnFit(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);

private:
    void create_controls();
    arma::mat read_parameter_fields() const;
    arma::mat read_parameters_strictly() const;
    // Parameter field k shows `value` to 6 significant digits; while its text stays so, it
    // stands for the whole value (the fit's, or the project's).
    void show_parameter(int k, double value);
    double whole_value(int k, double as_read) const;
    arma::mat measured_section() const;
    void show_comparison(const arma::mat& params);
    void clear_plot_and_draw_legend();
    bool start_plot();
    void draw_profile(const arma::mat& profile, const wxColour& colour, const comparison_view& view);
    void draw_axes(const comparison_view& view);
    void OnPaintPanel(wxPaintEvent& event);

    wxBitmap canvas_;
    wxScrolledWindow* scroller;
    wxString shown_text_[4];
    double shown_value_[4] = {};
};

// unistd.h declares a function named profil(), which hides the class wherever both are
// seen; this name always means the dialog.
using comparison_dialog = class profil;
