#include <algorithm>
#include <cmath>
#include <cstddef>

#include <wx/dcmemory.h>

#include "gui/plot/bgi.h"
#include "gui/plot/bgi_state.h"

// The drawing calls: into the picture, at the display's resolution.
namespace bgi
{
using namespace detail;

namespace
{
// One pixel of the display's (of the picture).
inline void put_fine(const graphics_state& s, int x, int y, const unsigned char* rgb)
{
    const int w = s.width * s.density, h = s.height * s.density;
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) || static_cast<unsigned>(y) >= static_cast<unsigned>(h))
        return;
    unsigned char* pixel = s.pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    pixel[0] = rgb[0];
    pixel[1] = rgb[1];
    pixel[2] = rgb[2];
}

// One window pixel: the density's square of the display's.
inline void put_in(const graphics_state& s, int x, int y, const unsigned char* rgb)
{
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(s.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(s.height))
        return;
    const int d = s.density;
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i)
            put_fine(s, x * d + i, y * d + j, rgb);
}

void put(int x, int y, int color)
{
    put_in(state(), x, y, palette[color]);
}

// A line or circle's pixel at the display's resolution: a pen one window pixel wide,
// centred on the display's pixel (fx, fy).
inline void put_pen(const graphics_state& s, int fx, int fy, const unsigned char* rgb)
{
    const int d = s.density, from = -(d - 1) / 2;
    for (int j = from; j < from + d; ++j)
        for (int i = from; i < from + d; ++i)
            put_fine(s, fx + i, fy + j, rgb);
}

// The display's pixel at the middle of window pixel v.
inline int fine(int v) { return v * state().density + (state().density - 1) / 2; }

} // namespace

void cleardevice()
{
    graphics_state& s = state();
    if (s.pixels)
        std::fill(s.pixels, s.pixels + static_cast<std::size_t>(s.width) * s.height * s.density * s.density * 3, 0);
    show_changes();
}

void setcolor(int color) { state().color = valid_color(color); }

void setfillstyle(int, int color) { state().fill_color = valid_color(color); }

void circle(int x, int y, int radius)
{
    const graphics_state& s = state();
    const int c = s.color;
    if (radius == 1) { // the terrain's points: the four pixels round the centre
        const unsigned char* rgb = palette[c];
        put_in(s, x + 1, y, rgb);
        put_in(s, x - 1, y, rgb);
        put_in(s, x, y + 1, rgb);
        put_in(s, x, y - 1, rgb);
        return;
    }
    // Midpoint circle at the display's resolution: eight symmetric pixels per step.
    const int cx = fine(x), cy = fine(y);
    int dx = 0, dy = radius * s.density, d = 1 - dy;
    while (dx <= dy) {
        const int px[8] = {dx, -dx, dx, -dx, dy, -dy, dy, -dy};
        const int py[8] = {dy, dy, -dy, -dy, dx, dx, -dx, -dx};
        for (int i = 0; i < 8; ++i)
            put_pen(s, cx + px[i], cy + py[i], palette[c]);
        ++dx;
        if (d < 0) {
            d += 2 * dx + 1;
        } else {
            --dy;
            d += 2 * (dx - dy) + 1;
        }
    }
}

void fillellipse(int x, int y, int xr, int yr)
{
    if (xr <= 0 || yr <= 0)
        return;
    // At the display's resolution: the radii and the centre in its pixels.
    const graphics_state& s = state();
    const unsigned char* fill = palette[s.fill_color];
    const unsigned char* c = palette[s.color];
    x = fine(x);
    y = fine(y);
    xr *= s.density;
    yr *= s.density;
    for (int j = -yr; j <= yr; ++j)
        for (int i = -xr; i <= xr; ++i)
            if (static_cast<double>(i) * i / (xr * xr) + static_cast<double>(j) * j / (yr * yr) <= 1.0)
                put_fine(s, x + i, y + j, fill);
    // The outline in the current colour.
    for (int i = -xr; i <= xr; ++i) {
        const int h = static_cast<int>(yr * std::sqrt(1.0 - static_cast<double>(i) * i / (xr * xr)) + 0.5);
        put_pen(s, x + i, y + h, c);
        put_pen(s, x + i, y - h, c);
    }
    for (int j = -yr; j <= yr; ++j) {
        const int w = static_cast<int>(xr * std::sqrt(1.0 - static_cast<double>(j) * j / (yr * yr)) + 0.5);
        put_pen(s, x + w, y + j, c);
        put_pen(s, x - w, y + j, c);
    }
}

void line(int x1, int y1, int x2, int y2)
{
    // Bresenham at the display's resolution; lines far outside the window are drawn only
    // where they cross it.
    const graphics_state& s = state();
    const unsigned char* c = palette[s.color];
    const long limit = 1'000'000'000L / s.density;
    x1 = fine(static_cast<int>(std::clamp<long>(x1, -limit, limit)));
    y1 = fine(static_cast<int>(std::clamp<long>(y1, -limit, limit)));
    x2 = fine(static_cast<int>(std::clamp<long>(x2, -limit, limit)));
    y2 = fine(static_cast<int>(std::clamp<long>(y2, -limit, limit)));
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (long steps = 0; steps < 10'000'000L * s.density; ++steps) {
        put_pen(s, x1, y1, c);
        if (x1 == x2 && y1 == y2)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void bar(int left, int top, int right, int bottom)
{
    const int fill = state().fill_color;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put(x, y, fill);
    show_changes();
}

unsigned char* pixel_data() { return state().pixels; }

void putpixel_rgb(int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    const unsigned char rgb[3] = {r, g, b};
    put_in(state(), x, y, rgb);
}

void show() { show_changes(); }

void outtextxy(int x, int y, const char* text)
{
    // The toolkit renders the text once, white on black; its lit pixels take the colour.
    // At the display's resolution: the font as large in its pixels as the window shows it.
    const graphics_state& s = state();
    wxFont font = *wxNORMAL_FONT;
    font.SetFractionalPointSize(font.GetFractionalPointSize() * s.density);
    wxMemoryDC dc;
    dc.SetFont(font);
    const wxSize extent = dc.GetTextExtent(wxString::FromUTF8(text));
    if (extent.x <= 0 || extent.y <= 0)
        return;
    wxBitmap bitmap(extent);
    dc.SelectObject(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(wxString::FromUTF8(text), 0, 0);
    dc.SelectObject(wxNullBitmap);
    const wxImage glyphs = bitmap.ConvertToImage();
    for (int j = 0; j < glyphs.GetHeight(); ++j)
        for (int i = 0; i < glyphs.GetWidth(); ++i)
            if (glyphs.GetRed(i, j) + glyphs.GetGreen(i, j) + glyphs.GetBlue(i, j) > 3 * 110)
                put_fine(s, x * s.density + i, y * s.density + j, palette[s.color]);
    show_changes();
}

wxColour rgb(int color)
{
    const unsigned char* c = palette[valid_color(color)];
    return wxColour(c[0], c[1], c[2]);
}

} // namespace bgi
