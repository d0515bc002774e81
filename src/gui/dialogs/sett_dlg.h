#pragma once
// The settings dialog: every setting of the project (the shaping parameters, the site type,
// the point counts and the depth step, how the terrain is read, how a DEM is made). It
// opens on a project's settings and, closed with OK, hands back the settings as typed; it
// can open the comparison dialog and take its parameters over.

#include <optional>

#include <armadillo>
#include <wx/dialog.h>

#include "core/project/project_settings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class sett_dlg : public wxDialog
{
public:
    sett_dlg(wxWindow* parent, const project_settings& value, wxWindowID id = wxID_ANY,
             const wxPoint& pos = wxDefaultPosition);
    ~sett_dlg() override;

    // The settings as OK read them; none while the dialog is open, or after Cancel.
    const std::optional<project_settings>& chosen() const { return chosen_; }
    // Sizes the dialog for a work area (empty: its display's).
    void fit_to(wxRect work_area);
    // The parameters the comparison handed back in this dialog or before (empty: none yet).
    const arma::mat& comparison_parameters() const { return cmp_params_; }

    static const long ID_STATICTEXT1, ID_STATICTEXT2, ID_STATICTEXT3, ID_STATICTEXT4,
        ID_STATICTEXT5, ID_STATICTEXT6, ID_STATICTEXT7, ID_STATICTEXT8, ID_STATICTEXT9,
        ID_STATICTEXT10, ID_STATICTEXT11, ID_STATICTEXT12, ID_STATICTEXT13, ID_STATICTEXT14,
        ID_STATICTEXT15, ID_STATICTEXT16, ID_STATICTEXT17, ID_STATICTEXT18, ID_STATICTEXT19,
        ID_STATICTEXT20, ID_STATICTEXT21, ID_STATICTEXT22, ID_STATICTEXT23, ID_STATICTEXT24,
        ID_STATICTEXT25, ID_STATICTEXT26;
    static const long ID_TEXTCTRL1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4, ID_TEXTCTRL5,
        ID_TEXTCTRL6, ID_TEXTCTRL7, ID_TEXTCTRL8, ID_TEXTCTRL9, ID_TEXTCTRL10, ID_TEXTCTRL11, ID_TEXTCTRL12;
    static const long ID_CHOICE1, ID_CHOICE2, ID_CHOICE3, ID_CHOICE4, ID_CHOICE5, ID_CHOICE6, ID_CHECKBOX1;
    static const long ID_BUTTON1, ID_BUTTON2, ID_BUTTON3, ID_BUTTON4, ID_BUTTON5;

    wxTextCtrl* intercept_field;
    wxTextCtrl* a_field;
    wxTextCtrl* b_field;
    wxTextCtrl* st_field;
    wxTextCtrl* points_between_field;
    wxTextCtrl* points_in_field;
    wxTextCtrl* depth_step_field;
    wxTextCtrl* crs_field;     // the coordinate system (EPSG code or WKT)
    wxTextCtrl* classes_field; // the LAS classes
    wxChoice* site_type_choice;
    wxChoice* formula_choice;
    wxChoice* cells_choice;
    wxChoice* fill_choice;
    wxChoice* bend_term_choice;
    wxTextCtrl* taper_field;    // the DEM's transition length (empty: the end's width)
    wxTextCtrl* corridor_field; // empty or 0: none
    wxChoice* bed_between_choice;      // the channel the terrain shows, or the sections' fill
    wxTextCtrl* water_tolerance_field; // metres above the water surface that count as water
    wxCheckBox* keep_flagged_box;
    wxButton* ok_button;
    wxButton* cancel_button;
    wxButton* default_button;
    wxButton* show_comparison_button;
    wxButton* use_comparison_button;

    void OnSiteTypeChosen(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDefault(wxCommandEvent& event);
    void OnShowComparison(wxCommandEvent& event);
    void OnUseComparisonParameters(wxCommandEvent& event);

private:
    void create_controls();
    void add_tooltips();
    void show(const project_settings& value);
    void fill_fields(const wxString texts[7]);
    bool read_fields(project_settings& value) const;
    arma::mat parameters_typed() const;

    project_settings shown_; // what the dialog opened on: Default keeps its comparison
    arma::mat cmp_params_;
    std::optional<project_settings> chosen_;
};
