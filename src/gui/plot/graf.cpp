#include "gui/plot/graf.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "core/view/plan_view.h"
#include "core/view/terrain_image.h"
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

std::string metres(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f m", value);
    return text;
}

// The ramp from low (bottom) to high (top) at the window's right edge, labelled in metres.
void draw_colour_bar(const elevation_stretch& stretch)
{
    const int left = 1270, top = 50, bottom = 350;
    for (int y = top; y <= bottom; ++y) {
        const rgb c = ramp_colour(double(bottom - y) / (bottom - top));
        for (int x = left; x < left + 16; ++x)
            bgi::putpixel_rgb(x, y, c[0], c[1], c[2]);
    }
    bgi::setcolor(bgi::WHITE);
    bgi::outtextxy(left - 30, top - 22, metres(stretch.high).c_str());
    bgi::outtextxy(left - 30, bottom + 6, metres(stretch.low).c_str());
}

// The terrain coloured by elevation and shaded, or as plain white points.
void draw_terrain(const plan_view& view, const arma::mat& terrain, bool coloured)
{
    bgi::cleardevice();
    bgi::setcolor(bgi::WHITE);
    if (!coloured || terrain.n_cols < 3) {
        draw_points(view, terrain);
        return;
    }
    const elevation_stretch stretch = elevation_stretch::of_terrain(terrain);
    draw_terrain_image(terrain, view, stretch, bgi::pixel_data(), width, height);
    draw_colour_bar(stretch);
    bgi::show();
}

void open_with_terrain(const plan_view& view, const arma::mat& terrain, bool coloured)
{
    bgi::initwindow(width, height, 10, 10);
    draw_terrain(view, terrain, coloured);
}

// The cross-sections already defined: each in yellow from bank to bank, numbered.
void draw_existing(const plan_view& view, const arma::mat& sections)
{
    if (sections.n_cols < 2)
        return;
    bgi::setcolor(bgi::YELLOW);
    for (arma::uword k = 0; k + 1 < sections.n_rows; k += 2) {
        const int x1 = to_pixel(view.screen_x(sections(k, 0))), y1 = to_pixel(view.screen_y(sections(k, 1)));
        const int x2 = to_pixel(view.screen_x(sections(k + 1, 0))), y2 = to_pixel(view.screen_y(sections(k + 1, 1)));
        bgi::line(x1, y1, x2, y2);
        bgi::outtextxy(x1 + 4, y1 - 16, std::to_string(k / 2 + 1).c_str());
    }
}

// The line at the bottom that says what the next click is.
void prompt(const std::string& text)
{
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::BLACK);
    bgi::bar(0, 696, width - 1, height - 1);
    bgi::setcolor(bgi::WHITE);
    bgi::outtextxy(20, 698, text.c_str());
}

void mark_click(int i, const std::vector<int>& xs, const std::vector<int>& ys)
{
    bgi::setcolor(bgi::RED);
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
    bgi::fillellipse(xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)], 5, 5);
    if (i % 2 == 1) // the two ends of one cross-section
        bgi::line(xs[static_cast<std::size_t>(i - 1)], ys[static_cast<std::size_t>(i - 1)],
                  xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)]);
}
} // namespace

int GRAF::show_terrain(const arma::mat& terrain, const arma::mat& site)
{
    const plan_view view = plan_view::of_terrain(terrain, width, height);
    const bool has_site = site.n_rows > 0 && site.n_cols >= 2;
    if (!has_site)
        wxMessageBox("Channel has not been created yet!!", "Message", wxOK | wxCENTRE);

    bool coloured = true;
    bgi::initwindow(width, height, 10, 10);
    for (;;) {
        draw_terrain(view, terrain, coloured);
        if (has_site) {
            bgi::setcolor(bgi::RED);
            bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
            draw_points(view, site);
        }
        bgi::setcolor(has_site ? bgi::RED : bgi::WHITE);
        bgi::outtextxy(500, 680, "Press spacebar to close the graphics system:");
        bgi::setcolor(bgi::LIGHTGRAY);
        bgi::outtextxy(20, 698, "W: white points or elevation colours");
        const int key = bgi::getch();
        if (key != 'w' && key != 'W')
            break;
        coloured = !coloured;
    }
    bgi::closegraph(bgi::ALL_WINDOWS);
    return 0;
}

std::optional<arma::mat> GRAF::define_cross_sections(const arma::mat& terrain, int count, const arma::mat& existing)
{
    const plan_view view = plan_view::of_terrain(terrain, width, height);
    open_with_terrain(view, terrain, true);
    draw_existing(view, existing);
    // What the clicks are drawn over, to draw them again after Backspace.
    const std::vector<unsigned char> background(bgi::pixel_data(), bgi::pixel_data() + std::size_t(width) * height * 3);

    const int clicks = count > 0 ? 2 * count : 0;
    std::vector<int> xs(static_cast<std::size_t>(clicks)), ys(static_cast<std::size_t>(clicks));
    const auto take_back = [&](int& i) {
        --i;
        std::copy(background.begin(), background.end(), bgi::pixel_data());
        for (int k = 0; k < i; ++k)
            mark_click(k, xs, ys);
        bgi::show();
    };
    for (int i = 0;;) {
        if (i == clicks) {
            // All clicks are in: a key finishes, Backspace still takes the last one back.
            prompt("All clicks are in: a key finishes, Backspace takes the last click back, Escape cancels");
            bgi::setcolor(bgi::WHITE);
            bgi::outtextxy(500, 680, "Press a spacebar to close the graphics system:");
            const int key = bgi::getch();
            if (key == bgi::KEY_BACKSPACE && i > 0) {
                take_back(i);
                continue;
            }
            bgi::closegraph(bgi::ALL_WINDOWS);
            if (key == bgi::KEY_CLOSED || key == bgi::KEY_ESCAPE)
                return std::nullopt;
            break;
        }
        prompt("cross-section " + std::to_string(i / 2 + 1) + " of " + std::to_string(count) + ": click bank " +
               std::to_string(i % 2 + 1) + "    (Backspace takes the last click back, Escape cancels)");
        int x = 0, y = 0;
        const int got = bgi::getclick(x, y);
        if (got == bgi::KEY_BACKSPACE) {
            if (i > 0)
                take_back(i);
            continue;
        }
        if (got != 0) { // Escape, or the window was closed
            bgi::closegraph(bgi::ALL_WINDOWS);
            return std::nullopt;
        }
        xs[static_cast<std::size_t>(i)] = x;
        ys[static_cast<std::size_t>(i)] = y;
        mark_click(i, xs, ys);
        ++i;
    }
    arma::mat clicked(static_cast<arma::uword>(clicks), 2);
    for (int i = 0; i < clicks; ++i) {
        clicked(static_cast<arma::uword>(i), 0) = view.terrain_x(xs[static_cast<std::size_t>(i)]);
        clicked(static_cast<arma::uword>(i), 1) = view.terrain_y(ys[static_cast<std::size_t>(i)]);
    }
    return clicked;
}
