#pragma once
// A small graphics layer with the classic BGI calls the plots use: one captionless window
// of pixels (origin top-left, y down), the sixteen BGI colours, a key queue and left-button
// clicks in the window's own pixel coordinates. Drawing goes into an off-screen picture
// that the window shows, so millions of points draw without a toolkit call each.
// Everything runs on the user-interface thread; waiting for a key or a click runs a nested
// event loop with every other window disabled.

#include <functional>

#include <wx/defs.h>
#include <wx/image.h>

namespace bgi
{
enum colors
{
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};
constexpr int SOLID_FILL = 1;
constexpr int ALL_WINDOWS = -2;

// What getch and getclick return when the window was closed (Alt+F4, the window manager)
// instead of a key being pressed.
constexpr int KEY_CLOSED = -1;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_RELEASE = -2; // getinput: the left button let go (the end of a drag)
constexpr int KEY_ENTER = 13;
// Ctrl with a letter comes as its control code, as classic getch gives it.
constexpr int KEY_CTRL_Y = 25;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_LEFT = WXK_LEFT;
constexpr int KEY_RIGHT = WXK_RIGHT;
constexpr int KEY_PAGE_UP = WXK_PAGEUP;
constexpr int KEY_PAGE_DOWN = WXK_PAGEDOWN;

// Opens the window at (left, top) with a drawing area of width x height window pixels
// (drawn at the display's scale, see density), cleared to black,
// colour WHITE, fill solid white. The window has no caption, and closing it only ever ends
// the plot (a wait then returns KEY_CLOSED), never the program.
// The window shows the picture smaller when the display's work area cannot hold it (see
// fit_scale); the picture itself, and the pixels clicks and drawing use, keep their size.
int initwindow(int width, int height, int left = 0, int top = 0);
// How much smaller a picture is shown to fit a work area with room for the window's frame:
// 1 when it fits, never below 0.1.
double fit_scale(wxSize picture, wxSize work_area);
void closegraph(int window = ALL_WINDOWS);

void cleardevice(); // the whole picture back to black
void setcolor(int color);
void setfillstyle(int pattern, int color);
void circle(int x, int y, int radius);
void fillellipse(int x, int y, int x_radius, int y_radius);
void line(int x1, int y1, int x2, int y2);
void bar(int left, int top, int right, int bottom); // filled with the fill colour, no outline

// The picture's pixels (three bytes each, row after row), for drawing far more points than
// one call each would allow, and one pixel in any colour. The picture holds the display's
// pixels: density() of them across each pixel of the window (2 at a desktop scale of 2), so
// pixel_data is (width x density) x (height x density); every other call takes the window's
// pixels and draws at the display's.
unsigned char* pixel_data();
int density();
void putpixel_rgb(int x, int y, unsigned char r, unsigned char g, unsigned char b);
void show(); // shows what was drawn through pixel_data
void outtextxy(int x, int y, const char* text);

// Waits for a key pressed in the window and returns it (KEY_CLOSED if the window closed).
int getch();
void delay(int milliseconds);

// Waits for a left click inside the window: returns 0 and its pixel, or the key that
// interrupted the wait: KEY_ESCAPE, KEY_BACKSPACE, KEY_ENTER, KEY_CTRL_Z, or KEY_CLOSED when
// the window was closed.
// Other keys are ignored while waiting.
int getclick(int& x, int& y);
// Waits for a left click or any key: 0 and the click's pixel, KEY_RELEASE and the pixel
// where the left button was let go, or the key (KEY_CLOSED when the window was closed).
int getinput(int& x, int& y);

// Moving about the picture: the mouse wheel (zoom at the cursor), a drag with the right or
// middle button (pan), Home (the whole picture again), and the cursor's moves. A plot that
// sets a handler redraws its picture for them at once; without one they do nothing. They
// never reach the key and click queues, so a wait goes on waiting.
struct view_event
{
    enum kind_t { zoom, pan, home, move } kind;
    int x = 0, y = 0;     // the cursor (zoom, move) or the drag in pixels (pan)
    double factor = 1;    // zoom: above 1 enlarges
};
void set_view_handler(std::function<void(const view_event&)> handler);
// For tests: as if the user had done it, in turn with the queued keys and clicks.
void queue_view_event(const view_event& event);

// The RGB value of a BGI colour.
wxColour rgb(int color);

// For tests and scripts: input that the waits take before anything the user does, and the
// picture of the open window (or of the last one, once closed).
void queue_key(int key);
void queue_click(int x, int y);
void queue_release(int x, int y); // the left button let go there
void clear_queued_input();
const wxImage& picture();
// Windows opened from now on draw at this density, whatever the display's (0: the display's).
void force_density(int density);
bool window_is_open();
// Asks the window to close, as the window manager does for Alt+F4.
void request_close();
} // namespace bgi
