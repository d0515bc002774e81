// Memory of a session on a big terrain: load it, show it, define cross-sections. The
// process may grow by at most twice the terrain matrix. Runs when QUENDAL_SESSION_TERRAIN
// names a terrain file (scripts/bench.sh sets it to the 5-million-point one); the bound is
// checked for terrains of 100 MB and more.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <wx/textctrl.h>

#include "../../bench/process_memory.h"
#include "gui/app/quendal_frame.h"
#include "gui/plot/bgi.h"
#include "gui_support.h"

TEST(SessionPeak, LoadShowAndDefineStayWithinTwiceTheTerrain)
{
    const char* terrain = std::getenv("QUENDAL_SESSION_TERRAIN");
    if (!terrain)
        GTEST_SKIP() << "QUENDAL_SESSION_TERRAIN is not set";
    auto* frame = new QuendalFrame(nullptr);
    frame->Show();
    wxYield();
    const long before = process_memory_kb("VmHWM");

    ASSERT_TRUE(frame->load_terrain(terrain));
    bgi::queue_key(' ');
    wxTEST_DIALOG(click(frame->show_dmt_button), ExpectMessage("Channel has not been created yet!!"));
    frame->xs_count_field->SetValue("1");
    bgi::queue_click(300, 300);
    bgi::queue_click(320, 330);
    bgi::queue_key(' ');
    click(frame->define_xs_button);
    EXPECT_EQ(frame->state.xs_points.n_rows, 2u);

    const double matrix_mb = frame->state.dmt_points.n_elem * 8.0 / 1e6;
    const double grown_mb = (process_memory_kb("VmHWM") - before) * 1024.0 / 1e6;
    std::printf("terrain matrix %.1f MB; the session grew by %.1f MB at its peak: %.2f times\n", matrix_mb,
                grown_mb, grown_mb / matrix_mb);
    // The window's fixed costs (the plot's pictures, fonts: some 20 MB) outweigh a small
    // terrain; the bound speaks of big ones, and a small one (a quick run) only reports.
    if (matrix_mb >= 100) {
        EXPECT_LE(grown_mb, 2 * matrix_mb);
    }
    frame->Destroy();
    wxYield();
}
