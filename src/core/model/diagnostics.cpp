#include "core/model/diagnostics.h"

#include <iostream>

namespace
{
std::ostream* current_sink = &std::cout;
}

void diagnostic_line(std::string_view text)
{
    *current_sink << text << '\n';
}

std::ostream& set_diagnostic_sink(std::ostream& sink)
{
    std::ostream& previous = *current_sink;
    current_sink = &sink;
    return previous;
}
