// The README's picture of the main window after a RUN on the example valley:
// QUENDAL_SCREENSHOT=path.png names where it goes (scripts/screenshot.sh sets it).

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "gui/app/quendal_app.h"
#include "gui/app/quendal_frame.h"
#include "gui/plot/bgi.h"
#include "gui_support.h"

TEST(Screenshot, MainWindowAfterARunOnTheExample)
{
    const char* target = std::getenv("QUENDAL_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "QUENDAL_SCREENSHOT is not set";

    auto* frame = new QuendalFrame(nullptr);
    frame->Move(40, 40);
    frame->Show();
    apply_start_options(*frame, QUENDAL_EXAMPLES "/valley_dmt.xyz", QUENDAL_EXAMPLES "/valley_xs.txt",
                        "40", "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    click(frame->show_parameters_button);
    frame->Raise();
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(20);
    }

    const wxRect area = frame->GetScreenRect();
    wxBitmap picture(area.GetWidth(), area.GetHeight());
    {
        wxScreenDC screen;
        wxMemoryDC memory(picture);
        memory.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.GetX(), area.GetY());
    }
    EXPECT_TRUE(picture.SaveFile(target, wxBITMAP_TYPE_PNG));
    frame->Destroy();
    wxYield();
}

// The README's picture of Show DMT after a RUN on the example valley: QUENDAL_PLAN_SCREENSHOT.
TEST(Screenshot, ShowDmtOnTheExample)
{
    const char* target = std::getenv("QUENDAL_PLAN_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "QUENDAL_PLAN_SCREENSHOT is not set";
    auto* frame = new QuendalFrame(nullptr);
    frame->Show();
    apply_start_options(*frame, QUENDAL_EXAMPLES "/valley_dmt.xyz", QUENDAL_EXAMPLES "/valley_xs.txt",
                        "40", "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    bgi::queue_key(' ');
    click(frame->show_dmt_button);
    EXPECT_TRUE(bgi::picture().SaveFile(target, wxBITMAP_TYPE_PNG));
    frame->Destroy();
    wxYield();
}

// The README's picture of Show XS profiles after a RUN on the example valley, its first
// page: QUENDAL_PROFILE_SCREENSHOT.
TEST(Screenshot, XsProfilesOnTheExample)
{
    const char* target = std::getenv("QUENDAL_PROFILE_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "QUENDAL_PROFILE_SCREENSHOT is not set";
    auto* frame = new QuendalFrame(nullptr);
    frame->Show();
    apply_start_options(*frame, QUENDAL_EXAMPLES "/valley_dmt.xyz", QUENDAL_EXAMPLES "/valley_xs.txt",
                        "40", "0.035");
    wxTEST_DIALOG(click(frame->run_button), ExpectMessage("The calculation was successfully performed"));
    bgi::queue_key(bgi::KEY_RIGHT);
    bgi::queue_key(' ');
    choose_menu(frame, QuendalFrame::ID_MENU_SHOW_XS_PROFILES);
    EXPECT_TRUE(bgi::picture().SaveFile(target, wxBITMAP_TYPE_PNG));
    frame->Destroy();
    wxYield();
}
