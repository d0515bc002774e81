/*
 * Draws one page per cross-section in a graphics window and turns the pages from the keyboard. The
 * entry point opens the window, then alternates between drawing the whole page for index k and
 * waiting for a key, so nothing is kept between pages but k. For each page one section_view is
 * fitted to the bed, the water level and the ground, and every helper converts metres to pixels
 * through it, which keeps lines, banks and axes in register.
 */
#include "gui/plot/section_plots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/string.h>

#include "core/view/axis_ticks.h"
#include "core/view/plan_view.h"
#include "core/view/section_view.h"
#include "gui/plot/bgi.h"

namespace
{
// Joins each point to the one before it, so fewer than two points draw nothing. The elevations
// must be at least as many as the stations, whose count alone bounds the loop.
void polyline(const section_view& v, const arma::vec& stations, const arma::vec& elevations)
{
    for (arma::uword i = 1; i < stations.n_elem; ++i)
        bgi::line(to_pixel(v.pixel_x(stations(i - 1))), to_pixel(v.pixel_y(elevations(i - 1))),
                  to_pixel(v.pixel_x(stations(i))), to_pixel(v.pixel_y(elevations(i))));
}

// Axes along the plot area's left and bottom edges, with ticks labelled in metres.
void draw_axes(const section_view& v)
{
    bgi::setcolor(bgi::LIGHTGRAY);
    bgi::line(v.left, v.bottom, v.right, v.bottom);
    bgi::line(v.left, v.top, v.left, v.bottom);
    const std::vector<double> stations = nice_ticks(v.from, v.to, 10);
    for (const double s : stations) {
        const int x = to_pixel(v.pixel_x(s));
        bgi::line(x, v.bottom, x, v.bottom + 5);
        // The label gets the tick spacing along with the value; a lone tick has no neighbour to
        // measure from, so 1 stands in.
        bgi::outtextxy(x - 8, v.bottom + 8, tick_label(s, stations.size() > 1 ? stations[1] - stations[0] : 1).c_str());
    }
    const std::vector<double> levels = nice_ticks(v.low, v.high, 8);
    for (const double e : levels) {
        const int y = to_pixel(v.pixel_y(e));
        bgi::line(v.left - 5, y, v.left, y);
        bgi::outtextxy(8, y - 8, tick_label(e, levels.size() > 1 ? levels[1] - levels[0] : 1).c_str());
    }
    bgi::outtextxy((v.left + v.right) / 2 - 40, v.bottom + 28, "station (m)");
    bgi::outtextxy(8, v.top - 30, "elevation (m)");
}

// The two bank points, where the modelled bed meets the ground: a dark grey upright each, so
// that the ground beyond them shows whether they were placed well.
void draw_banks(const section_view& v)
{
    bgi::setcolor(bgi::DARKGRAY);
    for (const auto& [station, name] : {std::pair{0.0, "bank 1"}, std::pair{v.width, "bank 2"}}) {
        const int x = to_pixel(v.pixel_x(station));
        // Three pixels on, five off; the min keeps the last dash from running past the bottom
        // axis.
        for (int y = v.top; y < v.bottom; y += 8) // dashed
            bgi::line(x, y, x, std::min(y + 3, v.bottom));
        bgi::outtextxy(x - 20, v.bottom - 20, name);
    }
}

// Which line is which, top right.
void draw_legend()
{
    const struct
    {
        int colour;
        const char* text;
    } items[] = {{bgi::WHITE, "ground"}, {bgi::LIGHTBLUE, "water level"}, {bgi::RED, "modelled bed"}};
    int y = 30;
    for (const auto& item : items) {
        bgi::setcolor(item.colour);
        bgi::line(1100, y + 8, 1140, y + 8);
        bgi::outtextxy(1150, y, item.text);
        y += 20;
    }
}

void draw_page(const arma::mat& xs_table, const arma::cube& sections, const arma::mat& terrain,
               double Q, arma::uword k)
{
    const arma::mat bed = sections.slice(k);
    // The last bed point's station is the width, so the slice needs at least one row and its
    // stations must run from bank to bank.
    const double width = bed(bed.n_rows - 1, 3);
    const double level = xs_table(k, 8), slope = xs_table(k, 9);
    const arma::mat ground =
        ground_along_section(terrain, xs_table(k, 0), xs_table(k, 1), xs_table(k, 3), xs_table(k, 4), 1.0,
                             section_view::beyond_banks);
    // Without ground under the section an empty vector is passed, and column 1 is not touched.
    const section_view v = section_view::fitting(width, bed.col(2), level, ground.n_rows ? arma::vec(ground.col(1)) : arma::vec());

    bgi::cleardevice();
    // The banks go first so that the ground, water and bed lines are painted over them.
    draw_banks(v);
    bgi::setcolor(bgi::WHITE); // the terrain's ground line
    if (ground.n_rows > 1)
        polyline(v, ground.col(0), ground.col(1));
    bgi::setcolor(bgi::LIGHTBLUE); // the water level
    bgi::line(to_pixel(v.pixel_x(0)), to_pixel(v.pixel_y(level)), to_pixel(v.pixel_x(width)),
              to_pixel(v.pixel_y(level)));
    bgi::setcolor(bgi::RED); // the modelled bed
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
    polyline(v, bed.col(3), bed.col(2));
    for (arma::uword i = 0; i < bed.n_rows; ++i)
        bgi::fillellipse(to_pixel(v.pixel_x(bed(i, 3))), to_pixel(v.pixel_y(bed(i, 2))), 2, 2);

    draw_axes(v);
    draw_legend();
    bgi::setcolor(bgi::WHITE);
    // k counts from 0 and the title from 1; the casts match Armadillo's index type to %u.
    const wxString title = wxString::Format(
        "XS %u of %u    Q = %.2f m3/s    water level = %.2f m    slope = %.5f    width = %.2f m",
        static_cast<unsigned>(k + 1), static_cast<unsigned>(sections.n_slices), Q, level, slope, width);
    bgi::outtextxy(80, 30, title.utf8_str());
    bgi::outtextxy(500, 680, "Left and right arrows: other cross-sections; any other key closes");
}
} // namespace

void show_section_profiles(const arma::mat& xs_table, const arma::cube& sections, const arma::mat& terrain,
                           double Q)
{
    // Every slice needs its own table row, since draw_page reads both at k; otherwise no window is
    // opened.
    if (sections.n_slices == 0 || xs_table.n_rows < sections.n_slices)
        return;
    bgi::initwindow(1320, 720, 10, 10);
    arma::uword k = 0;
    for (;;) {
        draw_page(xs_table, sections, terrain, Q, k);
        const int key = bgi::getch();
        // Paging stops at both ends: with 9 sections, right at k = 8 gives min(9, 8) = 8. Left
        // tests k first because it is unsigned and 0 - 1 would wrap to a huge index.
        if (key == bgi::KEY_RIGHT)
            k = std::min<arma::uword>(k + 1, sections.n_slices - 1);
        else if (key == bgi::KEY_LEFT)
            k = k > 0 ? k - 1 : 0;
        else
            break;
    }
    bgi::closegraph(bgi::ALL_WINDOWS);
}
