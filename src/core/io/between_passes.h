#pragma once
// The readers look at a file twice (count, then read into a matrix of that count). Between
// the two passes another program may rewrite the file; the second pass then refuses instead
// of writing past what the first pass counted. Tests set this hook to change the file there.

#include <functional>
#include <string>

inline std::function<void(const std::string& path)>& between_passes_hook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

inline void between_passes(const std::string& path)
{
    if (between_passes_hook())
        between_passes_hook()(path);
}

// The refusal's words, shared by the readers.
inline const char* file_changed_while_read()
{
    return "the file changed while it was being read (did another program write to it?)";
}
