#pragma once
// The main window: its controls, menus and file dialogs, the project state it owns from
// start to exit, and every command of the program.

#include <functional>
#include <string>

#include <armadillo>
#include <wx/frame.h>

#include "whitespace_loader.h"

class wxButton;
class wxCheckBox;
class wxFileDialog;
class wxMenu;
class wxMenuItem;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

class QuendalFrame : public wxFrame
{
public:
    explicit QuendalFrame(wxWindow* parent, wxWindowID id = -1);
    ~QuendalFrame() override;

    // Start-up options: what Load DMT, Load XSs and typing into the fields would do.
    bool load_terrain(const wxString& path);
    bool load_cross_sections(const wxString& path);

    static const long ID_BUTTON1, ID_BUTTON2, ID_BUTTON3, ID_BUTTON4, ID_BUTTON5, ID_BUTTON6;
    static const long ID_TEXTCTRL1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4, ID_TEXTCTRL5;
    static const long ID_CHECKBOX1;
    static const long ID_STATICTEXT1, ID_STATICTEXT2, ID_STATICTEXT3, ID_STATICTEXT4;
    static const long ID_MENU_QUIT, ID_MENU_LOAD_XS, ID_MENU_SAVE_SITE, ID_MENU_SETTINGS,
        ID_MENU_COMPARE_XS, ID_MENU_ABOUT;
    static const long ID_MENU_SAVE_XS, ID_MENU_SHOW_XS_PROFILES;
    static const long ID_STATUSBAR1;

    wxButton* Button1; // Load DMT
    wxButton* Button2; // Show DMT
    wxButton* Button3; // Define XS
    wxButton* Button4; // Show used parameters
    wxButton* Button5; // Show defined points
    wxButton* Button6; // RUN
    wxTextCtrl* TextCtrl1; // the log
    wxTextCtrl* TextCtrl2; // number of cross-sections
    wxTextCtrl* TextCtrl3; // lowest point search radius
    wxTextCtrl* TextCtrl4; // flow rate Q
    wxTextCtrl* TextCtrl5; // Manning's n
    wxCheckBox* CheckBox1; // "DMT is loaded"
    wxStaticText* StaticText1;
    wxStaticText* StaticText2;
    wxStaticText* StaticText3;
    wxStaticText* StaticText4;
    wxMenuItem* MenuItemLoadXS;
    wxMenuItem* MenuItemSaveSite;
    wxMenuItem* MenuItemSaveXS;
    wxMenu* MenuMore;
    wxMenuItem* MenuItemSettings;
    wxMenuItem* MenuItemCompareXS;
    wxMenuItem* MenuItemShowXsProfiles;
    wxStatusBar* StatusBar1;
    wxFileDialog* FileDialog1; // open: Load DMT, Load XSs
    wxFileDialog* FileDialog2; // save: Save Site
    wxFileDialog* FileDialog3; // save: Save XSs

    // Makes the progress report of a load (a dialog that appears when the load is slow).
    std::function<load_progress(const wxString& message)> make_progress;

    // The project state.
    arma::mat site_points;
    arma::mat params;
    arma::mat dmt_points;
    arma::mat xs_table;
    arma::mat xs_points;
    arma::mat shape_terms;
    int n_points_in_xs = 20;
    int n_points_between_xs = 20;
    int n_xs = 0;
    double depth_step = 0.01;
    arma::cube xs_profiles;
    arma::cube xs_resampled;
    int site_type = 2;
    int run_site_type = -1; // the site type and flow rate of the last RUN (-1: no RUN yet)
    double run_q = 0;
    std::string dmt_path;
    std::string dmt_stamp; // size and modification time of dmt_path when it was read
    std::string xs_path;

    void OnLoadDmt(wxCommandEvent& event);
    void OnShowDmt(wxCommandEvent& event);
    void OnDefineXs(wxCommandEvent& event);
    void OnShowUsedParameters(wxCommandEvent& event);
    void OnShowDefinedPoints(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnLoadXs(wxCommandEvent& event);
    void OnSaveSite(wxCommandEvent& event);
    void OnSaveXs(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnCompareXs(wxCommandEvent& event);
    void OnShowXsProfiles(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

private:
    void create_controls();
    void create_menus();
    void connect_handlers();
    void log(const wxString& text);
    bool cross_sections_have_xyz();

    wxDECLARE_EVENT_TABLE();
};
