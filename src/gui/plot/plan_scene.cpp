#include "gui/plot/plan_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int width = plan_scene::width, height = plan_scene::height;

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

bool same_view(const plan_view& a, const plan_view& b)
{
    return a.scale == b.scale && a.left == b.left && a.top == b.top && a.min_x == b.min_x && a.max_y == b.max_y;
}

// A bank's handle: a small square, hollow, or filled for the selected bank.
void draw_handle(int x, int y, bool filled)
{
    if (filled) {
        bgi::bar(x - 5, y - 5, x + 5, y + 5);
        return;
    }
    bgi::line(x - 4, y - 4, x + 4, y - 4);
    bgi::line(x + 4, y - 4, x + 4, y + 4);
    bgi::line(x + 4, y + 4, x - 4, y + 4);
    bgi::line(x - 4, y + 4, x - 4, y - 4);
}
} // namespace

plan_scene::plan_scene(const arma::mat& terrain)
    : terrain_(terrain), home_(plan_view::of_terrain(terrain, width, height)), view_(home_),
      stretch_(elevation_stretch::of_terrain(terrain))
{
}

// The terrain, from the picture kept of it when the view has not changed since.
void plan_scene::draw_base()
{
    const int d = bgi::density();
    const std::size_t bytes = static_cast<std::size_t>(width) * height * d * d * 3;
    if (base_.size() == bytes && base_density_ == d && base_coloured_ == coloured && same_view(base_view_, view_)) {
        std::memcpy(bgi::pixel_data(), base_.data(), bytes);
        return;
    }
    bgi::cleardevice();
    bgi::setcolor(bgi::WHITE);
    if (coloured && terrain_.n_cols >= 3) {
        // At the display's resolution: a desktop scale of 2 shows twice the detail.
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
    base_.assign(bgi::pixel_data(), bgi::pixel_data() + bytes);
    base_view_ = view_;
    base_coloured_ = coloured;
    base_density_ = d;
}

void plan_scene::redraw()
{
    draw_base();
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
    draw_following();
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

void plan_scene::handle(const bgi::view_event& e)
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
        cursor_x_ = e.x;
        cursor_y_ = e.y;
        if (dragged || line_to_cursor)
            redraw();
        show_position(e.x, e.y);
        return;
    }
    redraw();
}

void plan_scene::draw_existing()
{
    if (existing->n_cols < 2)
        return;
    const arma::mat& xs = *existing;
    for (arma::uword k = 0; k + 1 < xs.n_rows; k += 2) {
        // The selected cross-section stands out in light cyan.
        bgi::setcolor(selected && selected->k == k / 2 ? bgi::LIGHTCYAN : bgi::YELLOW);
        const int x1 = px(xs(k, 0)), y1 = py(xs(k, 1));
        bgi::line(x1, y1, px(xs(k + 1, 0)), py(xs(k + 1, 1)));
        bgi::outtextxy(x1 + 4, y1 - 16, std::to_string(k / 2 + 1).c_str());
    }
    if (handles)
        draw_handles();
    // A deep bank the user gave (a fourth column of marks): a filled blue dot at that bank.
    if (xs.n_cols < 4)
        return;
    bgi::setcolor(bgi::LIGHTBLUE);
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::LIGHTBLUE);
    for (arma::uword r = 0; r < xs.n_rows / 2 * 2; ++r)
        if (xs(r, 3) > 0)
            bgi::fillellipse(px(xs(r, 0)), py(xs(r, 1)), 6, 6);
}

// Every bank point can be taken: a white square on each, the selected one filled.
void plan_scene::draw_handles()
{
    const arma::mat& xs = *existing;
    bgi::setcolor(bgi::WHITE);
    bgi::setfillstyle(bgi::SOLID_FILL, bgi::LIGHTCYAN);
    for (arma::uword r = 0; r < xs.n_rows / 2 * 2; ++r) {
        const bool chosen = selected && 2 * selected->k + static_cast<arma::uword>(selected->bank) == r;
        draw_handle(px(xs(r, 0)), py(xs(r, 1)), chosen);
    }
}

// What follows the cursor: the dragged bank with its cross-section's line from the other
// bank, or the line from a first bank to where the second would go.
void plan_scene::draw_following()
{
    if (cursor_x_ < 0)
        return;
    bgi::setcolor(bgi::LIGHTCYAN);
    if (dragged && existing && 2 * dragged->k + 1 < existing->n_rows &&
        std::hypot(cursor_x_ - press_x, cursor_y_ - press_y) > 3) {
        const arma::uword other = 2 * dragged->k + static_cast<arma::uword>(1 - dragged->bank);
        bgi::line(px((*existing)(other, 0)), py((*existing)(other, 1)), cursor_x_, cursor_y_);
        bgi::setfillstyle(bgi::SOLID_FILL, bgi::LIGHTCYAN);
        draw_handle(cursor_x_, cursor_y_, true);
    } else if (line_to_cursor) {
        bgi::line(px(line_to_cursor->first), py(line_to_cursor->second), cursor_x_, cursor_y_);
    }
}

void plan_scene::draw_click(std::size_t i)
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
void plan_scene::show_position(int x, int y)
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
