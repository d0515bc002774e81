#pragma once
// The model's diagnostic lines (the quadrant of each direction it computes, a note from the
// curved fill): short lines meant for a developer, written to standard output unless
// something redirects them.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

// Writes one line (the line feed is added) to the current sink.
void diagnostic_line(std::string_view text);

// Sends the lines to `sink` instead; returns the sink it replaces.
std::ostream& set_diagnostic_sink(std::ostream& sink);

// Collects the diagnostic lines for as long as it lives (tests use it to keep them apart).
class diagnostics_capture
{
public:
    diagnostics_capture() : previous_(set_diagnostic_sink(text_)) {}
    ~diagnostics_capture() { set_diagnostic_sink(previous_); }
    diagnostics_capture(const diagnostics_capture&) = delete;
    diagnostics_capture& operator=(const diagnostics_capture&) = delete;

    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::ostream& previous_;
};
