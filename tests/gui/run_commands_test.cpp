// RUN in the window: a bed no river has is built only when the user says so.

#include <gtest/gtest.h>

#include "gui/app/quendal_frame.h"
#include "gui_support.h"

namespace
{
// The question whose message is `text` and whose reason contains `reason`, with No as its
// default, answered with `answer`.
class ExpectQuestion : public wxExpectModal<wxMessageDialog>
{
public:
    ExpectQuestion(const wxString& text, const wxString& reason, int answer)
        : wxExpectModal<wxMessageDialog>(answer), text_(text), reason_(reason)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text_.utf8_string());
        EXPECT_NE(dialog->GetExtendedMessage().find(reason_), wxString::npos) << dialog->GetExtendedMessage();
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxNO_DEFAULT);
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    wxString text_, reason_;
};

class RunCommand : public WithMainWindow
{
};
} // namespace

TEST_F(RunCommand, AnImplausibleBedIsBuiltOnlyWhenTheUserSaysSo)
{
    frame->load_cross_sections(files.write("xs.txt", two_cross_sections));
    type_into(frame->q_field, "5000"); // far more than two 20 m sections carry
    const wxString question = "The modelled bed is one that no river has.";
    const wxString reason = "Cross-section 1: its modelled depth of 66.89 m is more than its width of 20.10 m.";
    wxTEST_DIALOG(click(frame->run_button), ExpectQuestion(question, reason, wxID_NO));
    EXPECT_TRUE(frame->state.site_points.is_empty());

    wxTEST_DIALOG(click(frame->run_button), ExpectQuestion(question, reason, wxID_YES),
                  ExpectMessage("The calculation was performed with 4 warnings: see the log.")); // two unusual, two implausible
    EXPECT_EQ(frame->state.site_points.n_rows, 462u);
    EXPECT_NE(log().find("Warning: " + reason), std::string::npos) << log();
}

namespace
{
class UsedParameters : public WithMainWindow
{
};
} // namespace

// Show used parameters after a RUN says what that RUN used, whatever the fields and settings
// say since; the next RUN's values replace them.
TEST_F(UsedParameters, AreTheLastRunsValues)
{
    wxTEST_DIALOG(choose_menu(frame, QuendalFrame::ID_MENU_LOAD_XS), ExpectFile(QUENDAL_EXAMPLES "/valley_xs.txt"));
    type_into(frame->q_field, "40");
    type_into(frame->n_field, "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    type_into(frame->q_field, "45");
    const auto changed = [](project_settings& s) {
        s.run.params(0, 0) = 1.1;
        s.run.formula = discharge_formula::manning;
        s.terrain.corridor = 5;
        s.terrain.crs = "EPSG:5514";
    };
    change_settings(frame, changed);

    const auto shown = [this] {
        frame->log_field->Clear();
        click(frame->show_parameters_button);
        return log();
    };
    const std::string first = shown();
    for (const char* line : {"intercept:...1.065400\n", "Q:...40.000000\n", "n:...0.035000\n",
                             "Discharge formula:...A (R S)^1/2 / n\n", "Coordinate system:...none\n",
                             "Corridor:...none (every terrain point)\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line << " in\n" << first;

    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    const std::string second = shown();
    for (const char* line : {"intercept:...1.100000\n", "Q:...45.000000\n", "Discharge formula:...Manning: A R^2/3 S^1/2 / n\n",
                             "Coordinate system:...EPSG:5514\n", "Corridor:...5.000000 m\n"})
        EXPECT_NE(second.find(line), std::string::npos) << line << " in\n" << second;
}
