// The main window: construction, layout, menus and the wiring of its commands.

#include "gui/app/quendal_frame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filehistory.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "core/io/terrain_formats.h"
#include "core/model/run.h"
#include "gui/app/load_progress_dialog.h"

const long QuendalFrame::ID_BUTTON1 = wxNewId();
const long QuendalFrame::ID_BUTTON2 = wxNewId();
const long QuendalFrame::ID_BUTTON3 = wxNewId();
const long QuendalFrame::ID_BUTTON4 = wxNewId();
const long QuendalFrame::ID_BUTTON5 = wxNewId();
const long QuendalFrame::ID_BUTTON6 = wxNewId();
const long QuendalFrame::ID_TEXTCTRL1 = wxNewId();
const long QuendalFrame::ID_TEXTCTRL2 = wxNewId();
const long QuendalFrame::ID_TEXTCTRL3 = wxNewId();
const long QuendalFrame::ID_TEXTCTRL4 = wxNewId();
const long QuendalFrame::ID_TEXTCTRL5 = wxNewId();
const long QuendalFrame::ID_CHECKBOX1 = wxNewId();
const long QuendalFrame::ID_STATICTEXT1 = wxNewId();
const long QuendalFrame::ID_STATICTEXT2 = wxNewId();
const long QuendalFrame::ID_STATICTEXT3 = wxNewId();
const long QuendalFrame::ID_STATICTEXT4 = wxNewId();
const long QuendalFrame::ID_MENU_QUIT = wxNewId();
const long QuendalFrame::ID_MENU_LOAD_XS = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_SITE = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_DEM = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_MERGED = wxNewId();
const long QuendalFrame::ID_MENU_SETTINGS = wxNewId();
const long QuendalFrame::ID_MENU_COMPARE_XS = wxNewId();
const long QuendalFrame::ID_MENU_ABOUT = wxNewId();
const long QuendalFrame::ID_STATUSBAR1 = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_XS = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_RESULTS = wxNewId();
const long QuendalFrame::ID_MENU_LOAD_THALWEG = wxNewId();
const long QuendalFrame::ID_MENU_SHOW_XS_PROFILES = wxNewId();
const long QuendalFrame::ID_MENU_RESULTS = wxNewId();
const long QuendalFrame::ID_MENU_NEW_PROJECT = wxNewId();
const long QuendalFrame::ID_MENU_OPEN_PROJECT = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_PROJECT = wxNewId();
const long QuendalFrame::ID_MENU_SAVE_PROJECT_AS = wxNewId();
const long QuendalFrame::ID_KEY_RUN = wxNewId();
const long QuendalFrame::ID_MENU_UNDO = wxNewId();
const long QuendalFrame::ID_MENU_REDO = wxNewId();
const long QuendalFrame::ID_KEY_REDO = wxNewId();
const long QuendalFrame::ID_MENU_EDIT_XS = wxNewId();
const long QuendalFrame::ID_MENU_QUICK_HELP = wxNewId();

namespace
{
// A file dialog's entry for terrain formats: "name (*.a;*.b)|*.a;*.b", the pattern matching
// capitals too where deliveries use them.
std::string terrain_filter(const std::string& name, const std::vector<std::string>& formats)
{
    std::string shown, patterns;
    for (const std::string& format_name : formats) {
        const terrain_format& format = terrain_format_named(format_name);
        for (const std::string& ext : format.extensions) {
            shown += (shown.empty() ? "*." : ";*.") + ext;
            patterns += (patterns.empty() ? "*." : ";*.") + ext;
            if (format.capitals_too) {
                std::string capitals = ext;
                std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                patterns += ";*." + capitals;
            }
        }
    }
    return name + " (" + shown + ")|" + patterns;
}

// Every format the reader reads, in the table's order.
std::string family_filter(terrain_reader reader)
{
    std::vector<std::string> formats;
    for (const terrain_format& format : terrain_formats())
        if (format.reader == reader)
            formats.push_back(format.name);
    return terrain_filter(terrain_family_of(reader).name, formats);
}

// The text formats people pick by hand; the others are chosen through "Terrain files".
std::string text_points_filter()
{
    return terrain_filter(terrain_family_of(terrain_reader::text_points).name, {"Text points", "x y z points"});
}
} // namespace

wxBEGIN_EVENT_TABLE(QuendalFrame, wxFrame)
wxEND_EVENT_TABLE()

QuendalFrame::QuendalFrame(wxWindow* parent, wxWindowID id)
{
    // A title, so that the window can be told apart in the taskbar and by the window manager.
    Create(parent, id, "Quendal", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "id");
    SetClientSize(wxSize(790, 480));
    create_controls();
    create_menus();

    status_bar = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
    const int widths[1] = {-1};
    const int styles[1] = {wxSB_NORMAL};
    status_bar->SetFieldsCount(1, widths);
    status_bar->SetStatusStyles(1, styles);
    SetStatusBar(status_bar);
    SetClientSize(wxSize(790, 480)); // the menu and status bars took their height from it

    // Cross-section files first: points as text, or lines in a GIS file; then each of those,
    // the other point formats the reader takes, and every file.
    const std::string gis_lines = "*.gpkg;*.shp;*.geojson;*.json;*.fgb;*.dxf;*.kml";
    const std::string section_points = terrain_filter("Cross-section points", {"Text points", "x y z points", "CSV points"});
    const std::string point_patterns = section_points.substr(section_points.find('|') + 1);
    load_xs_dialog = new wxFileDialog(
        this, "Load cross-sections", wxEmptyString, wxEmptyString,
        "Cross-section files (*.txt;*.xyz;*.csv;" + gis_lines + ")|" + point_patterns + ";" + gis_lines + "|" +
            section_points + "|Cross-section lines, GIS (" + gis_lines + ")|" + gis_lines + "|" +
            family_filter(terrain_reader::raster) + "|" +
            terrain_filter(terrain_family_of(terrain_reader::las).name, {"LAS"}) + "|All files|*",
        wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    load_dmt_dialog = new wxFileDialog(this, "Select the terrain: one file, or several tiles", wxEmptyString, wxEmptyString,
                                 terrain_filter("Terrain files", {"Text points", "x y z points", "CSV points", "LAS",
                                                                  "LAZ", "GeoTIFF", "ESRI ASCII grid"}) +
                                     "|" + text_points_filter() + "|" + family_filter(terrain_reader::raster) + "|" +
                                     family_filter(terrain_reader::las) + "|All files|*",
                                 wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                                 "DmtDialog");
    // The site can be saved in three forms; the save dialog asks before replacing a file.
    save_site_dialog = new wxFileDialog(
        this, "Save site", wxEmptyString, wxEmptyString,
        "Site, Armadillo text (*.txt)|*.txt|Site, x y z points (*.xyz)|*.xyz|Site, CSV (*.csv)|*.csv",
        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "wxFileDialog");

    save_xs_dialog = new wxFileDialog(this, "Save cross-sections", wxEmptyString, wxEmptyString,
                                   "Cross-section points (*.txt;*.xyz)|*.txt;*.xyz|"
                                   "Cross-section lines, GeoPackage (*.gpkg)|*.gpkg|"
                                   "Cross-section lines, Shapefile (*.shp)|*.shp|"
                                   "Cross-section lines, GeoJSON (*.geojson)|*.geojson",
                                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                                   "wxFileDialog");

    save_dem_dialog = new wxFileDialog(this, "Save DEM", wxEmptyString, wxEmptyString,
                                   "GeoTIFF DEM, tiled and compressed (*.tif)|*.tif|"
                                   "Cloud Optimized GeoTIFF DEM (*.tif)|*.tif",
                                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                                   "wxFileDialog");
    save_merged_dialog = new wxFileDialog(this, "Save merged points", wxEmptyString, wxEmptyString,
                                   "x y z points (*.xyz)|*.xyz", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                                   wxDefaultPosition, wxDefaultSize, "wxFileDialog");
    save_results_dialog = new wxFileDialog(this, "Save results", wxEmptyString, wxEmptyString,
                                   "Results for GIS, GeoPackage (*.gpkg)|*.gpkg", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                                   wxDefaultPosition, wxDefaultSize, "wxFileDialog");

    places.project_path = [this] { return project_path; };
    connect_handlers();
    make_progress = [this](const wxString& message) { return progress_dialog_for(this, message); };
    make_steps = [this](const wxString& message) { return steps_dialog_for(this, message); };

    log_field->Clear();
    dmt_loaded_box->SetValue(false);
    log_field->Clear();
    xs_count_field->Clear();
    radius_field->Clear();
    q_field->Clear();
    n_field->Clear();
    xs_count_field->AppendText("10");
    radius_field->AppendText("10");
    q_field->AppendText("---");
    n_field->AppendText("0.03");
    saved_project_text_ = current_project_text(); // a fresh session has nothing to save
}

QuendalFrame::~QuendalFrame()
{
    recent_projects->Save(*wxConfig::Get());
    delete recent_projects;
}

void QuendalFrame::create_controls()
{
    const auto button = [this](long id, const char* label, wxPoint at, wxSize size, const char* name) {
        return new wxButton(this, id, label, at, size, 0, wxDefaultValidator, name);
    };
    load_dmt_button = button(ID_BUTTON1, "Load DMT", wxPoint(32, 40), wxDefaultSize, "ID_BUTTON1");
    show_dmt_button = button(ID_BUTTON2, "Show DMT", wxPoint(145, 40), wxDefaultSize, "ID_BUTTON2");
    define_xs_button = button(ID_BUTTON3, "Define XS", wxPoint(32, 200), wxDefaultSize, "ID_BUTTON3");
    show_parameters_button = button(ID_BUTTON4, "Show used parameters", wxPoint(415, 390), wxSize(165, 28), "ID_BUTTON4");
    show_points_button = button(ID_BUTTON5, "Show defined points", wxPoint(590, 390), wxSize(165, 28), "ID_BUTTON5");
    run_button = button(ID_BUTTON6, "RUN", wxPoint(32, 390), wxSize(90, 28), "ID_BUTTON6");

    const auto field = [this](long id, wxPoint at, wxSize size, long style, const char* name) {
        return new wxTextCtrl(this, id, wxEmptyString, at, size, style, wxDefaultValidator, name);
    };
    log_field = field(ID_TEXTCTRL1, wxPoint(495, 40), wxSize(265, 335), wxTE_MULTILINE, "ID_TEXTCTRL1");
    xs_count_field = field(ID_TEXTCTRL2, wxPoint(260, 135), wxDefaultSize, 0, "ID_TEXTCTRL2");
    radius_field = field(ID_TEXTCTRL3, wxPoint(260, 165), wxDefaultSize, 0, "ID_TEXTCTRL3");
    q_field = field(ID_TEXTCTRL4, wxPoint(260, 255), wxDefaultSize, 0, "ID_TEXTCTRL4");
    n_field = field(ID_TEXTCTRL5, wxPoint(260, 285), wxDefaultSize, 0, "ID_TEXTCTRL5");
    xs_count_field->SetValue("10");
    radius_field->SetValue("10");
    q_field->SetValue("---");
    n_field->SetValue("0.03");

    dmt_loaded_box = new wxCheckBox(this, ID_CHECKBOX1, "DMT is loaded", wxPoint(32, 80), wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX1");
    const auto label = [this](long id, const char* text, wxPoint at, const char* name) {
        return new wxStaticText(this, id, text, at, wxDefaultSize, 0, name);
    };
    xs_count_label = label(ID_STATICTEXT1, "Number of XS :", wxPoint(32, 140), "ID_STATICTEXT1");
    radius_label = label(ID_STATICTEXT2, "Lowest point search radius :", wxPoint(32, 170), "ID_STATICTEXT2");
    radius_unit = new wxStaticText(this, wxID_ANY, "m", wxPoint(radius_field->GetRect().GetRight() + 6, 170));
    radius_field->SetToolTip("Define XS and GIS lines take each bank's elevation from the lowest terrain point "
                             "within this many metres of the click");
    xs_count_field->SetToolTip("How many cross-sections Define XS takes (Enter ends it sooner)");
    q_field->SetToolTip("The flow rate Q every cross-section's profile is scaled to carry");
    n_field->SetToolTip("Manning's n of the channel, such as 0.035 for a natural river");
    q_label = label(ID_STATICTEXT3, "Flow rate (m3/s) :", wxPoint(32, 260), "ID_STATICTEXT3");
    n_label = label(ID_STATICTEXT4, "Manning's roughness coefficient :", wxPoint(32, 290), "ID_STATICTEXT4");
    dmt_loaded_box->SetValue(false);
}

void QuendalFrame::create_menus()
{
    auto* bar = new wxMenuBar();
    // File as desktops have it: loads, projects, saves, Quit last. The window manager's
    // Alt+F4 closes the window through the same questions as Quit.
    auto* file = new wxMenu();
    file->Append(ID_BUTTON1, "&Load DMT...\tCtrl-L", "Load the terrain: one file, or several tiles");
    load_xs_item = new wxMenuItem(file, ID_MENU_LOAD_XS, "Load &XSs", "Load cross-sections: points or GIS lines",
                                  wxITEM_NORMAL);
    file->Append(load_xs_item);
    file->Append(ID_MENU_LOAD_THALWEG, "Load &thalweg",
                 "A line along the deepest part of the channel: each cross-section it crosses has its deep bank on that side");
    // Projects: the whole session in one file.
    file->AppendSeparator();
    file->Append(ID_MENU_NEW_PROJECT, "&New project\tCtrl-N", "Start again: no terrain, no cross-sections, defaults");
    file->Append(ID_MENU_OPEN_PROJECT, "&Open project...\tCtrl-O", "Open a .quendal project");
    auto* recent = new wxMenu();
    file->AppendSubMenu(recent, "Recent pro&jects");
    recent_projects = new wxFileHistory(8);
    recent_projects->UseMenu(recent);
    recent_projects->Load(*wxConfig::Get());
    recent_projects->AddFilesToMenu();
    show_recent_folders();
    file->Append(ID_MENU_SAVE_PROJECT, "&Save project\tCtrl-S", "Save the session as a .quendal project");
    file->Append(ID_MENU_SAVE_PROJECT_AS, "Save project &as...\tCtrl-Shift-S", "Save the session under another name");
    file->AppendSeparator();
    // Cross-sections clicked with Define XS are kept by saving them as Load XSs reads them.
    save_xs_item = new wxMenuItem(file, ID_MENU_SAVE_XS, "Sav&e XSs", "Save the cross-section points",
                                    wxITEM_NORMAL);
    file->Append(save_xs_item);
    save_site_item = new wxMenuItem(file, ID_MENU_SAVE_SITE, "Save S&ite", "Save the site's bed points",
                                    wxITEM_NORMAL);
    file->Append(save_site_item);
    // The terrain with the site's bed in it, for 2D flow models and GIS.
    save_dem_item = new wxMenuItem(file, ID_MENU_SAVE_DEM, "Save &DEM",
                                     "Save the terrain with the modelled bed burned in, as a GeoTIFF", wxITEM_NORMAL);
    file->Append(save_dem_item);
    save_merged_item = new wxMenuItem(file, ID_MENU_SAVE_MERGED, "Save &merged points",
                                        "Save the terrain points outside the channel and the site's points",
                                        wxITEM_NORMAL);
    file->Append(save_merged_item);
    file->Append(ID_MENU_SAVE_RESULTS, "Save &results",
                 "Save the cross-sections, the channel, the site with its depths and the thalweg as a GeoPackage");
    file->AppendSeparator();
    file->Append(new wxMenuItem(file, ID_MENU_QUIT, "&Quit\tCtrl-Q", "Quit the application", wxITEM_NORMAL));
    bar->Append(file, "&File");

    // Edit and View as desktops have them, with mnemonics; their items are those of More
    // under the same ids, so the greying rules and handlers cover both. More stays as it
    // was for the users and scripts that know it there.
    auto* edit = new wxMenu();
    edit->Append(ID_MENU_UNDO, "&Undo\tCtrl-Z", "Take back the last change to the cross-sections or settings");
    edit->Append(ID_MENU_REDO, "&Redo\tCtrl-Y", "Make the change taken back again");
    edit->AppendSeparator();
    edit->Append(ID_MENU_EDIT_XS, "&Edit XSs", "Select, move, delete, insert and reverse cross-sections on the terrain");
    edit->Append(ID_MENU_SETTINGS, "&Settings", "The model's, the terrain's and the DEM's settings");
    bar->Append(edit, "&Edit");
    auto* view = new wxMenu();
    view->Append(ID_BUTTON2, "Show &DMT", "Plot the terrain and the site");
    view->Append(ID_MENU_SHOW_XS_PROFILES, "Show &XS profiles", "Plot each cross-section of the last RUN");
    view->Append(ID_MENU_RESULTS, "&Results", "The hydraulic report of the last RUN: every cross-section and fill line");
    bar->Append(view, "&View");

    more_menu = new wxMenu();
    settings_item = new wxMenuItem(more_menu, ID_MENU_SETTINGS, "Settings", wxEmptyString, wxITEM_NORMAL);
    more_menu->Append(settings_item);
    compare_xs_item = new wxMenuItem(more_menu, ID_MENU_COMPARE_XS, "Compare XS", wxEmptyString, wxITEM_NORMAL);
    more_menu->Append(compare_xs_item);
    show_xs_profiles_item = new wxMenuItem(more_menu, ID_MENU_SHOW_XS_PROFILES, "Show XS profiles",
                                            "Plot each cross-section of the last RUN", wxITEM_NORMAL);
    more_menu->Append(show_xs_profiles_item);
    results_item = new wxMenuItem(more_menu, ID_MENU_RESULTS, "Results",
                                     "The hydraulic report of the last RUN: every cross-section and fill line",
                                     wxITEM_NORMAL);
    more_menu->Append(results_item);
    // Editing the cross-sections, and undo and redo of the changes to them and the settings.
    more_menu->AppendSeparator();
    more_menu->Append(ID_MENU_EDIT_XS, "Edit XSs", "Select, move, delete, insert and reverse cross-sections on the terrain");
    more_menu->Append(ID_MENU_UNDO, "Undo\tCtrl-Z", "Take back the last change to the cross-sections or settings");
    more_menu->Append(ID_MENU_REDO, "Redo\tCtrl-Y", "Make the change taken back again");
    bar->Append(more_menu, "&More");

    auto* help = new wxMenu();
    help->Append(new wxMenuItem(help, ID_MENU_ABOUT, "About\tF1", "Show info about this application", wxITEM_NORMAL));
    help->Append(ID_MENU_QUICK_HELP, "Quick help\tCtrl-H", "The commands and keys in short");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

std::vector<QuendalFrame::command_rule> QuendalFrame::command_rules()
{
    // As the handlers refuse: RUN needs two cross-sections, Edit XSs a terrain and one,
    // Save DEM and Save merged points a terrain and a site, Results and the profiles a RUN.
    const auto terrain = [](const project& p) { return !p.dmt_points.is_empty(); };
    const auto sections = [](const project& p) { return p.xs_points.n_rows > 0; };
    const auto two_sections = [](const project& p) { return p.xs_points.n_rows >= 4; };
    const auto editable_sections = [](const project& p) { return !p.dmt_points.is_empty() && p.xs_points.n_rows >= 2; };
    const auto site = [](const project& p) { return !p.site_points.is_empty(); };
    const auto run_site = [](const project& p) { return !p.site_points.is_empty() && p.run_site_type.has_value(); };
    const auto terrain_and_site = [](const project& p) {
        return !p.dmt_points.is_empty() && !p.site_points.is_empty() && p.run_site_type.has_value();
    };
    const auto run_sections = [](const project& p) { return p.run_site_type.has_value() && p.xs_table.n_rows > 0; };
    const auto undo = [](const project& p) { return p.can_undo(); };
    const auto redo = [](const project& p) { return p.can_redo(); };
    return {
        {ID_BUTTON2, terrain},                 // Show DMT
        {ID_BUTTON3, terrain},                 // Define XS
        {ID_BUTTON5, sections},                // Show defined points
        {ID_BUTTON6, two_sections},            // RUN
        {ID_MENU_SAVE_XS, sections},
        {ID_MENU_LOAD_THALWEG, sections},
        {ID_MENU_EDIT_XS, editable_sections},
        {ID_MENU_SAVE_SITE, site},
        {ID_MENU_SAVE_RESULTS, run_site},
        {ID_MENU_SAVE_DEM, terrain_and_site},
        {ID_MENU_SAVE_MERGED, terrain_and_site},
        {ID_MENU_SHOW_XS_PROFILES, run_sections},
        {ID_MENU_RESULTS, run_sections},
        {ID_MENU_UNDO, undo},
        {ID_MENU_REDO, redo},
    };
}

void QuendalFrame::connect_handlers()
{
    for (const command_rule& rule : command_rules())
        Bind(
            wxEVT_UPDATE_UI, [this, may_run = rule.may_run](wxUpdateUIEvent& event) { event.Enable(may_run(state)); },
            static_cast<int>(rule.id));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnLoadDmt));
    Connect(ID_BUTTON1, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnLoadDmt)); // File
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnShowDmt));
    Connect(ID_BUTTON2, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnShowDmt)); // View
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnDefineXs));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnShowUsedParameters));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnShowDefinedPoints));
    Connect(ID_BUTTON6, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(QuendalFrame::OnRun));
    Connect(ID_MENU_QUIT, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnQuit));
    Connect(ID_MENU_LOAD_XS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnLoadXs));
    Connect(ID_MENU_SAVE_SITE, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveSite));
    Connect(ID_MENU_SAVE_XS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveXs));
    Connect(ID_MENU_SAVE_DEM, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveDem));
    Connect(ID_MENU_SAVE_MERGED, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveMergedPoints));
    Connect(ID_MENU_SAVE_RESULTS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveResults));
    Connect(ID_MENU_LOAD_THALWEG, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnLoadThalweg));
    Connect(ID_MENU_SETTINGS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSettings));
    Connect(ID_MENU_COMPARE_XS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnCompareXs));
    Connect(ID_MENU_ABOUT, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnAbout));
    Bind(wxEVT_CLOSE_WINDOW, &QuendalFrame::OnClose, this);
    // "DMT is loaded" shows the state; a click does not change it.
    dmt_loaded_box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { dmt_loaded_box->SetValue(!state.dmt_points.is_empty()); });
    Connect(ID_MENU_SHOW_XS_PROFILES, wxEVT_COMMAND_MENU_SELECTED,
            wxCommandEventHandler(QuendalFrame::OnShowXsProfiles));
    Connect(ID_MENU_RESULTS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnResults));
    Connect(ID_MENU_NEW_PROJECT, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnNewProject));
    Connect(ID_MENU_OPEN_PROJECT, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnOpenProject));
    Connect(ID_MENU_SAVE_PROJECT, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveProject));
    Connect(ID_MENU_SAVE_PROJECT_AS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnSaveProjectAs));
    Bind(wxEVT_MENU, &QuendalFrame::OnRecentProject, this, wxID_FILE1, wxID_FILE9);
    // F5 runs, as the RUN button does.
    Connect(ID_KEY_RUN, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnRun));
    Connect(ID_MENU_UNDO, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnUndo));
    Connect(ID_MENU_REDO, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnRedo));
    Connect(ID_KEY_REDO, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnRedo));
    Connect(ID_MENU_EDIT_XS, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnEditXs));
    Connect(ID_MENU_QUICK_HELP, wxEVT_COMMAND_MENU_SELECTED, wxCommandEventHandler(QuendalFrame::OnQuickHelp));
    wxAcceleratorEntry keys[3];
    keys[0].Set(wxACCEL_NORMAL, WXK_F5, static_cast<int>(ID_KEY_RUN));
    keys[1].Set(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', static_cast<int>(ID_KEY_REDO));
    keys[2].Set(wxACCEL_CTRL, 'Q', static_cast<int>(ID_MENU_QUIT));
    SetAcceleratorTable(wxAcceleratorTable(3, keys));
    // The title follows the project's saved state.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        show_project_title();
        // GTK updates a menu only when it opens; its items' keys (Ctrl-Z) follow the state now.
        GetMenuBar()->UpdateMenus();
        event.Skip();
    });
}

void QuendalFrame::log(const wxString& text)
{
    log_field->AppendText(text);
    if (echo_log_to_stdout) {
        std::fputs(text.utf8_str().data(), stdout);
        std::fflush(stdout);
    }
}
