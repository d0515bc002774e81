#pragma once
// The main window: its controls, menus and file dialogs, the project state it owns from
// start to exit, and every command of the program.

#include <functional>
#include <string>

#include <armadillo>
#include <wx/frame.h>

#include "core/io/whitespace_loader.h"
#include "core/project/project.h"

class wxButton;
class wxCheckBox;
class wxFileDialog;
class wxFileHistory;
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
    // Several files (tiles) as one terrain.
    bool load_terrain_files(const std::vector<std::string>& paths);
    bool load_cross_sections(const wxString& path);

    static const long ID_BUTTON1, ID_BUTTON2, ID_BUTTON3, ID_BUTTON4, ID_BUTTON5, ID_BUTTON6;
    static const long ID_TEXTCTRL1, ID_TEXTCTRL2, ID_TEXTCTRL3, ID_TEXTCTRL4, ID_TEXTCTRL5;
    static const long ID_CHECKBOX1;
    static const long ID_STATICTEXT1, ID_STATICTEXT2, ID_STATICTEXT3, ID_STATICTEXT4;
    static const long ID_MENU_QUIT, ID_MENU_LOAD_XS, ID_MENU_SAVE_SITE, ID_MENU_SETTINGS,
        ID_MENU_COMPARE_XS, ID_MENU_ABOUT;
    static const long ID_MENU_SAVE_XS, ID_MENU_SHOW_XS_PROFILES, ID_MENU_SAVE_DEM, ID_MENU_SAVE_MERGED,
        ID_MENU_SAVE_RESULTS;
    static const long ID_MENU_RESULTS;
    static const long ID_MENU_NEW_PROJECT, ID_MENU_OPEN_PROJECT, ID_MENU_SAVE_PROJECT, ID_MENU_SAVE_PROJECT_AS,
        ID_KEY_RUN, ID_MENU_UNDO, ID_MENU_REDO, ID_KEY_REDO, ID_MENU_EDIT_XS, ID_MENU_QUICK_HELP;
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
    wxMenuItem* MenuItemSaveDem;
    wxMenuItem* MenuItemSaveMerged;
    wxMenuItem* MenuItemSaveXS;
    wxMenu* MenuMore;
    wxMenuItem* MenuItemSettings;
    wxMenuItem* MenuItemCompareXS;
    wxMenuItem* MenuItemShowXsProfiles;
    wxMenuItem* MenuItemResults;
    wxStatusBar* StatusBar1;
    wxFileDialog* FileDialog1; // open: Load XSs
    wxFileDialog* DmtDialog;   // open: Load DMT, one file or several
    wxFileDialog* FileDialog2; // save: Save Site
    wxFileDialog* FileDialog3; // save: Save XSs
    wxFileDialog* FileDialog4; // save: Save DEM
    wxFileDialog* FileDialog5; // save: Save merged points
    wxFileDialog* FileDialog6; // save: Save results (GeoPackage)

    // Appends to the log; with echo_log_to_stdout (QUENDAL_ECHO_LOG in the environment at
    // start-up) the same text goes to standard output, for scripts that check a start-up.
    void log(const wxString& text);
    bool echo_log_to_stdout = false;

    // Makes the progress report of a load (a dialog that appears when the load is slow).
    std::function<load_progress(const wxString& message)> make_progress;
    // And of a job of several steps (making a DEM), which it may cancel.
    std::function<step_progress(const wxString& message)> make_steps;

    // The project: everything the window's commands work on.
    project state;
    int n_xs = 0; // as Define XS last read it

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
    void OnSaveDem(wxCommandEvent& event);
    void OnSaveMergedPoints(wxCommandEvent& event);
    void OnSaveResults(wxCommandEvent& event);
    // Load XSs from a GIS vector file: asks the layer and the order, then reads the lines into
    // `read` (the log's lines). False when cancelled.
    bool load_cross_section_lines(const std::string& path, std::vector<std::string>& read);
    void OnSettings(wxCommandEvent& event);
    void OnCompareXs(wxCommandEvent& event);
    void OnShowXsProfiles(wxCommandEvent& event);
    void OnResults(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnSaveProject(wxCommandEvent& event);
    void OnSaveProjectAs(wxCommandEvent& event);
    void OnRecentProject(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnEditXs(wxCommandEvent& event);
    void OnQuickHelp(wxCommandEvent& event);

    // Projects: what the window holds saved as one `.quendal` file. The title shows the
    // project's name and a "*" while what it would save differs from what was saved.
    bool open_project(const wxString& path);
    bool save_project_to(const wxString& path);
    bool project_changed() const;
    wxString project_path;
    wxFileHistory* RecentProjects;

private:
    void create_controls();
    // The log's lines for a terrain just read (its name, what the load said).
    void log_terrain_loaded(const std::vector<std::string>& paths);
    void create_menus();
    void connect_handlers();
    bool save_site_asking_where();
    bool save_cross_sections_asking_where();
    bool may_close();
    // Asks before work would be replaced (New, Open, Load XSs over clicked cross-sections);
    // true when the command may go on.
    bool may_replace(const wxString& what_replaces);
    bool unsaved_project_work() const;
    std::string current_project_text() const;
    void show_project_title();
    std::string saved_project_text_;

    wxDECLARE_EVENT_TABLE();
};
