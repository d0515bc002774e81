#pragma once
// What the graphics layer's files share: the one window's state, its sixteen colours, and
// the refresh that shows what was drawn. Only src/gui/plot's bgi files include it.

#include <deque>
#include <functional>

#include <wx/image.h>
#include <wx/weakref.h>

#include "gui/plot/bgi.h"

class wxEventLoopBase;
class wxWindow;

namespace bgi::detail
{
inline constexpr unsigned char palette[16][3] = {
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

class graphics_window; // bgi.cpp's frame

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

graphics_state& state();
// Asks the window to show the picture again (drawing goes into the picture only).
void show_changes();
inline int valid_color(int color) { return color >= 0 && color < 16 ? color : WHITE; }
} // namespace bgi::detail
