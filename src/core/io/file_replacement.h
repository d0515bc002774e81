#pragma once
// Writing a file so that nothing is lost: the new content goes to a temporary file beside
// the target, which replaces the target only once it is complete. What the target was is
// kept: a symbolic link is followed (the file it points to is replaced, the link stays),
// the replaced file keeps its permission bits and, where the process may set them, its
// owner; a target that is not a regular file (a device such as /dev/null, a FIFO) is
// written in place, never replaced. A save cut short by SIGINT, SIGTERM or SIGHUP leaves no
// temporary file behind.

#include <cstdio>
#include <string>

class file_replacement
{
public:
    // Opens the temporary file (or the special file itself). Throws QuendalError
    // "Cannot write "path": why." when it cannot.
    explicit file_replacement(const std::string& path);
    ~file_replacement(); // without commit: the temporary file is removed, the target untouched
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    std::FILE* stream() { return out_; }

    // Flushes, syncs and puts the new file in the target's place.
    void commit();

    // The temporary file's path ("" when the target is written in place).
    const std::string& temporary_path() const { return temp_; }

private:
    [[noreturn]] void fail(const std::string& why);

    std::string path_;   // as given, for messages
    std::string target_; // with symbolic links followed
    std::string temp_;
    std::FILE* out_ = nullptr;
    int cleanup_slot_ = -1;
};
