#pragma once
// What tells whether a file changed since it was read: its size and modification time.

#include <string>

// The stamp of the file at `path`, or "" when it cannot be examined (gone, unreadable).
std::string file_stamp(const std::string& path);
