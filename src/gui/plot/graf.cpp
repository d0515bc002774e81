#include "gui/plot/graf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "core/project/cross_section_edits.h"
#include "core/quendal_error.h"
#include "core/view/plan_view.h"
#include "core/view/site_depths.h"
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

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Depth below the water, from pale yellow (shallow) to dark red (deep): warm colours stand
// out against the terrain's cool ramp.
rgb depth_colour(double t)
{
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
    const double light[3] = {255, 240, 170}, deep[3] = {170, 10, 10};
    rgb c;
    for (int k = 0; k < 3; ++k)
        c[static_cast<std::size_t>(k)] = static_cast<unsigned char>(std::lround(light[k] + t * (deep[k] - light[k])));
    return c;
}

// The site's bed points coloured by their depth below the water, with their legend at the
// window's left edge.
void draw_site_by_depth(const plan_view& view, const arma::mat& site, const arma::vec& depth, double deepest)
{
    for (arma::uword i = 0; i < site.n_rows; ++i) {
        if (!std::isfinite(depth(i)))
            continue;
        const rgb c = depth_colour(depth(i) / deepest);
        const int x = to_pixel(view.screen_x(site(i, 0))), y = to_pixel(view.screen_y(site(i, 1)));
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}})
            bgi::putpixel_rgb(x + dx, y + dy, c[0], c[1], c[2]);
    }
    const int left = 20, top = 80, bottom = 280;
    for (int y = top; y <= bottom; ++y) {
        const rgb c = depth_colour(double(y - top) / (bottom - top));
        for (int x = left; x < left + 16; ++x)
            bgi::putpixel_rgb(x, y, c[0], c[1], c[2]);
    }
    bgi::setcolor(bgi::WHITE);
    bgi::outtextxy(left, top - 40, "bed depth");
    bgi::outtextxy(left, top - 22, "0 m");
    bgi::outtextxy(left, bottom + 6, format("%.2f m", deepest).c_str());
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
    bgi::outtextxy(left - 30, top - 22, format("%.1f m", stretch.high).c_str());
    bgi::outtextxy(left - 30, bottom + 6, format("%.1f m", stretch.low).c_str());
}

// A scale bar of a round length about 100 pixels long, and a north arrow, bottom right.
void draw_scale_and_north(const plan_view& view)
{
    const double target = 100 / view.scale;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    double length = power;
    for (const double step : {2.0, 5.0, 10.0})
        if (step * power <= target)
            length = step * power;
    const int pixels = static_cast<int>(std::lround(length * view.scale));
    const int right = 1290, y = 640;
    bgi::setcolor(bgi::WHITE);
    bgi::line(right - pixels, y, right, y);
    bgi::line(right - pixels, y - 4, right - pixels, y + 4);
    bgi::line(right, y - 4, right, y + 4);
    bgi::outtextxy(right - pixels, y + 6, (length >= 1 ? format("%.0f m", length) : format("%g m", length)).c_str());
    bgi::line(1290, 560, 1290, 600); // north arrow
    bgi::line(1290, 560, 1284, 572);
    bgi::line(1290, 560, 1296, 572);
    bgi::outtextxy(1286, 540, "N");
}

// What the plan view shows and how it is moved about: the terrain, the site, the
// cross-sections already defined, the clicks so far, and the lines of text.
class plan_scene
{
public:
    int px(double x) const { return to_pixel(view_.screen_x(x)); }
    int py(double y) const { return to_pixel(view_.screen_y(y)); }
    explicit plan_scene(const arma::mat& terrain)
        : terrain_(terrain), home_(plan_view::of_terrain(terrain, width, height)), view_(home_),
          stretch_(elevation_stretch::of_terrain(terrain))
    {
    }

    const plan_view& view() const { return view_; }
    bool coloured = true;
    const arma::mat* site = nullptr;
    arma::vec site_depth; // below the water, when the RUN's table is known
    const arma::mat* existing = nullptr;
    std::vector<std::pair<double, double>> clicks; // terrain metres
    std::string bottom_text;                       // the line that says what to do next
    int closing_colour = -1;                       // the colour of the closing prompt, if shown
    const char* closing_text = "";

    void redraw()
    {
        bgi::cleardevice();
        bgi::setcolor(bgi::WHITE);
        if (coloured && terrain_.n_cols >= 3) {
            // At the display's resolution: a desktop scale of 2 shows twice the detail.
            const int d = bgi::density();
            plan_view fine = view_;
            fine.scale *= d;
            fine.left *= d;
            fine.top *= d;
            draw_terrain_image(terrain_, fine, stretch_, bgi::pixel_data(), width * d, height * d, &lowest_);
            draw_colour_bar(stretch_);
        } else {
            lowest_.clear();
            draw_points(view_, terrain_);
        }
        if (existing)
            draw_existing();
        if (site && site->n_rows > 0 && site->n_cols >= 2) {
            const double deepest = site_depth.n_elem == site->n_rows && site_depth.is_finite() ? site_depth.max() : 0;
            if (deepest > 0) {
                draw_site_by_depth(view_, *site, site_depth, deepest);
            } else {
                bgi::setcolor(bgi::RED);
                bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
                draw_points(view_, *site);
            }
        }
        for (std::size_t i = 0; i < clicks.size(); ++i)
            draw_click(i);
        draw_scale_and_north(view_);
        if (closing_colour >= 0) {
            bgi::setcolor(closing_colour);
            bgi::outtextxy(500, 680, closing_text);
        }
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::BLACK);
        bgi::bar(0, 701, width - 1, height - 1);
        bgi::setcolor(bgi::WHITE);
        bgi::outtextxy(20, 702, bottom_text.c_str());
        bgi::show();
    }

    // Zoom, pan and Home redraw; a move of the cursor shows where it is.
    void handle(const bgi::view_event& e)
    {
        switch (e.kind) {
        case bgi::view_event::zoom:
            view_.zoom_at(e.x, e.y, e.factor);
            break;
        case bgi::view_event::pan:
            view_.pan(e.x, e.y);
            break;
        case bgi::view_event::home:
            view_ = home_;
            break;
        case bgi::view_event::move:
            show_position(e.x, e.y);
            return;
        }
        redraw();
    }

private:
    void draw_existing()
    {
        if (existing->n_cols < 2)
            return;
        bgi::setcolor(bgi::YELLOW);
        for (arma::uword k = 0; k + 1 < existing->n_rows; k += 2) {
            const int x1 = px((*existing)(k, 0)), y1 = py((*existing)(k, 1));
            bgi::line(x1, y1, px((*existing)(k + 1, 0)), py((*existing)(k + 1, 1)));
            bgi::outtextxy(x1 + 4, y1 - 16, std::to_string(k / 2 + 1).c_str());
        }
        // A deep bank the user gave (a fourth column of marks): a filled blue dot at that bank.
        if (existing->n_cols < 4)
            return;
        bgi::setcolor(bgi::LIGHTBLUE);
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::LIGHTBLUE);
        for (arma::uword r = 0; r < existing->n_rows / 2 * 2; ++r)
            if ((*existing)(r, 3) > 0)
                bgi::fillellipse(px((*existing)(r, 0)), py((*existing)(r, 1)), 6, 6);
    }
    void draw_click(std::size_t i)
    {
        bgi::setcolor(bgi::RED);
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::RED);
        bgi::fillellipse(px(clicks[i].first), py(clicks[i].second), 5, 5);
        if (i % 2 == 0) // numbered from its first bank on, as the line at the bottom counts
            bgi::outtextxy(px(clicks[i].first) + 8, py(clicks[i].second) - 18, std::to_string(i / 2 + 1).c_str());
        if (i % 2 == 1) // the two ends of one cross-section
            bgi::line(px(clicks[i - 1].first), py(clicks[i - 1].second), px(clicks[i].first), py(clicks[i].second));
    }
    // x, y and the terrain's elevation under the cursor, at the top left.
    void show_position(int x, int y)
    {
        std::string text = "x " + format("%.2f", view_.terrain_x(x)) + "   y " + format("%.2f", view_.terrain_y(y));
        if (x >= 0 && y >= 0 && x < width && y < height && !lowest_.empty()) {
            const std::size_t d = static_cast<std::size_t>(bgi::density());
            const float z = lowest_[static_cast<std::size_t>(y) * d * width * d + static_cast<std::size_t>(x) * d];
            if (!std::isnan(z))
                text += "   z " + format("%.2f m", z);
        }
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::BLACK);
        bgi::bar(0, 0, 600, 17);
        bgi::setcolor(bgi::WHITE);
        bgi::outtextxy(4, 1, text.c_str());
    }

    const arma::mat& terrain_;
    plan_view home_, view_;
    elevation_stretch stretch_;
    std::vector<float> lowest_;
};

const char* move_hint = "wheel: zoom   right drag: pan   Home: whole terrain";
} // namespace

int GRAF::show_terrain(const arma::mat& terrain, const arma::mat& site, const arma::mat& xs_table, bool say_no_site)
{
    plan_scene scene(terrain);
    const bool has_site = site.n_rows > 0 && site.n_cols >= 2;
    if (!has_site && say_no_site)
        wxMessageBox("Channel has not been created yet!!", "Message", wxOK | wxCENTRE);

    scene.site = &site;
    // Depths need the RUN's water levels; a site of millions of points against hundreds of
    // cross-sections would take too long to colour, and stays red.
    if (has_site && xs_table.n_rows > 0 && double(site.n_rows) * double(xs_table.n_rows) < 2e8)
        scene.site_depth = depths_below_water(site, xs_table);
    scene.closing_colour = has_site ? bgi::RED : bgi::WHITE;
    scene.closing_text = "Press spacebar to close the graphics system:";
    scene.bottom_text = std::string("W: white points or elevation colours   ") + move_hint;
    bgi::initwindow(width, height, 10, 10);
    bgi::set_view_handler([&scene](const bgi::view_event& e) { scene.handle(e); });
    for (;;) {
        scene.redraw();
        const int key = bgi::getch();
        if (key != 'w' && key != 'W')
            break;
        scene.coloured = !scene.coloured;
    }
    bgi::closegraph(bgi::ALL_WINDOWS);
    return 0;
}

std::optional<arma::mat> GRAF::define_cross_sections(const arma::mat& terrain, int count, const arma::mat& existing)
{
    plan_scene scene(terrain);
    scene.existing = &existing;
    bgi::initwindow(width, height, 10, 10);
    bgi::set_view_handler([&scene](const bgi::view_event& e) { scene.handle(e); });

    const std::size_t clicks = count > 0 ? 2 * static_cast<std::size_t>(count) : 0;
    const auto take_back = [](int key) { return key == bgi::KEY_BACKSPACE || key == bgi::KEY_CTRL_Z; };
    for (;;) {
        const std::size_t i = scene.clicks.size();
        if (i == clicks) {
            // All clicks are in: a key finishes, Backspace still takes the last one back.
            scene.bottom_text = "All clicks are in: a key finishes, Backspace takes the last click back, Escape cancels";
            scene.closing_colour = bgi::WHITE;
            scene.closing_text = "Press a spacebar to close the graphics system:";
            scene.redraw();
            const int key = bgi::getch();
            if (take_back(key) && i > 0) {
                scene.clicks.pop_back();
                scene.closing_colour = -1;
                continue;
            }
            bgi::closegraph(bgi::ALL_WINDOWS);
            if (key == bgi::KEY_CLOSED || key == bgi::KEY_ESCAPE)
                return std::nullopt;
            break;
        }
        scene.bottom_text = "cross-section " + std::to_string(i / 2 + 1) + " of " + std::to_string(count) +
                            ": click bank " + std::to_string(i % 2 + 1) +
                            (i >= 2 && i % 2 == 0 ? "   (Enter: done with " + std::to_string(i / 2) + ")" : "") +
                            "   (Backspace: take the last click back, Escape: cancel)   " + move_hint;
        scene.redraw();
        int x = 0, y = 0;
        const int got = bgi::getclick(x, y);
        if (take_back(got)) {
            if (i > 0)
                scene.clicks.pop_back();
            continue;
        }
        if (got == bgi::KEY_ENTER) {
            // Fewer cross-sections than asked for: those whose two banks are in. With none,
            // or half of one, there is nothing to finish with yet.
            if (i >= 2 && i % 2 == 0) {
                bgi::closegraph(bgi::ALL_WINDOWS);
                break;
            }
            continue;
        }
        if (got != 0) { // Escape, or the window was closed
            bgi::closegraph(bgi::ALL_WINDOWS);
            return std::nullopt;
        }
        // A click is a point of the terrain, wherever the view has been zoomed or moved to.
        scene.clicks.push_back({scene.view().terrain_x(x), scene.view().terrain_y(y)});
    }

    const std::size_t taken = scene.clicks.size();
    arma::mat clicked(taken, 2);
    for (std::size_t i = 0; i < taken; ++i) {
        clicked(i, 0) = scene.clicks[i].first;
        clicked(i, 1) = scene.clicks[i].second;
    }
    return clicked;
}

std::optional<std::vector<xs_edit_step>> GRAF::edit_cross_sections(const arma::mat& terrain, const arma::mat& xs)
{
    plan_scene scene(terrain);
    arma::mat edited = xs;
    scene.existing = &edited;
    bgi::initwindow(width, height, 10, 10);
    bgi::set_view_handler([&scene](const bgi::view_event& e) { scene.handle(e); });
    struct
    {
        bool on = false;
        arma::uword k = 0; // the cross-section
        int bank = 0;
    } sel;
    int inserting = 0; // banks still to click for a new cross-section
    // Each edit is a step of its own for the main window's Undo; Ctrl+Z and Ctrl+Y move
    // along them here.
    std::vector<xs_edit_step> steps, undone;
    const auto keep = [&](std::string name) {
        steps.push_back({std::move(name), edited});
        undone.clear();
    };
    const auto xs_name = [](arma::uword k) { return "XS " + std::to_string(k + 1); };
    bool pressed_on_bank = false; // a press selected a bank: a release elsewhere drags it there
    int pressed_x = 0, pressed_y = 0;
    for (;;) {
        const std::string which =
            sel.on ? "cross-section " + std::to_string(sel.k + 1) + ", bank " + std::to_string(sel.bank + 1)
                   : std::string("nothing");
        scene.bottom_text = inserting ? "new cross-section: click bank " + std::to_string(3 - inserting)
                                      : "selected: " + which + "   drag a bank to move it, or click it and click where it goes; "
                                        "D delete, R reverse, I insert after, U/PgUp earlier, PgDn later, B deep bank; Enter: done";
        scene.redraw();
        int x = 0, y = 0;
        const int got = bgi::getinput(x, y);
        if (got == bgi::KEY_CLOSED || got == bgi::KEY_ESCAPE) {
            bgi::closegraph(bgi::ALL_WINDOWS);
            return std::nullopt;
        }
        const double tx = scene.view().terrain_x(x), ty = scene.view().terrain_y(y);
        try {
            if (got == bgi::KEY_RELEASE) {
                // The end of a drag that began on a bank point: the point goes where it ends.
                if (pressed_on_bank && sel.on && std::hypot(x - pressed_x, y - pressed_y) > 3) {
                    edited = xs_edit::moved(edited, sel.k, sel.bank, {tx, ty, NAN});
                    keep("move bank " + std::to_string(sel.bank + 1) + " of " + xs_name(sel.k));
                }
                pressed_on_bank = false;
            } else if (got == 0 && inserting) {
                if (inserting == 2) {
                    const arma::uword k = sel.on ? sel.k + 1 : edited.n_rows / 2;
                    edited = xs_edit::inserted(edited, k, {tx, ty, NAN}, {tx, ty, NAN});
                    sel = {true, k, 1};
                    keep("insert " + xs_name(k));
                } else {
                    edited = xs_edit::moved(edited, sel.k, 1, {tx, ty, NAN});
                    steps.back().xs = edited; // both banks are one insertion
                }
                --inserting;
            } else if (got == 0) {
                // A click near a bank point (within 12 pixels) selects it; elsewhere it moves
                // the selected one there.
                const auto near = xs_edit::nearest_bank(edited, tx, ty);
                const bool on_point = near && std::hypot(scene.px(edited(2 * near->first + near->second, 0)) - x,
                                                         scene.py(edited(2 * near->first + near->second, 1)) - y) <= 12;
                pressed_on_bank = near && on_point;
                pressed_x = x;
                pressed_y = y;
                if (near && (on_point || !sel.on))
                    sel = {true, near->first, near->second};
                else if (sel.on) {
                    edited = xs_edit::moved(edited, sel.k, sel.bank, {tx, ty, NAN});
                    keep("move bank " + std::to_string(sel.bank + 1) + " of " + xs_name(sel.k));
                }
            } else if ((got == 'd' || got == 'D') && sel.on) {
                edited = xs_edit::removed(edited, sel.k);
                sel.on = false;
                keep("delete " + xs_name(sel.k));
            } else if ((got == 'r' || got == 'R') && sel.on) {
                edited = xs_edit::reversed(edited, sel.k);
                sel.bank = 1 - sel.bank;
                keep("reverse " + xs_name(sel.k));
            } else if ((got == 'b' || got == 'B') && sel.on && edited.n_cols >= 4) {
                // The selected bank becomes the deep one (the blue dot); again, and the bank
                // lengths decide once more.
                const arma::uword row = 2 * sel.k + static_cast<arma::uword>(sel.bank);
                const bool was = edited(row, 3) == static_cast<double>(deep_source::edit);
                edited(2 * sel.k, 3) = edited(2 * sel.k + 1, 3) = 0;
                if (!was)
                    edited(row, 3) = static_cast<double>(deep_source::edit);
                keep("deep bank of " + xs_name(sel.k));
            } else if (got == 'i' || got == 'I') {
                inserting = 2;
            } else if ((got == 'u' || got == 'U' || got == bgi::KEY_PAGE_UP) && sel.on && sel.k > 0) {
                edited = xs_edit::renumbered(edited, sel.k, sel.k - 1);
                keep("renumber " + xs_name(sel.k) + " to " + std::to_string(sel.k));
                --sel.k;
            } else if (got == bgi::KEY_PAGE_DOWN && sel.on && sel.k + 1 < edited.n_rows / 2) {
                edited = xs_edit::renumbered(edited, sel.k, sel.k + 1);
                keep("renumber " + xs_name(sel.k) + " to " + std::to_string(sel.k + 2));
                ++sel.k;
            } else if (got == bgi::KEY_CTRL_Z || got == bgi::KEY_CTRL_Y) {
                // Undo and redo inside the session, so that the key never ends it.
                std::vector<xs_edit_step>& from = got == bgi::KEY_CTRL_Z ? steps : undone;
                std::vector<xs_edit_step>& to = got == bgi::KEY_CTRL_Z ? undone : steps;
                if (!from.empty()) {
                    to.push_back(std::move(from.back()));
                    from.pop_back();
                    edited = steps.empty() ? xs : steps.back().xs;
                    sel.on = false;
                    inserting = 0;
                }
            } else if (got != 0) {
                break; // Enter or any other key: done
            }
        } catch (const input_refused&) {
            sel.on = false; // nothing there to edit
        }
    }
    bgi::closegraph(bgi::ALL_WINDOWS);
    return steps;
}
