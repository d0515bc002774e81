#pragma once
// More, Results: the hydraulic report of the last RUN as a table, one row for each
// cross-section and each fill line. A click on a column's title sorts by it (again: the
// other way); Copy puts the selected rows (or all) on the clipboard as tab-separated text,
// Export CSV writes the whole report.

#include <functional>
#include <vector>

#include <wx/dialog.h>

#include "core/model/hydraulics.h"

class file_places;
class wxListCtrl;
class wxListEvent;

class results_dlg : public wxDialog
{
public:
    // Export CSV opens where `places` says (none: the working folder) and tells `log` what
    // it wrote.
    results_dlg(wxWindow* parent, std::vector<hydraulic_line> lines, file_places* places = nullptr,
                std::function<void(const wxString&)> log = {});

    static const long ID_LISTCTRL1, ID_BUTTON1, ID_BUTTON2, ID_BUTTON3;
    wxListCtrl* report_list;
    wxButton* copy_button;
    wxButton* export_button; // Export CSV...
    wxButton* close_button;

    // Sizes the dialog for `work_area` (none: the display's): every column whole where it
    // fits, never larger than the area.
    void fit_to(wxRect work_area);

    // The rows as the table shows them now (sorted), for Copy and the tests.
    const std::vector<hydraulic_line>& shown() const { return lines_; }
    // Sorts by column `column` (0: the line's name in reach order), ascending or not.
    void sort_by(int column, bool ascending);
    // The selected rows (all when none is selected) as tab-separated text with a title row.
    wxString rows_as_text() const;

private:
    void fill();
    void size_columns();
    void OnColumnClick(wxListEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);

    std::vector<hydraulic_line> lines_;
    file_places* places_;
    std::function<void(const wxString&)> log_;
    int sorted_column_ = 0;
    bool ascending_ = true;
};
