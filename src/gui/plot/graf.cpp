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
#include "gui/plot/bgi.h"
#include "gui/plot/plan_scene.h"

namespace
{
constexpr int width = plan_scene::width, height = plan_scene::height;
const char* move_hint = "wheel: zoom   right drag: pan   Home: whole terrain";

// What Edit XSs shows of its state: the selected bank highlighted; a bank pressed on (at
// press_x, press_y) follows the cursor until let go; a new cross-section's line follows it
// to its second bank.
void show_edit_state(plan_scene& scene, const arma::mat& xs, std::optional<plan_scene::bank_point> selected,
                     bool pressed_on_bank, int press_x, int press_y, bool awaiting_second_bank)
{
    scene.selected = selected;
    scene.dragged.reset();
    if (pressed_on_bank)
        scene.dragged = selected;
    scene.press_x = press_x;
    scene.press_y = press_y;
    scene.line_to_cursor.reset();
    if (awaiting_second_bank && selected)
        scene.line_to_cursor = std::pair{xs(2 * selected->k, 0), xs(2 * selected->k, 1)};
}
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
        // After a first bank, a line follows the cursor to where the second would go.
        scene.line_to_cursor.reset();
        if (i % 2 == 1)
            scene.line_to_cursor = scene.clicks.back();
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
    scene.handles = true;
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
        std::optional<plan_scene::bank_point> selected;
        if (sel.on)
            selected = plan_scene::bank_point{sel.k, sel.bank};
        show_edit_state(scene, edited, selected, pressed_on_bank, pressed_x, pressed_y, inserting == 1);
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
