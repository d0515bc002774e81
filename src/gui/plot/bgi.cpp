#include "gui/plot/bgi.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace bgi
{
namespace
{
const unsigned char palette[16][3] = {
    {0, 0, 0},       {0, 0, 168},     {0, 168, 0},     {0, 168, 168},
    {168, 0, 0},     {168, 0, 168},   {168, 84, 0},    {168, 168, 168},
    {84, 84, 84},    {84, 84, 252},   {84, 252, 84},   {84, 252, 252},
    {252, 84, 84},   {252, 84, 252},  {252, 252, 84},  {252, 252, 252},
};

struct input_event
{
    bool is_click;
    int key; // for a key
    int x, y; // for a click
    bool is_view = false; // a zoom, pan or Home queued by a test, taken in its turn
    view_event view{view_event::move};
};

class graphics_window;

// The state of the one graphics window the plots use.
struct graphics_state
{
    graphics_window* window = nullptr;
    // Where the keyboard was before the window opened: it goes back there when the window
    // closes, so the main window's keys (F5, Ctrl+Q) answer at once.
    wxWeakRef<wxWindow> return_focus;
    wxImage picture;
    // The picture's pixels, kept at hand: drawing millions of points must not call into
    // the toolkit for each one.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0; // the drawing area, in the window's own pixels
    // The display's pixels to a window pixel (2 at a desktop scale of 2): the picture holds
    // width x height of these squares, so that it is drawn as finely as the display shows.
    int density = 1;
    int forced_density = 0; // for tests: this density whatever the display's
    int color = WHITE;
    int fill_color = WHITE;
    std::deque<input_event> input;
    bool closed = false;
    wxEventLoopBase* waiting = nullptr; // the nested loop a wait runs, if any
    std::function<void(const view_event&)> view_handler;
    bool dragging = false;
    wxPoint drag_from;
    double shown = 1; // the picture's size on screen: below 1 when the display is smaller
};

graphics_state& state()
{
    static graphics_state s;
    return s;
}

void wake()
{
    if (state().waiting)
        state().waiting->Exit();
}

// The drawing area: shows the picture, takes keys and left clicks.
class canvas : public wxWindow
{
public:
    canvas(wxWindow* parent, wxSize size)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size, wxWANTS_CHARS | wxBORDER_NONE)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &canvas::on_paint, this);
        Bind(wxEVT_CHAR_HOOK, &canvas::on_key, this);
        Bind(wxEVT_LEFT_DOWN, &canvas::on_click, this);
        Bind(wxEVT_LEFT_UP, &canvas::on_release, this);
        Bind(wxEVT_MOUSEWHEEL, &canvas::on_wheel, this);
        Bind(wxEVT_RIGHT_DOWN, &canvas::on_drag_start, this);
        Bind(wxEVT_MIDDLE_DOWN, &canvas::on_drag_start, this);
        Bind(wxEVT_RIGHT_UP, &canvas::on_drag_end, this);
        Bind(wxEVT_MIDDLE_UP, &canvas::on_drag_end, this);
        Bind(wxEVT_MOTION, &canvas::on_motion, this);
    }

private:
    void on_paint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        const graphics_state& s = state();
        // The picture's pixels are the display's: a bitmap of the density's scale covers the
        // window pixel for pixel.
        const int d = s.density;
        if (s.shown < 1)
            dc.DrawBitmap(wxBitmap(s.picture.Scale(std::max(1, static_cast<int>(s.width * s.shown * d)),
                                                   std::max(1, static_cast<int>(s.height * s.shown * d)),
                                                   wxIMAGE_QUALITY_BILINEAR),
                                   wxBITMAP_SCREEN_DEPTH, d),
                          0, 0);
        else
            dc.DrawBitmap(wxBitmap(s.picture, wxBITMAP_SCREEN_DEPTH, d), 0, 0);
    }
    // A position on screen as a pixel of the picture, which may be shown smaller.
    static int in_picture(int on_screen) { return static_cast<int>(on_screen / state().shown); }
    void on_key(wxKeyEvent& event)
    {
        const int unicode = event.GetUnicodeKey();
        int key = unicode != WXK_NONE ? unicode : event.GetKeyCode();
        if (event.RawControlDown() && !event.AltDown() && key < 128 && std::isalpha(key))
            key = std::toupper(key) - 'A' + 1;
        if (key == WXK_NUMPAD_ENTER)
            key = KEY_ENTER;
        if (key == WXK_HOME && state().view_handler) {
            state().view_handler({view_event::home});
            return;
        }
        state().input.push_back({false, key, 0, 0});
        wake();
    }
    void on_wheel(wxMouseEvent& event)
    {
        if (state().view_handler && event.GetWheelRotation() != 0)
            state().view_handler({view_event::zoom, in_picture(event.GetX()), in_picture(event.GetY()),
                                  event.GetWheelRotation() > 0 ? 1.25 : 0.8});
    }
    void on_drag_start(wxMouseEvent& event)
    {
        state().dragging = true;
        state().drag_from = event.GetPosition();
        event.Skip();
    }
    void on_drag_end(wxMouseEvent& event)
    {
        state().dragging = false;
        event.Skip();
    }
    void on_motion(wxMouseEvent& event)
    {
        graphics_state& s = state();
        if (!s.view_handler)
            return;
        if (s.dragging && (event.RightIsDown() || event.MiddleIsDown())) {
            const wxPoint by = event.GetPosition() - s.drag_from;
            s.drag_from = event.GetPosition();
            s.view_handler({view_event::pan, in_picture(by.x), in_picture(by.y)});
        } else {
            s.dragging = false;
            s.view_handler({view_event::move, in_picture(event.GetX()), in_picture(event.GetY())});
        }
    }
    void on_release(wxMouseEvent& event)
    {
        state().input.push_back({true, KEY_RELEASE, in_picture(event.GetX()), in_picture(event.GetY())});
        wake();
        event.Skip();
    }
    void on_click(wxMouseEvent& event)
    {
        state().input.push_back({true, 0, in_picture(event.GetX()), in_picture(event.GetY())});
        wake();
        event.Skip();
    }
};

class graphics_window : public wxFrame
{
public:
    graphics_window(wxPoint at, wxSize size)
        : wxFrame(nullptr, wxID_ANY, "Quendal plot", at, wxDefaultSize,
                  wxBORDER_SIMPLE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        SetClientSize(size);
        area = new canvas(this, size);
        Bind(wxEVT_CLOSE_WINDOW, &graphics_window::on_close, this);
    }
    canvas* area;

private:
    // Closing the window ends the plot, never the program.
    void on_close(wxCloseEvent&)
    {
        state().closed = true;
        Hide();
        wake();
    }
};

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

void show_changes()
{
    if (state().window && state().window->IsShown())
        state().window->area->Refresh(false);
}

int valid_color(int color) { return color >= 0 && color < 16 ? color : WHITE; }

// Runs the window's events until `done` holds, the window closes, or the wait is woken.
template <typename Done>
void wait_until(Done done)
{
    graphics_state& s = state();
    if (!s.window)
        return;
    show_changes();
    wxWindowDisabler others(s.window);
    s.window->area->SetFocus();
    while (!done() && !s.closed) {
        wxGUIEventLoop loop;
        s.waiting = &loop;
        loop.Run();
        s.waiting = nullptr;
    }
}
} // namespace

namespace
{
// The focused control, or the active window, or the application's main window.
wxWindow* focus_before_plot()
{
    if (wxWindow* focused = wxWindow::FindFocus())
        return focused;
    if (wxWindow* active = wxGetActiveWindow())
        return active;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

void give_focus_back(wxWindow* window)
{
    if (!window || window->IsBeingDeleted())
        return;
    wxWindow* top = wxGetTopLevelParent(window);
    if (top && top->IsShown())
        top->Raise();
    if (window->IsShownOnScreen() && window->IsEnabled())
        window->SetFocus();
    else if (top)
        top->SetFocus();
}
} // namespace

int initwindow(int width, int height, int left, int top)
{
    graphics_state& s = state();
    if (s.window) // one window at a time; queued input stays for the new one
        s.window->Destroy();
    else
        s.return_focus = focus_before_plot();
    s.width = width;
    s.height = height;
    s.color = WHITE;
    s.fill_color = WHITE;
    s.closed = false;
    // Never larger than the display's work area (a desktop scale of 2 doubles every size):
    // the picture is shown smaller, and clicks are taken back to its own pixels.
    const int display = wxDisplay::GetFromPoint(wxPoint(left, top));
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    s.shown = fit_scale(wxSize(width, height), work.GetSize());
    const wxPoint at(std::clamp(left, work.GetLeft(), std::max(work.GetLeft(), work.GetRight() - int(width * s.shown))),
                     std::clamp(top, work.GetTop(), std::max(work.GetTop(), work.GetBottom() - int(height * s.shown))));
    s.window = new graphics_window(at, wxSize(static_cast<int>(width * s.shown), static_cast<int>(height * s.shown)));
    s.density = s.forced_density > 0 ? s.forced_density
                                      : std::clamp(static_cast<int>(std::lround(s.window->GetContentScaleFactor())), 1, 4);
    s.picture = wxImage(width * s.density, height * s.density, true);
    s.pixels = s.picture.GetData();
    s.window->Show();
    return 0;
}

double fit_scale(wxSize picture, wxSize work_area)
{
    // A margin for the window's border and title.
    const double wide = (work_area.GetWidth() - 16.0) / picture.GetWidth();
    const double high = (work_area.GetHeight() - 48.0) / picture.GetHeight();
    return std::clamp(std::min(wide, high), 0.1, 1.0);
}

void closegraph(int)
{
    graphics_state& s = state();
    s.view_handler = nullptr;
    s.dragging = false;
    if (s.window) {
        s.window->Hide();
        s.window->Destroy();
        s.window = nullptr;
        give_focus_back(s.return_focus);
        s.return_focus = nullptr;
    }
    s.input.clear();
}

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

namespace
{
// Runs the view events at the front of the queue, as the user's would have run.
void take_view_events(graphics_state& s)
{
    while (!s.input.empty() && s.input.front().is_view) {
        const view_event e = s.input.front().view;
        s.input.pop_front();
        if (s.view_handler)
            s.view_handler(e);
    }
}

// The next key or click, after the view events before it have run; none once the window
// has closed.
std::optional<input_event> next_input()
{
    graphics_state& s = state();
    for (;;) {
        take_view_events(s);
        wait_until([&s] { return !s.input.empty(); });
        if (s.input.empty())
            return std::nullopt;
        if (s.input.front().is_view)
            continue;
        const input_event e = s.input.front();
        s.input.pop_front();
        return e;
    }
}
} // namespace

int getch()
{
    // Clicks are not keys: they are passed over.
    while (const std::optional<input_event> e = next_input())
        if (!e->is_click)
            return e->key;
    return KEY_CLOSED;
}

int getclick(int& x, int& y)
{
    // Keys other than Escape and Backspace are passed over.
    while (const std::optional<input_event> e = next_input()) {
        if (e->is_click && e->key != KEY_RELEASE) {
            x = e->x;
            y = e->y;
            return 0;
        }
        if (e->key == KEY_ESCAPE || e->key == KEY_BACKSPACE || e->key == KEY_ENTER || e->key == KEY_CTRL_Z)
            return e->key;
    }
    return KEY_CLOSED;
}

int getinput(int& x, int& y)
{
    if (const std::optional<input_event> e = next_input()) {
        if (!e->is_click)
            return e->key;
        x = e->x;
        y = e->y;
        return e->key == KEY_RELEASE ? KEY_RELEASE : 0;
    }
    return KEY_CLOSED;
}

void delay(int milliseconds)
{
    // Shows what was drawn, then pauses: a click marked on screen stays visible a moment.
    show_changes();
    if (state().window)
        state().window->Update();
    wxMilliSleep(static_cast<unsigned long>(milliseconds > 0 ? milliseconds : 0));
}

void set_view_handler(std::function<void(const view_event&)> handler) { state().view_handler = std::move(handler); }

void queue_view_event(const view_event& event)
{
    input_event e{false, 0, 0, 0};
    e.is_view = true;
    e.view = event;
    state().input.push_back(e);
}

wxColour rgb(int color)
{
    const unsigned char* c = palette[valid_color(color)];
    return wxColour(c[0], c[1], c[2]);
}

void queue_key(int key) { state().input.push_back({false, key, 0, 0}); }

void queue_click(int x, int y) { state().input.push_back({true, 0, x, y}); }

void queue_release(int x, int y) { state().input.push_back({true, KEY_RELEASE, x, y}); }

void clear_queued_input() { state().input.clear(); }

const wxImage& picture() { return state().picture; }

int density() { return state().density; }

void force_density(int density) { state().forced_density = density; }

bool window_is_open() { return state().window != nullptr && !state().closed; }

void request_close()
{
    if (state().window)
        state().window->Close();
}
} // namespace bgi
