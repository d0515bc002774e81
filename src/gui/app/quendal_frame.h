#pragma once
// The main window: its controls, menus and file dialogs, the project state it owns from
// start to exit, and every command of the program.

#include <functional>
#include <string>
#include <vector>

#include <armadillo>
#include <wx/frame.h>

#include "core/io/whitespace_loader.h"
#include "core/project/project.h"
#include "gui/app/file_places.h"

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
        ID_MENU_SAVE_RESULTS, ID_MENU_LOAD_THALWEG;
    static const long ID_MENU_RESULTS;
    static const long ID_MENU_NEW_PROJECT, ID_MENU_OPEN_PROJECT, ID_MENU_SAVE_PROJECT, ID_MENU_SAVE_PROJECT_AS,
        ID_KEY_RUN, ID_MENU_UNDO, ID_MENU_REDO, ID_KEY_REDO, ID_MENU_EDIT_XS, ID_MENU_QUICK_HELP;
    static const long ID_STATUSBAR1;

    wxButton* load_dmt_button;
    wxButton* show_dmt_button;
    wxButton* define_xs_button;
    wxButton* show_parameters_button;
    wxButton* show_points_button;
    wxButton* run_button;
    wxTextCtrl* log_field;
    wxTextCtrl* xs_count_field; // number of cross-sections Define XS asks for
    wxTextCtrl* radius_field;   // lowest point search radius
    wxTextCtrl* q_field;        // flow rate Q
    wxTextCtrl* n_field;        // Manning's n
    wxCheckBox* dmt_loaded_box; // "DMT is loaded"
    wxStaticText* xs_count_label;
    wxStaticText* radius_label;
    wxStaticText* radius_unit; // "m" beside the radius field
    wxStaticText* q_label;
    wxStaticText* n_label;
    wxMenuItem* load_xs_item;
    wxMenuItem* save_site_item;
    wxMenuItem* save_dem_item;
    wxMenuItem* save_merged_item;
    wxMenuItem* save_xs_item;
    wxMenu* more_menu;
    wxMenuItem* settings_item;
    wxMenuItem* compare_xs_item;
    wxMenuItem* show_xs_profiles_item;
    wxMenuItem* results_item;
    wxStatusBar* status_bar;
    wxFileDialog* load_xs_dialog;
    wxFileDialog* load_dmt_dialog; // one file or several (tiles)
    wxFileDialog* save_site_dialog;
    wxFileDialog* save_xs_dialog;
    wxFileDialog* save_dem_dialog;
    wxFileDialog* save_merged_dialog;
    wxFileDialog* save_results_dialog; // GeoPackage
    file_places places;                // where each kind of file was chosen last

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

    // What each command needs before it can run. The button or menu item of a command that
    // cannot run now is greyed out; its handler still refuses on its own, since keys (F5) and
    // direct calls reach it all the same. Commands without a rule can always run.
    struct command_rule
    {
        long id;
        bool (*may_run)(const project&);
    };
    static std::vector<command_rule> command_rules();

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
    void OnLoadThalweg(wxCommandEvent& event);
    // Load XSs from a GIS vector file: asks the layer and the order, then reads the lines into
    // `read` (the log's lines). False when cancelled.
    bool load_cross_section_lines(const std::string& path, std::vector<std::string>& read);
    bool ask_section_order(const std::string& path, const std::vector<std::string>& layers,
                           vector_section_options& options);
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
    std::string last_dem_path; // the DEM Save DEM wrote last, for a QGIS project of the results
    wxFileHistory* recent_projects;
    void show_recent_folders();

private:
    void create_controls();
    // The log's lines for a terrain just read (its name, what the load said).
    void log_terrain_loaded(const std::vector<std::string>& paths);
    // Sets "Number of XS" to the number of cross-sections there are (none: left as typed).
    void show_xs_count();
    void create_menus();
    void connect_handlers();
    bool save_site_asking_where();
    bool save_cross_sections_asking_where();
    bool may_close();
    // Whether saving the project keeps the site too: a RUN of it would build the same.
    bool project_keeps_site() const;
    // Asks before work would be replaced (New, Open, Load XSs over clicked cross-sections);
    // true when the command may go on.
    bool may_replace(const wxString& what_replaces);
    bool unsaved_project_work() const;
    std::string current_project_text() const;
    void show_project_title();
    std::string saved_project_text_;
    std::string no_site_said_for_; // the terrain (file and stamp) Show DMT said it of

    wxDECLARE_EVENT_TABLE();
};
