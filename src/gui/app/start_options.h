#pragma once
// What Quendal is started with: `quendal [FILE] [--dmt FILE] [--xs FILE] [--q Q] [--n N]`.
// A bare FILE (as a file manager's "Open with" passes it) is the terrain. Nothing on the
// command line stops the window from opening: what cannot be used is reported in the log.

#include <string>
#include <vector>

struct start_options
{
    std::string dmt, xs, q, n;
    bool help = false;
    std::vector<std::string> problems; // one log line each, without the line feed
};

// Reads the arguments after the program's name.
start_options parse_start_options(const std::vector<std::string>& args);

// The usage text that --help prints.
const char* start_usage();
