#include "gui/dialogs/sett_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/dem/dem_raster.h"
#include "core/io/field_numbers.h"
#include "core/io/las_reader.h"
#include "core/model/settings.h"
#include "gui/app/messages.h"
#include "gui/dialogs/fit_screen.h"
#include "gui/dialogs/profil.h"

#include <algorithm>

const long sett_dlg::ID_STATICTEXT1 = wxNewId();
const long sett_dlg::ID_STATICTEXT2 = wxNewId();
const long sett_dlg::ID_STATICTEXT3 = wxNewId();
const long sett_dlg::ID_STATICTEXT4 = wxNewId();
const long sett_dlg::ID_STATICTEXT5 = wxNewId();
const long sett_dlg::ID_STATICTEXT6 = wxNewId();
const long sett_dlg::ID_TEXTCTRL1 = wxNewId();
const long sett_dlg::ID_TEXTCTRL2 = wxNewId();
const long sett_dlg::ID_TEXTCTRL3 = wxNewId();
const long sett_dlg::ID_TEXTCTRL4 = wxNewId();
const long sett_dlg::ID_STATICTEXT7 = wxNewId();
const long sett_dlg::ID_STATICTEXT8 = wxNewId();
const long sett_dlg::ID_STATICTEXT9 = wxNewId();
const long sett_dlg::ID_STATICTEXT10 = wxNewId();
const long sett_dlg::ID_STATICTEXT11 = wxNewId();
const long sett_dlg::ID_STATICTEXT12 = wxNewId();
const long sett_dlg::ID_BUTTON4 = wxNewId();
const long sett_dlg::ID_BUTTON5 = wxNewId();
const long sett_dlg::ID_STATICTEXT13 = wxNewId();
const long sett_dlg::ID_CHOICE1 = wxNewId();
const long sett_dlg::ID_STATICTEXT14 = wxNewId();
const long sett_dlg::ID_STATICTEXT15 = wxNewId();
const long sett_dlg::ID_STATICTEXT16 = wxNewId();
const long sett_dlg::ID_TEXTCTRL5 = wxNewId();
const long sett_dlg::ID_TEXTCTRL6 = wxNewId();
const long sett_dlg::ID_TEXTCTRL7 = wxNewId();
const long sett_dlg::ID_STATICTEXT17 = wxNewId();
const long sett_dlg::ID_STATICTEXT18 = wxNewId();
const long sett_dlg::ID_TEXTCTRL8 = wxNewId();
const long sett_dlg::ID_TEXTCTRL9 = wxNewId();
const long sett_dlg::ID_TEXTCTRL10 = wxNewId();
const long sett_dlg::ID_CHOICE2 = wxNewId();
const long sett_dlg::ID_CHOICE3 = wxNewId();
const long sett_dlg::ID_STATICTEXT19 = wxNewId();
const long sett_dlg::ID_STATICTEXT20 = wxNewId();
const long sett_dlg::ID_STATICTEXT21 = wxNewId();
const long sett_dlg::ID_STATICTEXT22 = wxNewId();
const long sett_dlg::ID_TEXTCTRL11 = wxNewId();
const long sett_dlg::ID_CHECKBOX1 = wxNewId();
const long sett_dlg::ID_STATICTEXT23 = wxNewId();
const long sett_dlg::ID_CHOICE4 = wxNewId();
const long sett_dlg::ID_STATICTEXT24 = wxNewId();
const long sett_dlg::ID_CHOICE5 = wxNewId();
const long sett_dlg::ID_CHOICE6 = wxNewId();
const long sett_dlg::ID_STATICTEXT25 = wxNewId();
const long sett_dlg::ID_STATICTEXT26 = wxNewId();
const long sett_dlg::ID_TEXTCTRL12 = wxNewId();
const long sett_dlg::ID_BUTTON1 = wxNewId();
const long sett_dlg::ID_BUTTON2 = wxNewId();
const long sett_dlg::ID_BUTTON3 = wxNewId();

namespace
{
const wxString default_texts[7] = {defaults::param_texts[0],
                                   defaults::param_texts[1],
                                   defaults::param_texts[2],
                                   defaults::param_texts[3],
                                   wxString::Format("%i", defaults::n_points_between_xs),
                                   wxString::Format("%i", defaults::n_points_in_xs),
                                   defaults::depth_step_text};

double decimal(const wxTextCtrl* field) { return leading_double(field->GetValue().utf8_string()); }

// A value as a field shows it: the default's own text when it is the default.
wxString text_for(double value, double default_value, const wxString& default_text)
{
    return value == default_value ? default_text : wxString(field_text(value));
}

// Reads a field as `rule` asks; a refusal focuses the field and says why. False then.
bool read_field(wxTextCtrl* field, const char* name, const number_rule& rule, double& value)
{
    try {
        value = read_number(name, field->GetValue().utf8_string(), rule);
        return true;
    } catch (const input_refused& e) {
        field->SetFocus();
        show_message(e.what());
        return false;
    }
}

// A length that may be left empty: none when empty.
bool read_optional_length(wxTextCtrl* field, const char* name, std::optional<double>& value)
{
    value.reset();
    if (field->GetValue().utf8_string().find_first_not_of(" \t") == std::string::npos)
        return true;
    double length = 0;
    if (!read_field(field, name, rules::non_negative, length))
        return false;
    value = length;
    return true;
}
} // namespace

sett_dlg::sett_dlg(wxWindow* parent, const project_settings& value, wxWindowID id, const wxPoint& pos)
    : shown_(value)
{
    Create(parent, id, "Settings", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX, "id");
    create_controls();
    // Enter is OK, Escape is Cancel.
    ok_button->SetDefault();
    close_on_escape(this, ID_BUTTON2);
    fit_to(wxRect());
    if (pos != wxDefaultPosition)
        Move(pos);

    Connect(ID_CHOICE1, wxEVT_COMMAND_CHOICE_SELECTED, wxCommandEventHandler(sett_dlg::OnSiteTypeChosen));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(sett_dlg::OnOk));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(sett_dlg::OnCancel));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(sett_dlg::OnDefault));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(sett_dlg::OnShowComparison));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(sett_dlg::OnUseComparisonParameters));

    if (value.comparison_params)
        cmp_params_ = arma::mat(*value.comparison_params);
    use_comparison_button->Enable(cmp_params_.n_elem >= 4);
    show(value);
}

sett_dlg::~sett_dlg() = default;

// What each older setting means, as the newer ones already say beside their fields.
void sett_dlg::add_tooltips()
{
    const wxString range = " The range beside it is where the equation was calibrated; outside it a RUN warns.";
    intercept_field->SetToolTip("The shaping equation's constant term." + range);
    a_field->SetToolTip("The shaping equation's factor of p_brehy, the ratio of the two banks' lengths." + range);
    b_field->SetToolTip("The shaping equation's factor of p_uhly, the bend term." + range);
    st_field->SetToolTip("The shape's first exponent (alpha); the second is x times ST." + range);
    site_type_choice->SetToolTip("How the fill joins consecutive cross-sections: the site type's rule.");
    points_between_field->SetToolTip("Fill lines between two consecutive cross-sections.");
    points_in_field->SetToolTip("Points across each cross-section and fill line, bank to bank.");
    depth_step_field->SetToolTip("How much deeper each step of the depth iteration scales the profile, in metres: "
                                 "the iteration ends one step after the discharge reaches Q.");
    formula_choice->SetToolTip("The discharge the depth iteration scales each profile to: A (R S)^1/2 / n, or "
                               "Manning's A R^2/3 S^1/2 / n.");
    cells_choice->SetToolTip("Where a DEM's cells lie: centred on a lattice terrain's points when the cell is a "
                             "whole multiple of their spacing, or edges on whole multiples of the cell.");
    show_comparison_button->SetToolTip("Compare the modelled shape with a measured cross-section.");
    use_comparison_button->SetToolTip("Take the parameters the last comparison fitted.");
}

void sett_dlg::create_controls()
{
    const auto label = [this](long id, const char* text, const char* name) {
        return new wxStaticText(this, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
    };
    const auto field = [this](long id, const wxString& text, wxSize size, const char* name) {
        return new wxTextCtrl(this, id, text, wxDefaultPosition, size, 0, wxDefaultValidator, name);
    };
    const auto button = [this](long id, const char* text, wxSize size, const char* name) {
        return new wxButton(this, id, text, wxDefaultPosition, size, 0, wxDefaultValidator, name);
    };
    const int gap = 6;

    // Left: the shaping equation, its parameters with their calibrated ranges, the comparison.
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(label(ID_STATICTEXT1, "Equation :", "ID_STATICTEXT1"));
    left->Add(label(ID_STATICTEXT2, "x = intercept + a*p_brehy + b*p_uhly", "ID_STATICTEXT2"), 0, wxTOP, gap);
    auto* params = new wxFlexGridSizer(3, wxSize(12, gap));
    params->AddSpacer(0);
    params->AddSpacer(0);
    params->Add(label(ID_STATICTEXT7, "Range :", "ID_STATICTEXT7"), 0, wxALIGN_CENTER_HORIZONTAL);
    // Wide enough for a fitted value with all its digits (1.2963551234).
    const wxSize wide(150, -1);
    const auto parameter = [&](long label_id, const char* text, const char* label_name, long id,
                               const wxString& value, const char* name, long range_id, const char* range,
                               const char* range_name) {
        params->Add(label(label_id, text, label_name), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* f = field(id, value, wide, name);
        params->Add(f, 0, wxALIGN_CENTER_VERTICAL);
        params->Add(label(range_id, range, range_name), 0, wxALIGN_CENTER_VERTICAL);
        return f;
    };
    intercept_field = parameter(ID_STATICTEXT3, "Intercept =", "ID_STATICTEXT3", ID_TEXTCTRL1, default_texts[0],
                                "ID_TEXTCTRL1", ID_STATICTEXT8, "(  1.00896 ;  1.19303 )", "ID_STATICTEXT8");
    a_field = parameter(ID_STATICTEXT4, "a =", "ID_STATICTEXT4", ID_TEXTCTRL2, default_texts[1], "ID_TEXTCTRL2",
                        ID_STATICTEXT9, "( -0.17584 ; -0.01348 )", "ID_STATICTEXT9");
    b_field = parameter(ID_STATICTEXT5, "b =", "ID_STATICTEXT5", ID_TEXTCTRL3, default_texts[2], "ID_TEXTCTRL3",
                        ID_STATICTEXT10, "(  0.01179 ;  0.20065 )", "ID_STATICTEXT10");
    st_field = parameter(ID_STATICTEXT6, "ST =", "ID_STATICTEXT6", ID_TEXTCTRL4, default_texts[3], "ID_TEXTCTRL4",
                         ID_STATICTEXT11, "( 1.38 ; 1.70 )", "ID_STATICTEXT11");
    left->Add(params, 0, wxTOP, gap);
    left->Add(label(ID_STATICTEXT12, "Visual comparison between modelled and measured XS :", "ID_STATICTEXT12"), 0,
              wxTOP, 4 * gap);
    show_comparison_button = button(ID_BUTTON4, "Show comparison", wxSize(340, -1), "ID_BUTTON4");
    left->Add(show_comparison_button, 0, wxTOP, gap);
    use_comparison_button = button(ID_BUTTON5, "Use comparison parameters", wxSize(216, -1), "ID_BUTTON5");
    left->Add(use_comparison_button, 0, wxTOP, gap);
    auto* bend = new wxBoxSizer(wxHORIZONTAL);
    bend->Add(label(ID_STATICTEXT23, "Bend term :", "ID_STATICTEXT23"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    bend_term_choice = new wxChoice(this, ID_CHOICE4, wxDefaultPosition, wxSize(118, -1), 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE4");
    bend->Add(bend_term_choice, 0, wxALIGN_CENTER_VERTICAL);
    left->Add(bend, 0, wxTOP, 2 * gap);
    bend_term_choice->Append("river");
    bend_term_choice->Append("map");
    bend_term_choice->SetSelection(0);
    bend_term_choice->SetToolTip("The shaping equation's angle term: river, the change of direction between "
                                 "consecutive cross-sections; map, the compass angles of the map, as results "
                                 "made before the river's term had them.");

    // Right: the site, the run's counts and step, how the terrain is read and a DEM made.
    auto* right = new wxFlexGridSizer(2, wxSize(12, gap));
    right->AddGrowableCol(1);
    const auto row = [&](long label_id, const char* text, const char* label_name, wxWindow* control) {
        right->Add(label(label_id, text, label_name), 0, wxALIGN_CENTER_VERTICAL);
        right->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxEXPAND);
    };
    // A field with its unit beside it.
    const auto row_in = [&](long label_id, const char* text, const char* label_name, wxWindow* control,
                            const char* unit) {
        right->Add(label(label_id, text, label_name), 0, wxALIGN_CENTER_VERTICAL);
        auto* with_unit = new wxBoxSizer(wxHORIZONTAL);
        with_unit->Add(control, 1, wxALIGN_CENTER_VERTICAL);
        with_unit->Add(new wxStaticText(this, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
        right->Add(with_unit, 0, wxALIGN_CENTER_VERTICAL | wxEXPAND);
    };
    site_type_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(228, -1), 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE1");
    site_type_choice->Append("Kelmer et al. (2011) {type 1}");
    site_type_choice->Append("Sarnik and Olbe (2017) {type 2}");
    site_type_choice->Append("Tarvel et al. (2014) {type 3}");
    site_type_choice->SetSelection(static_cast<int>(defaults::site_type));
    row(ID_STATICTEXT13, "Site type :", "ID_STATICTEXT13", site_type_choice);
    const wxSize narrow(80, -1);
    points_between_field = field(ID_TEXTCTRL5, default_texts[4], narrow, "ID_TEXTCTRL5");
    row(ID_STATICTEXT14, "Number of points between XS :", "ID_STATICTEXT14", points_between_field);
    points_in_field = field(ID_TEXTCTRL6, default_texts[5], narrow, "ID_TEXTCTRL6");
    row(ID_STATICTEXT15, "Number of points in XS :", "ID_STATICTEXT15", points_in_field);
    depth_step_field = field(ID_TEXTCTRL7, default_texts[6], narrow, "ID_TEXTCTRL7");
    row_in(ID_STATICTEXT16, "Depth iteration step :", "ID_STATICTEXT16", depth_step_field, "m");
    // Two-way choices: the first item is the default.
    const auto choice = [this](long id, const char* first, const char* second, const char* name) {
        auto* c = new wxChoice(this, id, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0, wxDefaultValidator, name);
        c->Append(first);
        c->Append(second);
        c->SetSelection(0);
        return c;
    };
    formula_choice = choice(ID_CHOICE2, "A (R S)^1/2 / n", "Manning: A R^2/3 S^1/2 / n", "ID_CHOICE2");
    row(ID_STATICTEXT19, "Discharge formula :", "ID_STATICTEXT19", formula_choice);
    crs_field = field(ID_TEXTCTRL8, "", wxSize(200, -1), "ID_TEXTCTRL8");
    crs_field->SetToolTip("The DEM's coordinate system when the terrain file has none: an EPSG code such as "
                          "5514, or WKT. Empty: none.");
    row(ID_STATICTEXT17, "Coordinate system :", "ID_STATICTEXT17", crs_field);
    classes_field = field(ID_TEXTCTRL9, "", wxSize(200, -1), "ID_TEXTCTRL9");
    classes_field->SetToolTip("The classes a LAS terrain is read with, such as 2,9. Empty: ground (2) and "
                              "water (9), or every point when the file has neither.");
    row(ID_STATICTEXT18, "LAS classes :", "ID_STATICTEXT18", classes_field);
    right->AddSpacer(0);
    keep_flagged_box = new wxCheckBox(this, ID_CHECKBOX1, "Keep withheld and overlap points", wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX1");
    keep_flagged_box->SetToolTip("A LAS or LAZ terrain's points flagged withheld or overlap are taken too (left "
                                 "out when unticked).");
    right->Add(keep_flagged_box, 0, wxALIGN_CENTER_VERTICAL);
    cells_choice = choice(ID_CHOICE3, "centred on lattice points", "edges on whole multiples", "ID_CHOICE3");
    row(ID_STATICTEXT20, "DEM cells :", "ID_STATICTEXT20", cells_choice);
    fill_choice = choice(ID_CHOICE5, "GDAL's fill", "ours, on every core", "ID_CHOICE5");
    fill_choice->SetToolTip("Who fills the DEM's cells without a point within two cells of one; both weigh the "
                            "nearest cells with data by the inverse of their distance.");
    row(ID_STATICTEXT24, "DEM gap fill :", "ID_STATICTEXT24", fill_choice);
    taper_field = field(ID_TEXTCTRL10, "", wxSize(200, -1), "ID_TEXTCTRL10");
    taper_field->SetToolTip("How far beyond the first and last cross-section the burned bed rises back to the "
                            "terrain. Empty: the end cross-section's width; 0: the channel ends cut.");
    row(ID_STATICTEXT21, "DEM transition (m) :", "ID_STATICTEXT21", taper_field);
    bed_between_choice = choice(ID_CHOICE6, "the channel the terrain shows", "the sections' fill", "ID_CHOICE6");
    bed_between_choice->SetToolTip("How a DEM's bed is shaped between cross-sections: along the channel the scan "
                                   "shows as water, each profile carrying Q (a new project's); or the site RUN "
                                   "built (a project saved before this choice keeps it).");
    row(ID_STATICTEXT25, "Bed between sections :", "ID_STATICTEXT25", bed_between_choice);
    water_tolerance_field = field(ID_TEXTCTRL12, "", wxSize(200, -1), "ID_TEXTCTRL12");
    water_tolerance_field->SetToolTip("How far above the water surface the terrain still counts as the channel's "
                                      "water, in metres.");
    row(ID_STATICTEXT26, "Water tolerance (m) :", "ID_STATICTEXT26", water_tolerance_field);
    corridor_field = field(ID_TEXTCTRL11, "", wxSize(200, -1), "ID_TEXTCTRL11");
    corridor_field->SetToolTip("Metres around the cross-sections' outline: a terrain loaded while cross-sections "
                               "are there keeps only its points within this distance. Empty or 0: every point.");
    row_in(ID_STATICTEXT22, "Corridor :", "ID_STATICTEXT22", corridor_field, "m");
    add_tooltips();

    ok_button = button(ID_BUTTON1, "OK", wxDefaultSize, "ID_BUTTON1");
    cancel_button = button(ID_BUTTON2, "Cancel", wxDefaultSize, "ID_BUTTON2");
    default_button = button(ID_BUTTON3, "Default", wxDefaultSize, "ID_BUTTON3");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok_button);
    buttons->Add(cancel_button, 0, wxLEFT, 2 * gap);
    buttons->Add(default_button, 0, wxLEFT, 2 * gap);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(left, 0, wxRIGHT, 40);
    columns->Add(right, 1, wxEXPAND);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(columns, 1, wxEXPAND | wxALL, 24);
    whole->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 24);
    SetSizer(whole);
}

void sett_dlg::fit_to(wxRect work_area)
{
    fit_to_screen(this, GetSizer()->GetMinSize(), work_area);
}

// Clears the seven fields, then writes the texts, in the order intercept, a, b, ST,
// points between, points in, step. Each change runs the fields' handlers.
void sett_dlg::fill_fields(const wxString texts[7])
{
    wxTextCtrl* fields[7] = {intercept_field, a_field, b_field, st_field, points_between_field, points_in_field,
                             depth_step_field};
    for (wxTextCtrl* f : fields)
        f->Clear();
    for (int i = 0; i < 7; ++i)
        fields[i]->AppendText(texts[i]);
}

// Every control shows `value`: defaults in their own texts, the rest as they read back.
void sett_dlg::show(const project_settings& value)
{
    const run_settings& run = value.run;
    const arma::mat default_params = defaults::params();
    wxString texts[7];
    for (int k = 0; k < 4; ++k)
        texts[k] = k < static_cast<int>(run.params.n_elem) ? text_for(run.params(k), default_params(0, k), default_texts[k])
                                                           : default_texts[k];
    texts[4] = wxString::Format("%i", run.n_points_between_xs);
    texts[5] = wxString::Format("%i", run.n_points_in_xs);
    texts[6] = text_for(run.depth_step, defaults::depth_step, default_texts[6]);
    fill_fields(texts);
    site_type_choice->SetSelection(static_cast<int>(run.site_type));
    formula_choice->SetSelection(run.formula == discharge_formula::manning ? 1 : 0);
    bend_term_choice->SetSelection(run.bend == bend_term::map ? 1 : 0);

    const terrain_settings& terrain = value.terrain;
    crs_field->ChangeValue(wxString::FromUTF8(terrain.crs));
    wxString list;
    for (const int c : terrain.las_classes)
        list += (list.empty() ? "" : ",") + wxString::Format("%d", c);
    classes_field->ChangeValue(list);
    keep_flagged_box->SetValue(terrain.keep_flagged);
    corridor_field->ChangeValue(terrain.corridor > 0 ? field_text(terrain.corridor) : wxString());

    cells_choice->SetSelection(value.dem.alignment == cell_alignment::edge ? 1 : 0);
    fill_choice->SetSelection(value.dem.fill == gap_filler::own ? 1 : 0);
    taper_field->ChangeValue(value.dem.taper ? field_text(*value.dem.taper) : wxString());
    bed_between_choice->SetSelection(value.dem.between == bed_between::sections ? 1 : 0);
    water_tolerance_field->ChangeValue(field_text(value.dem.water_tolerance));
}

arma::mat sett_dlg::parameters_typed() const
{
    arma::mat params(1, 4);
    const wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    for (int k = 0; k < 4; ++k)
        params(0, k) = decimal(fields[k]);
    return params;
}

void sett_dlg::OnSiteTypeChosen(wxCommandEvent&)
{
    // The choice lists the kinds in their own order; no choice keeps the last one.
    if (site_type_choice->GetSelection() < 0)
        site_type_choice->SetSelection(static_cast<int>(shown_.run.site_type));
}

// Every field read whole into `value`; a field that does not read as what it needs keeps
// the dialog open, with the field named and focused. False then.
bool sett_dlg::read_fields(project_settings& value) const
{
    const struct
    {
        wxTextCtrl* field;
        const char* name;
        const number_rule& rule;
    } readings[8] = {
        {intercept_field, "Intercept", rules::any_finite},
        {a_field, "a", rules::any_finite},
        {b_field, "b", rules::any_finite},
        {st_field, "ST", rules::any_finite},
        {points_between_field, "Number of points between XS", rules::points_between_xs},
        {points_in_field, "Number of points in XS", rules::points_in_xs},
        {depth_step_field, "Depth iteration step", rules::depth_step},
        {water_tolerance_field, "Water tolerance", rules::non_negative},
    };
    double numbers[8];
    for (int i = 0; i < 8; ++i)
        if (!read_field(readings[i].field, readings[i].name, readings[i].rule, numbers[i]))
            return false;
    const std::string crs_text = crs_field->GetValue().utf8_string();
    try {
        crs_wkt_of(crs_text, "Coordinate system");
    } catch (const input_refused& e) {
        crs_field->SetFocus();
        show_message(e.what());
        return false;
    }
    try {
        value.terrain.las_classes = read_las_classes(classes_field->GetValue().utf8_string(), "LAS classes");
    } catch (const input_refused& e) {
        classes_field->SetFocus();
        show_message(e.what());
        return false;
    }
    std::optional<double> corridor;
    if (!read_optional_length(taper_field, "DEM transition", value.dem.taper) ||
        !read_optional_length(corridor_field, "Corridor", corridor))
        return false;
    value.terrain.corridor = corridor.value_or(0);
    value.terrain.crs = crs_text;
    value.terrain.keep_flagged = keep_flagged_box->GetValue();
    value.dem.alignment = cells_choice->GetSelection() == 1 ? cell_alignment::edge : cell_alignment::centre;
    value.dem.fill = fill_choice->GetSelection() == 1 ? gap_filler::own : gap_filler::gdal;
    value.dem.between = bed_between_choice->GetSelection() == 1 ? bed_between::sections : bed_between::channel;
    value.dem.water_tolerance = numbers[7];
    run_settings& run = value.run;
    run.params.set_size(1, 4);
    for (int k = 0; k < 4; ++k)
        run.params(0, k) = numbers[k];
    run.n_points_between_xs = static_cast<int>(numbers[4]);
    run.n_points_in_xs = static_cast<int>(numbers[5]);
    run.depth_step = numbers[6];
    run.site_type = static_cast<site_kind>(std::clamp(site_type_choice->GetSelection(), 0, 2));
    run.formula = formula_choice->GetSelection() == 1 ? discharge_formula::manning : discharge_formula::root_radius;
    run.bend = bend_term_choice->GetSelection() == 1 ? bend_term::map : bend_term::river;
    if (cmp_params_.n_elem >= 4)
        value.comparison_params = arma::rowvec(cmp_params_.as_row());
    return true;
}

void sett_dlg::OnOk(wxCommandEvent&)
{
    project_settings value = shown_;
    if (!read_fields(value))
        return;
    chosen_ = std::move(value);
    end_dialog(this, wxID_OK);
}

void sett_dlg::OnCancel(wxCommandEvent&)
{
    end_dialog(this, wxID_CANCEL);
}

// Every control back at the defaults; the comparison's parameters stay.
void sett_dlg::OnDefault(wxCommandEvent&)
{
    show(project_settings{});
}

void sett_dlg::OnShowComparison(wxCommandEvent&)
{
    comparison_dialog comparison(this, wxID_ANY);
    comparison.params = parameters_typed();
    comparison.ShowModal();
    cmp_params_ = comparison.params;
    use_comparison_button->Enable(cmp_params_.n_elem >= 4);
}

void sett_dlg::OnUseComparisonParameters(wxCommandEvent&)
{
    if (cmp_params_.n_elem < 4)
        return; // the button is disabled until a comparison has handed parameters back
    wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    for (wxTextCtrl* f : fields)
        f->Clear();
    for (int k = 0; k < 4; ++k)
        fields[k]->AppendText(wxString::Format("%f", cmp_params_(0, k)));
}
