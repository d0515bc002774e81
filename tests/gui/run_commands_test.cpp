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
