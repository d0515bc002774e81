#pragma once
// What the plan view shows in the graphics window and how it is moved about: the terrain
// (coloured and shaded, or white points), the site, the cross-sections already defined, the
// clicks so far, Edit XSs' handles, selection and drag, and the lines of text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <armadillo>

#include "core/view/plan_view.h"
#include "core/view/terrain_image.h"
#include "gui/plot/bgi.h"

class plan_scene
{
public:
    static constexpr int width = 1320, height = 720;

    explicit plan_scene(const arma::mat& terrain);

    const plan_view& view() const { return view_; }
    int px(double x) const { return to_pixel(view_.screen_x(x)); }
    int py(double y) const { return to_pixel(view_.screen_y(y)); }

    bool coloured = true;
    const arma::mat* site = nullptr;
    arma::vec site_depth; // below the water, when the RUN's table is known
    const arma::mat* existing = nullptr;
    std::vector<std::pair<double, double>> clicks; // terrain metres
    std::string bottom_text;                       // the line that says what to do next
    int closing_colour = -1;                       // the colour of the closing prompt, if shown
    const char* closing_text = "";

    // Edit XSs: a handle on every bank point, the selected bank (its cross-section
    // highlighted), and the bank being dragged, drawn at the cursor with its line.
    struct bank_point
    {
        arma::uword k = 0; // the cross-section
        int bank = 0;      // 0 or 1
    };
    bool handles = false;
    std::optional<bank_point> selected;
    std::optional<bank_point> dragged;
    // A line from this terrain point to the cursor while the next click is awaited (the
    // second bank of a cross-section).
    std::optional<std::pair<double, double>> line_to_cursor;
    // Where the drag began (pixels): a bank follows the cursor once it is 3 pixels away.
    int press_x = 0, press_y = 0;

    void redraw();
    // Zoom, pan and Home redraw; a move of the cursor shows where it is, and redraws what
    // follows it.
    void handle(const bgi::view_event& e);

private:
    void draw_base();
    void draw_existing();
    void draw_handles();
    void draw_following();
    void draw_click(std::size_t i);
    void show_position(int x, int y);

    const arma::mat& terrain_;
    plan_view home_, view_;
    elevation_stretch stretch_;
    std::vector<float> lowest_;
    // The terrain's picture as last drawn, and for which view: what follows the cursor is
    // drawn over it again without drawing the terrain's millions of points each time.
    std::vector<unsigned char> base_;
    plan_view base_view_;
    bool base_coloured_ = false;
    int base_density_ = 0;
    int cursor_x_ = -1, cursor_y_ = -1;
};
