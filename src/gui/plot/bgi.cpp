/*
 * Runs a plot window whose paint and input handlers meet the blocking calls in one shared state
 * object. Mouse and key handlers append entries to its queue and wake the nested event loop;
 * getch, getclick and getinput take entries off the front through next_input and wait while it is
 * empty. View events mostly bypass the queue and go straight to the plot's handler. initwindow
 * must come first, because without a window a wait returns at once; closegraph drops the handler
 * and the queued input and gives the focus back.
 */
#include "gui/plot/bgi.h"
#include "gui/plot/bgi_state.h"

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
namespace detail
{
graphics_state& state()
{
    static graphics_state s;
    return s;
}

// Ends only the current run of the nested loop; wait_until then tests its condition again. Outside
// a wait there is no loop to end, and the queued entry is found by the next wait.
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
        // At width 800, density 2 and shown 0.5 the picture is 1600 pixels wide; it is scaled to
        // 800 and, drawn at scale 2, covers 400 window pixels. The lower bound of 1 keeps the
        // scaled size valid.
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
        // Keys without a character, such as the arrows, give WXK_NONE and fall back to the key
        // code.
        int key = unicode != WXK_NONE ? unicode : event.GetKeyCode();
        // Ctrl+Z becomes 'Z' - 'A' + 1 = 26, which is KEY_CTRL_Z. Alt is excluded because AltGr
        // can report Ctrl as well, and the test below 128 keeps the argument within what isalpha
        // accepts.
        if (event.RawControlDown() && !event.AltDown() && key < 128 && std::isalpha(key))
            key = std::toupper(key) - 'A' + 1;
        if (key == WXK_NUMPAD_ENTER)
            key = KEY_ENTER;
        // With a handler set, Home never reaches the queue; without one it is queued like any
        // other key.
        if (key == WXK_HOME && state().view_handler) {
            state().view_handler({view_event::home});
            return;
        }
        state().input.push_back({false, key, 0, 0});
        wake();
    }
    void on_wheel(wxMouseEvent& event)
    {
        // The two factors are reciprocals (1.25 x 0.8 = 1), so a step in and a step out restore
        // the scale.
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
        // The mouse is not captured, so a button let go outside the window may never reach
        // on_drag_end; the button state is therefore tested too, and the next move clears the
        // flag.
        if (s.dragging && (event.RightIsDown() || event.MiddleIsDown())) {
            const wxPoint by = event.GetPosition() - s.drag_from;
            // Moving the start along makes each pan hold only the latest step: a drag from 10 to
            // 14 to 20 sends 4, then 6.
            s.drag_from = event.GetPosition();
            s.view_handler({view_event::pan, in_picture(by.x), in_picture(by.y)});
        } else {
            s.dragging = false;
            s.view_handler({view_event::move, in_picture(event.GetX()), in_picture(event.GetY())});
        }
    }
    void on_release(wxMouseEvent& event)
    {
        // A release is queued as a click with a key of its own, so getch passes over it and
        // getclick tells it from a press.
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
        // Set before the wake, so that the wait sees it and stops. The frame is only hidden here:
        // the pointer in the state stays valid until closegraph or initwindow destroys the window.
        state().closed = true;
        Hide();
        wake();
    }
};

void show_changes()
{
    if (state().window && state().window->IsShown())
        state().window->area->Refresh(false);
}
} // namespace detail

using namespace detail;

namespace
{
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
    // The condition is tested first, so input already queued returns without running any events.
    // Each pass needs a new loop, and the pointer to it is cleared before it goes out of scope.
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
    // When a window is replaced, the focus remembered at the first opening is kept, since by now
    // the focus may lie in the plot itself.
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
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a work area from 0 to 1919 and a shown width of 800, a left of 1500 becomes
    // 1119.
    const wxPoint at(std::clamp(left, work.GetLeft(), std::max(work.GetLeft(), work.GetRight() - int(width * s.shown))),
                     std::clamp(top, work.GetTop(), std::max(work.GetTop(), work.GetBottom() - int(height * s.shown))));
    s.window = new graphics_window(at, wxSize(static_cast<int>(width * s.shown), static_cast<int>(height * s.shown)));
    // Asked only once the window exists, as the scale is that of its display. A scale of 1.5
    // rounds to 2.
    s.density = s.forced_density > 0 ? s.forced_density
                                      : std::clamp(static_cast<int>(std::lround(s.window->GetContentScaleFactor())), 1, 4);
    s.picture = wxImage(width * s.density, height * s.density, true);
    // Points into the picture's own buffer, so it has to be fetched again whenever the picture is
    // replaced.
    s.pixels = s.picture.GetData();
    s.window->Show();
    return 0;
}

// A 1600 x 1200 picture in a 1920 x 1040 area gives 1904 / 1600 = 1.19 and 992 / 1200 = 0.83; the
// smaller one is taken so that both sides fit.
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
    // Dropped first, so that no later event calls into a plot that is ending. The picture itself
    // is kept and can still be read afterwards.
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

namespace
{
// Runs the view events at the front of the queue, as the user's would have run.
void take_view_events(graphics_state& s)
{
    while (!s.input.empty() && s.input.front().is_view) {
        // Copied and removed before the handler runs, so the handler may itself change the queue.
        // With no handler the event is dropped.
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
        // Reached with an empty queue only when the window is closed or absent; entries still
        // queued at closing are handed out first.
        if (s.input.empty())
            return std::nullopt;
        // A view event can come to the front during the wait; going round again runs it before the
        // next key or click.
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
        // x and y are written only for a press; when a key or the closing ends the wait they keep
        // their values.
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
    // Refresh only marks the window for repainting; Update paints it now, because the sleep below
    // runs no events.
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
    // Queued rather than run at once, to keep its turn among the queued keys. Like the other queue
    // calls it wakes nothing, so it is meant to precede the wait.
    state().input.push_back(e);
}

void queue_key(int key) { state().input.push_back({false, key, 0, 0}); }

void queue_click(int x, int y) { state().input.push_back({true, 0, x, y}); }

void queue_release(int x, int y) { state().input.push_back({true, KEY_RELEASE, x, y}); }

void clear_queued_input() { state().input.clear(); }

const wxImage& picture() { return state().picture; }

int density() { return state().density; }

// Read by initwindow alone, so a window already open keeps its density.
void force_density(int density) { state().forced_density = density; }

// Both tests are needed: after the user closes the window, the pointer stays set until closegraph.
bool window_is_open() { return state().window != nullptr && !state().closed; }

void request_close()
{
    if (state().window)
        state().window->Close();
}
} // namespace bgi
