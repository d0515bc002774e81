#pragma once
// What tells whether a file changed since it was read: its size and modification time.

#include <string>

// The stamp of the file at `path`, or "" when it cannot be examined (gone, unreadable).
std::string file_stamp(const std::string& path);

// A file's identity as a reader starts: device, inode, size and modification time to the
// nanosecond. check() refuses the file when any of them differs afterwards: it was replaced,
// cut, grown or rewritten in place while it was read, and what was read may mix two files.
class unchanged_while_read
{
public:
    explicit unchanged_while_read(std::string path);
    // Throws QuendalError "Cannot load "path": it changed while it was read; read it again."
    void check() const;

private:
    std::string path_;
    std::string identity_;
};
