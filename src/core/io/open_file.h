#pragma once
// A file opened for reading at any offset with pread: no mapping, so a file that shrinks
// while it is read gives a short read, never SIGBUS. Only regular files: a FIFO or a device
// is opened without waiting for a writer and refused. Throws std::system_error.

#include <cerrno>
#include <cstddef>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The reasons an input that is not a regular file is refused, in the user's words.
inline const std::error_category& not_a_regular_file_category()
{
    struct category : std::error_category
    {
        const char* name() const noexcept override { return "input file"; }
        std::string message(int code) const override
        {
            return code == EISDIR ? "it is a folder, not a file"
                                  : "it is not a regular file (a FIFO, a socket or a device); give a file";
        }
    };
    static const category instance;
    return instance;
}

// Empty when `path` is a regular file (or does not exist: opening it says so), else why not.
// stat() never waits, where opening a FIFO would wait for a writer.
inline std::string not_a_regular_file(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return not_a_regular_file_category().message(S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
}

class open_file
{
public:
    explicit open_file(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category());
        struct stat info{};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int why = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
            ::close(fd_);
            throw std::system_error(why, not_a_regular_file_category());
        }
        size_ = static_cast<std::size_t>(info.st_size);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~open_file() { ::close(fd_); }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;

    std::size_t size() const { return size_; }

    // Reads up to `count` bytes at `offset`; returns how many were read.
    std::size_t read(char* into, std::size_t count, std::size_t offset) const
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, into + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category());
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_;
    std::size_t size_ = 0;
};

