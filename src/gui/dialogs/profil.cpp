#include "gui/dialogs/profil.h"

#include <cmath>
#include <tuple>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/compare/comparison.h"
#include "core/compare/fit.h"
#include "core/compare/survey.h"
#include "core/io/field_numbers.h"
#include "core/view/axis_ticks.h"
#include "core/io/point_files.h"
#include "core/model/settings.h"
#include "gui/app/messages.h"
#include "gui/dialogs/fit_screen.h"

const long profil::ID_PANEL1 = wxNewId();
const long profil::ID_STATICTEXT6 = wxNewId();
const long profil::ID_STATICTEXT7 = wxNewId();
const long profil::ID_BUTTON1 = wxNewId();
const long profil::ID_CHECKBOX1 = wxNewId();
const long profil::ID_STATICTEXT1 = wxNewId();
const long profil::ID_TEXTCTRL1 = wxNewId();
const long profil::ID_STATICTEXT2 = wxNewId();
const long profil::ID_TEXTCTRL2 = wxNewId();
const long profil::ID_STATICTEXT3 = wxNewId();
const long profil::ID_TEXTCTRL3 = wxNewId();
const long profil::ID_STATICTEXT4 = wxNewId();
const long profil::ID_TEXTCTRL4 = wxNewId();
const long profil::ID_STATICTEXT5 = wxNewId();
const long profil::ID_TEXTCTRL5 = wxNewId();
const long profil::ID_BUTTON2 = wxNewId();
const long profil::ID_BUTTON3 = wxNewId();
const long profil::ID_CHOICE1 = wxNewId();
const long profil::ID_STATICTEXT8 = wxNewId();
const long profil::ID_STATICTEXT9 = wxNewId();
const long profil::ID_TEXTCTRL6 = wxNewId();
const long profil::ID_BUTTON4 = wxNewId();

namespace
{
const wxSize panel_size(1320, 720);
const wxSize least_plot_size(320, 240); // below this the plot scrolls too much to be read

// Panel pixel of a plotted value: 5 + the value, truncated toward zero; values far off the
// panel (or not numbers) are kept off it rather than overflowing the conversion.
int pixel(double value)
{
    if (!(std::fabs(value) < 1e6))
        return -100000;
    return static_cast<int>(value + 5);
}
} // namespace

profil::profil(wxWindow* parent, wxWindowID id, const wxPoint& pos)
    : canvas_(panel_size)
{
    Create(parent, id, "Compare XS", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX, "id");
    create_controls();
    // Enter compares, Escape closes.
    compare_button->SetDefault();
    close_on_escape(this, ID_BUTTON3);
    fit_to(wxRect());
    if (pos != wxDefaultPosition)
        Move(pos);

    // The plot in the display's own pixels (twice as many at a desktop scale of 2), drawn at
    // the panel's size, so that lines and text are as fine as the screen shows them.
    canvas_.CreateWithDIPSize(panel_size, GetContentScaleFactor());
    Connect(ID_TEXTCTRL1, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(profil::OnParameterChanged));
    Connect(ID_TEXTCTRL2, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(profil::OnParameterChanged));
    Connect(ID_TEXTCTRL3, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(profil::OnParameterChanged));
    Connect(ID_TEXTCTRL4, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(profil::OnParameterChanged));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(profil::OnLoadXs));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(profil::OnCompare));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(profil::OnFit));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(profil::OnClose));
    plot_panel->Bind(wxEVT_PAINT, &profil::OnPaintPanel, this);

    {
        wxMemoryDC dc(canvas_);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    wxTextCtrl* fields[5] = {intercept_field, a_field, b_field, st_field, error_field};
    for (wxTextCtrl* f : fields)
        f->Clear();
    for (int k = 0; k < 4; ++k)
        fields[k]->AppendText(defaults::param_texts[k]);
}

profil::~profil() = default;

void profil::fit_to(wxRect work_area)
{
    // The whole picture where the screen has room for it, scrolled where not.
    scroller->SetMinSize(panel_size);
    const wxSize best = GetSizer()->GetMinSize();
    scroller->SetMinSize(least_plot_size);
    fit_to_screen(this, best, work_area);
}

void profil::create_controls()
{
    // The picture keeps its pixel size (the axes and clicks are laid out on it); on a small
    // screen it scrolls while the controls beside it stay in view.
    scroller = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHSCROLL | wxVSCROLL, "plot_scroller");
    plot_panel = new wxPanel(scroller, ID_PANEL1, wxPoint(0, 0), panel_size, wxTAB_TRAVERSAL, "ID_PANEL1");
    plot_panel->SetBackgroundColour(*wxWHITE);
    // The legend's words lie on the white plot: black whatever the desktop's theme, whose
    // labels may be light on its own dark windows.
    plot_panel->SetForegroundColour(*wxBLACK);
    for (const auto& [id, text, name] : {std::tuple{ID_STATICTEXT6, "Measured :", "ID_STATICTEXT6"},
                                         std::tuple{ID_STATICTEXT7, "Modelled :", "ID_STATICTEXT7"}}) {
        auto* label = new wxStaticText(plot_panel, id, text, wxPoint(130, id == ID_STATICTEXT6 ? 10 : 40),
                                       wxDefaultSize, 0, name);
        label->SetForegroundColour(*wxBLACK);
        label->SetBackgroundColour(*wxWHITE);
    }
    auto* plot_sizer = new wxBoxSizer(wxVERTICAL);
    plot_sizer->Add(plot_panel, 0, wxFIXED_MINSIZE);
    scroller->SetSizer(plot_sizer);
    scroller->SetScrollRate(10, 10);
    scroller->SetMinSize(least_plot_size);

    const auto button = [this](long id, const char* text, const char* name) {
        return new wxButton(this, id, text, wxDefaultPosition, wxSize(125, -1), 0, wxDefaultValidator, name);
    };
    auto* fields = new wxFlexGridSizer(2, wxSize(8, 6));
    fields->AddGrowableCol(1);
    const auto field = [this, fields](long label_id, const char* label, long id, const char* text,
                                      const char* label_name, const char* name) {
        fields->Add(new wxStaticText(this, label_id, label, wxDefaultPosition, wxDefaultSize, 0, label_name), 0,
                    wxALIGN_CENTER_VERTICAL);
        auto* f = new wxTextCtrl(this, id, text, wxDefaultPosition, wxSize(130, -1), 0, wxDefaultValidator, name);
        fields->Add(f, 1, wxEXPAND);
        return f;
    };
    load_xs_button = button(ID_BUTTON1, "Load XS", "ID_BUTTON1");
    xs_loaded_box = new wxCheckBox(this, ID_CHECKBOX1, "XS is loaded", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_CHECKBOX1");
    intercept_field = field(ID_STATICTEXT1, "Intercept =", ID_TEXTCTRL1, defaults::param_texts[0], "ID_STATICTEXT1",
                            "ID_TEXTCTRL1");
    a_field = field(ID_STATICTEXT2, "a =", ID_TEXTCTRL2, defaults::param_texts[1], "ID_STATICTEXT2", "ID_TEXTCTRL2");
    b_field = field(ID_STATICTEXT3, "b =", ID_TEXTCTRL3, defaults::param_texts[2], "ID_STATICTEXT3", "ID_TEXTCTRL3");
    st_field = field(ID_STATICTEXT4, "ST =", ID_TEXTCTRL4, defaults::param_texts[3], "ID_STATICTEXT4", "ID_TEXTCTRL4");
    auto* form_label = new wxStaticText(this, ID_STATICTEXT8, "Measured section :", wxDefaultPosition, wxDefaultSize,
                                        0, "ID_STATICTEXT8");
    section_form_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0,
                                       wxDefaultValidator, "ID_CHOICE1");
    section_form_choice->Append("distance and depth");
    section_form_choice->Append("surveyed x y z line");
    section_form_choice->SetSelection(0);
    auto* level_fields = new wxFlexGridSizer(2, wxSize(8, 6));
    level_fields->AddGrowableCol(1);
    level_fields->Add(new wxStaticText(this, ID_STATICTEXT9, "Water level =", wxDefaultPosition, wxDefaultSize, 0,
                                       "ID_STATICTEXT9"),
                      0, wxALIGN_CENTER_VERTICAL);
    water_level_field = new wxTextCtrl(this, ID_TEXTCTRL6, "", wxDefaultPosition, wxSize(130, -1), 0,
                                       wxDefaultValidator, "ID_TEXTCTRL6");
    level_fields->Add(water_level_field, 1, wxEXPAND);
    water_level_field->SetToolTip("The water level of a surveyed line; empty: the lower of its two end points");
    auto* error_fields = new wxFlexGridSizer(2, wxSize(8, 6));
    error_fields->AddGrowableCol(1);
    error_fields->Add(new wxStaticText(this, ID_STATICTEXT5, "Error =", wxDefaultPosition, wxDefaultSize, 0,
                                       "ID_STATICTEXT5"),
                      0, wxALIGN_CENTER_VERTICAL);
    error_field = new wxTextCtrl(this, ID_TEXTCTRL5, "", wxDefaultPosition, wxSize(130, -1), 0, wxDefaultValidator,
                                 "ID_TEXTCTRL5");
    error_fields->Add(error_field, 1, wxEXPAND);
    fit_button = button(ID_BUTTON4, "Fit", "ID_BUTTON4");
    fit_button->SetToolTip("Find the intercept and ST that fit the measured section best (a and b kept)");
    compare_button = button(ID_BUTTON2, "Compare", "ID_BUTTON2");
    close_button = button(ID_BUTTON3, "Close", "ID_BUTTON3");

    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(load_xs_button, 0, wxTOP, 25);
    side->Add(xs_loaded_box, 0, wxTOP, 8);
    side->Add(fields, 0, wxEXPAND | wxTOP, 40);
    side->Add(form_label, 0, wxTOP, 24);
    side->Add(section_form_choice, 0, wxEXPAND | wxTOP, 4);
    side->Add(level_fields, 0, wxEXPAND | wxTOP, 8);
    side->Add(error_fields, 0, wxEXPAND | wxTOP, 40);
    side->Add(fit_button, 0, wxTOP, 24);
    side->AddStretchSpacer();
    side->Add(compare_button, 0, wxTOP, 24);
    side->Add(close_button, 0, wxTOP | wxBOTTOM, 8);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(scroller, 1, wxEXPAND | wxALL, 15);
    top->Add(side, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 15);
    SetSizer(top);

    load_xs_dialog = new wxFileDialog(this, "Load the measured cross-section", wxGetCwd(), wxEmptyString,
                                      "All files (*)|*", wxFD_OPEN,
                                      wxDefaultPosition, wxDefaultSize, "wxFileDialog");
}

arma::mat profil::read_parameter_fields() const
{
    const wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    arma::mat row(1, 4);
    for (int k = 0; k < 4; ++k)
        row(0, k) = whole_value(k, leading_double(fields[k]->GetValue().utf8_string()));
    return row;
}

void profil::show_parameter(int k, double value)
{
    wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    shown_text_[k] = wxString::Format("%.6g", value);
    shown_value_[k] = value;
    fields[k]->ChangeValue(shown_text_[k]);
}

double profil::whole_value(int k, double as_read) const
{
    const wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    return !shown_text_[k].empty() && fields[k]->GetValue() == shown_text_[k] ? shown_value_[k] : as_read;
}

void profil::show_parameters(const arma::rowvec& values)
{
    for (arma::uword k = 0; k < 4 && k < values.n_elem; ++k)
        show_parameter(static_cast<int>(k), values(k));
    params = read_parameter_fields();
}

void profil::OnParameterChanged(wxCommandEvent&)
{
    params = read_parameter_fields();
}

void profil::OnLoadXs(wxCommandEvent&)
{
    if (show_file_dialog(*load_xs_dialog) != wxID_OK)
        return; // cancelled: the loaded section and the box stay as they were
    try {
        xs_measured = load_matrix(narrow_path(load_xs_dialog->GetPath()));
    } catch (const QuendalError& e) {
        show_error(this, "The measured cross-section could not be loaded.", e.what());
        return;
    }
    xs_loaded_box->SetValue(true);
    deep_bank = 0;
}

void profil::clear_plot_and_draw_legend()
{
    wxMemoryDC dc(canvas_);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawEllipse(228, 18, 4, 4);
    dc.DrawEllipse(328, 18, 4, 4);
    dc.DrawLine(230, 20, 330, 20);
    dc.SetBrush(*wxRED_BRUSH);
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID));
    dc.DrawEllipse(228, 48, 4, 4);
    dc.DrawEllipse(328, 48, 4, 4);
    dc.DrawLine(230, 50, 330, 50);
}

void profil::draw_profile(const arma::mat& profile, const wxColour& colour, const comparison_view& view)
{
    wxMemoryDC dc(canvas_);
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    const arma::uword n = profile.n_rows;
    const auto x = [&](arma::uword i) { return pixel(view.pixel_x(profile(i, 0)) - 5); };
    const auto y = [&](arma::uword i) { return pixel(view.pixel_y(profile(i, 1)) - 5); };
    for (arma::uword i = 0; i < n; ++i)
        dc.DrawEllipse(x(i) - 2, y(i) - 2, 4, 4);
    for (arma::uword i = 0; i + 1 < n; ++i)
        dc.DrawLine(x(i), y(i), x(i + 1), y(i + 1));
}

// Relative position along the top, unit-area depth down the left, with ticks.
void profil::draw_axes(const comparison_view& view)
{
    wxMemoryDC dc(canvas_);
    dc.SetPen(wxPen(wxColour(110, 110, 110), 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(wxColour(60, 60, 60));
    dc.DrawLine(view.left, view.top, view.right, view.top);
    dc.DrawLine(view.left, view.top, view.left, view.bottom);
    const std::vector<double> positions = nice_ticks(0, 1, 10);
    for (const double p : positions) {
        const int x = static_cast<int>(view.pixel_x(p));
        dc.DrawLine(x, view.top - 5, x, view.top);
        dc.DrawText(tick_label(p, 0.1), x - 8, view.top - 22);
    }
    const std::vector<double> depths = nice_ticks(0, view.deepest, 8);
    for (const double d : depths) {
        const int y = static_cast<int>(view.pixel_y(d));
        dc.DrawLine(view.left - 5, y, view.left, y);
        dc.DrawText(tick_label(d, depths.size() > 1 ? depths[1] - depths[0] : 1), 10, y - 8);
    }
    dc.DrawText("relative position", (view.left + view.right) / 2 - 50, view.top - 42);
    dc.DrawText("unit-area depth", 10, view.bottom + 8);
}

// The four parameter fields, each read whole; throws input_refused naming the field.
arma::mat profil::read_parameters_strictly() const
{
    arma::mat P(1, 4);
    const wxTextCtrl* fields[4] = {intercept_field, a_field, b_field, st_field};
    const char* names[4] = {"Intercept", "a", "b", "ST"};
    for (int k = 0; k < 4; ++k)
        P(0, k) = whole_value(k, read_number(names[k], fields[k]->GetValue().utf8_string(), rules::any_finite));
    return P;
}

// The loaded points as the comparison takes them: as they are, or a surveyed line turned
// into its wetted section.
arma::mat profil::measured_section() const
{
    if (section_form_choice->GetSelection() != 1)
        return xs_measured;
    const std::string level = water_level_field->GetValue().utf8_string();
    return section_from_survey(xs_measured, is_unset(level) ? std::nullopt
                                                            : std::optional<double>(read_number(
                                                                  "Water level", level, rules::any_finite)));
}

void profil::show_comparison(const arma::mat& P)
{
    comparison_result result;
    try {
        result = compare_section(measured_section(), P, deep_bank);
    } catch (const input_refused& e) {
        show_message(e.what());
        return;
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section cannot be compared.", e.what());
        return;
    }
    error_field->Clear();
    error_field->AppendText(wxString::Format("%f", result.error));
    const comparison_view view = comparison_view::fitting(result.measured, result.modelled);
    draw_axes(view);
    draw_profile(result.measured, *wxBLACK, view);
    draw_profile(result.modelled, wxColour(255, 0, 0), view);
    plot_panel->Refresh();
}

// Compare and Fit start alike: a clear plot with its legend, and a loaded section.
bool profil::start_plot()
{
    clear_plot_and_draw_legend();
    plot_panel->Refresh();
    if (xs_loaded_box->GetValue())
        return true;
    show_message("Load XS!!");
    return false;
}

void profil::OnCompare(wxCommandEvent&)
{
    if (!start_plot())
        return;
    arma::mat P;
    try {
        P = read_parameters_strictly();
    } catch (const input_refused& e) {
        show_message(e.what());
        return;
    }
    show_comparison(P);
}

// Fills the intercept and ST fields with the best fit, then compares with it.
void profil::OnFit(wxCommandEvent&)
{
    if (!start_plot())
        return;
    fit_result fit;
    try {
        const arma::mat start = read_parameters_strictly();
        wxBusyCursor busy;
        const arma::mat section = measured_section();
        deep_bank = measured_deep_half(section);
        fit = fit_parameters({section}, start, {deep_bank});
    } catch (const input_refused& e) {
        show_message(e.what());
        return;
    } catch (const QuendalError& e) {
        show_error(this, "The cross-section cannot be fitted.", e.what());
        return;
    }
    // Shown to the digits that matter; the fit's whole values are what is used and kept.
    show_parameter(0, fit.params(0));
    show_parameter(3, fit.params(3));
    params = read_parameter_fields();
    fitted = true;
    show_comparison(params);
}

void profil::OnClose(wxCommandEvent&)
{
    end_dialog(this, wxID_CANCEL);
}

void profil::OnPaintPanel(wxPaintEvent&)
{
    wxPaintDC dc(plot_panel);
    dc.DrawBitmap(canvas_, 0, 0);
}
