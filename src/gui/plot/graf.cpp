#include "gui/plot/graf.h"

#include <cmath>

#include <wx/msgdlg.h>

#include "core/view/plan_view.h"
#include "gui/plot/bgi.h"

namespace
{
constexpr int width = 1320, height = 720;

// One radius-1 circle per point; the columns are read through their pointers because this
// loop runs for every point of a terrain of millions. A point whose elevation is not a
// number is no terrain there and is left out.
void draw_points(const plan_view& view, const arma::mat& points)
{
    const double* x = points.colptr(0);
    const double* y = points.colptr(1);
    const double* z = points.n_cols >= 3 ? points.colptr(2) : nullptr;
    for (arma::uword i = 0; i < points.n_rows; ++i)
        if (!z || !std::isnan(z[i]))
            bgi::circle(to_pixel(view.screen_x(x[i])), to_pixel(view.screen_y(y[i])), 1);
}

void open_with_terrain(const plan_view& view, const arma::mat& terrain)
{
    bgi::initwindow(width, height, 10, 10);
    draw_points(view, terrain);
}
} // namespace

int GRAF::show_terrain(const arma::mat& terrain, const arma::mat& site)
{
    const plan_view view = plan_view::of_terrain(terrain);
    const bool has_site = site.n_rows > 0 && site.n_cols >= 2;
    if (!has_site)
        wxMessageBox("Channel has not been created yet!!", "Message", wxOK | wxCENTRE);

    open_with_terrain(view, terrain);
    if (has_site) {
        bgi::setcolor(bgi::RED);
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
        draw_points(view, site);
    }
    bgi::outtextxy(500, 680, "Press spacebar to close the graphics system:");
    bgi::getch();
    bgi::closegraph(bgi::ALL_WINDOWS);
    return 0;
}

std::optional<arma::mat> GRAF::define_cross_sections(const arma::mat& terrain, int count)
{
    const plan_view view = plan_view::of_terrain(terrain);
    open_with_terrain(view, terrain);
    bgi::setcolor(bgi::RED);
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);

    const int clicks = count > 0 ? 2 * count : 0;
    arma::mat clicked(clicks, 2);
    int previous_x = 0, previous_y = 0;
    for (int i = 0; i < clicks; ++i) {
        int x = 0, y = 0;
        if (bgi::getclick(x, y) != 0) { // Escape, or the window was closed
            bgi::closegraph(bgi::ALL_WINDOWS);
            return std::nullopt;
        }
        bgi::fillellipse(x, y, 5, 5);
        bgi::delay(500);
        if (i % 2 == 1)
            bgi::line(previous_x, previous_y, x, y); // the two ends of one cross-section
        previous_x = x;
        previous_y = y;
        clicked(i, 0) = view.terrain_x(x);
        clicked(i, 1) = view.terrain_y(y);
    }

    bgi::setcolor(bgi::WHITE);
    bgi::outtextxy(500, 680, "Press a spacebar to close the graphics system:");
    const int key = bgi::getch();
    bgi::closegraph(bgi::ALL_WINDOWS);
    if (key == bgi::KEY_CLOSED || key == bgi::KEY_ESCAPE)
        return std::nullopt;
    return clicked;
}
