#include "gui/dialogs/results_dlg.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "core/dem/dem_conveyance.h"
#include "core/io/point_files.h"
#include "core/quendal_error.h"
#include "gui/app/file_places.h"
#include "gui/app/messages.h"
#include "gui/dialogs/fit_screen.h"

const long results_dlg::ID_LISTCTRL1 = wxNewId();
const long results_dlg::ID_BUTTON1 = wxNewId();
const long results_dlg::ID_BUTTON2 = wxNewId();
const long results_dlg::ID_BUTTON3 = wxNewId();

namespace
{
struct column
{
    const char* title;
    const char* format; // for the number, or nullptr for the name and the verdict
    std::function<double(const hydraulic_line&)> value;
};

const std::array<column, 18>& columns()
{
    static const std::array<column, 18> c{{
        {"Line", nullptr, nullptr},
        {"Distance (m)", "%.1f", [](const hydraulic_line& l) { return l.distance; }},
        {"Water level (m)", "%.3f", [](const hydraulic_line& l) { return l.water_level; }},
        {"Width (m)", "%.2f", [](const hydraulic_line& l) { return l.width; }},
        {"Area (m2)", "%.3f", [](const hydraulic_line& l) { return l.area; }},
        {"Wetted perimeter (m)", "%.3f", [](const hydraulic_line& l) { return l.perimeter; }},
        {"Hydraulic radius (m)", "%.3f", [](const hydraulic_line& l) { return l.radius; }},
        {"Slope", "%.5f", [](const hydraulic_line& l) { return l.slope; }},
        {"Mean depth (m)", "%.3f", [](const hydraulic_line& l) { return l.mean_depth; }},
        {"Max depth (m)", "%.3f", [](const hydraulic_line& l) { return l.max_depth; }},
        {"Velocity (m/s)", "%.3f", [](const hydraulic_line& l) { return l.velocity; }},
        {"Froude", "%.3f", [](const hydraulic_line& l) { return l.froude; }},
        {"Q, A (R S)^1/2 / n (m3/s)", "%.3f", [](const hydraulic_line& l) { return l.q_run_formula; }},
        {"Q, Manning (m3/s)", "%.3f", [](const hydraulic_line& l) { return l.q_manning; }},
        {"Verdict", nullptr, nullptr},
        // What the saved DEM carries along the line; empty until a DEM is made.
        {"DEM Q, A (R S)^1/2 / n (m3/s)", "%.3f", [](const hydraulic_line& l) { return l.dem_q_run_formula; }},
        {"DEM Q, Manning (m3/s)", "%.3f", [](const hydraulic_line& l) { return l.dem_q_manning; }},
        {"DEM Q / Q", "%.3f", [](const hydraulic_line& l) { return l.dem_ratio; }},
    }};
    return c;
}

wxString cell_text(const hydraulic_line& l, std::size_t k)
{
    if (k == 0)
        return wxString::FromUTF8(l.name);
    if (!columns()[k].value)
        return wxString::FromUTF8(l.verdict);
    const double v = columns()[k].value(l);
    return std::isnan(v) ? wxString() : wxString::Format(columns()[k].format, v);
}
} // namespace

results_dlg::results_dlg(wxWindow* parent, std::vector<hydraulic_line> lines, file_places* places,
                         std::function<void(const wxString&)> log)
    : wxDialog(parent, wxID_ANY, "Results: the hydraulic report of the last RUN", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "results_dlg"),
      lines_(std::move(lines)), places_(places), log_(std::move(log))
{
    report_list = new wxListCtrl(this, ID_LISTCTRL1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                               "ID_LISTCTRL1");
    for (std::size_t k = 0; k < columns().size(); ++k)
        report_list->AppendColumn(columns()[k].title, k == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT);
    // The table scrolls in what a small screen leaves of it.
    report_list->SetMinSize(wxSize(360, 160));
    copy_button = new wxButton(this, ID_BUTTON1, "Copy", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    export_button = new wxButton(this, ID_BUTTON2, "Export CSV...", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    close_button = new wxButton(this, wxID_CANCEL, "Close", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON3");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(copy_button, 0, wxRIGHT, 8);
    buttons->Add(export_button, 0);
    buttons->AddStretchSpacer();
    buttons->Add(close_button, 0);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(report_list, 1, wxEXPAND | wxALL, 10);
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(all);
    report_list->Bind(wxEVT_LIST_COL_CLICK, &results_dlg::OnColumnClick, this);
    copy_button->Bind(wxEVT_BUTTON, &results_dlg::OnCopy, this);
    export_button->Bind(wxEVT_BUTTON, &results_dlg::OnExport, this);
    close_on_escape(this, wxID_CANCEL);
    fill();
    size_columns();
    fit_to(wxRect());
}

void results_dlg::size_columns()
{
    // Each column as wide as its title or its widest cell, whichever is wider.
    constexpr int padding = 24;
    for (std::size_t k = 0; k < columns().size(); ++k) {
        int widest = report_list->GetTextExtent(columns()[k].title).x;
        for (const hydraulic_line& l : lines_)
            widest = std::max(widest, report_list->GetTextExtent(cell_text(l, k)).x);
        report_list->SetColumnWidth(static_cast<int>(k), widest + padding);
    }
}

void results_dlg::fit_to(wxRect work_area)
{
    // Room for every column and about twenty rows, and the buttons.
    int width = 0;
    for (int k = 0; k < report_list->GetColumnCount(); ++k)
        width += report_list->GetColumnWidth(k);
    const int row = report_list->GetCharHeight() + 8;
    const wxSize best(width + 20 + 30, 24 * row + GetSizer()->GetMinSize().y);
    fit_to_screen(this, best, work_area);
}

void results_dlg::fill()
{
    report_list->DeleteAllItems();
    for (std::size_t r = 0; r < lines_.size(); ++r) {
        const long item = report_list->InsertItem(static_cast<long>(r), cell_text(lines_[r], 0));
        for (std::size_t k = 1; k < columns().size(); ++k)
            report_list->SetItem(item, static_cast<int>(k), cell_text(lines_[r], k));
        // A line where the DEM does not carry Q stands out.
        const double ratio = lines_[r].dem_ratio;
        if (std::isfinite(ratio) && (ratio < dem_ratio_low || ratio > dem_ratio_high))
            report_list->SetItemBackgroundColour(item, wxColour(255, 200, 170));
    }
}

void results_dlg::sort_by(int column, bool ascending)
{
    const auto key = columns()[static_cast<std::size_t>(column)].value;
    std::stable_sort(lines_.begin(), lines_.end(), [&](const hydraulic_line& a, const hydraulic_line& b) {
        if (!key) // the name and the verdict: the reach's order is the distance's
            return ascending ? (column == 0 ? a.distance < b.distance : a.verdict < b.verdict)
                             : (column == 0 ? a.distance > b.distance : a.verdict > b.verdict);
        // Empty cells (no DEM yet) last, whichever the order: NaN has no order of its own.
        const double ka = key(a), kb = key(b);
        if (std::isnan(ka) || std::isnan(kb))
            return !std::isnan(ka) && std::isnan(kb);
        return ascending ? ka < kb : ka > kb;
    });
    sorted_column_ = column;
    ascending_ = ascending;
    fill();
}

void results_dlg::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    if (column >= 0)
        sort_by(column, column == sorted_column_ ? !ascending_ : true);
}

wxString results_dlg::rows_as_text() const
{
    wxString text;
    for (std::size_t k = 0; k < columns().size(); ++k)
        text += wxString(k ? "\t" : "") + columns()[k].title;
    text += "\n";
    const bool any_selected = report_list->GetSelectedItemCount() > 0;
    for (std::size_t r = 0; r < lines_.size(); ++r) {
        if (any_selected && !(report_list->GetItemState(static_cast<long>(r), wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
            continue;
        for (std::size_t k = 0; k < columns().size(); ++k)
            text += (k ? "\t" : "") + cell_text(lines_[r], k);
        text += "\n";
    }
    return text;
}

void results_dlg::OnCopy(wxCommandEvent&)
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(rows_as_text()));
        wxTheClipboard->Close();
    }
}

void results_dlg::OnExport(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Export the hydraulic report", wxGetCwd(), wxEmptyString, "CSV (*.csv)|*.csv",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    file_places here;
    file_places& where = places_ ? *places_ : here;
    const wxString name = where.proposed("_report.csv");
    const std::string path = where.save_path(this, dialog, file_kind::csv, name.empty() ? wxString("report.csv") : name,
                                             [](int) { return ".csv"; });
    if (path.empty())
        return;
    try {
        write_text_file(hydraulic_report_csv(lines_), path);
    } catch (const QuendalError& e) {
        show_error(this, "The report could not be exported.", e.what());
        return;
    }
    if (log_)
        log_(wxString::Format("Hydraulic report written to %s: %zu lines\n", wxString::FromUTF8(path), lines_.size()));
}
