#include "core/io/file_replacement.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/quendal_error.h"

namespace
{
// The temporary files being written, for the signal handler to remove: fixed buffers, so
// that the handler touches nothing but memory and unlink.
constexpr int cleanup_slots = 8;
char cleanup_paths[cleanup_slots][PATH_MAX];
std::atomic<bool> cleanup_used[cleanup_slots];

extern "C" void remove_temporaries_and_stop(int signal)
{
    for (int i = 0; i < cleanup_slots; ++i)
        if (cleanup_used[i].load())
            ::unlink(cleanup_paths[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Handlers go in once, and only where nobody else handles the signal.
void install_cleanup_handlers()
{
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current{};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction cleanup{};
                cleanup.sa_handler = remove_temporaries_and_stop;
                sigemptyset(&cleanup.sa_mask);
                ::sigaction(signal, &cleanup, nullptr);
            }
        }
        // Past a file-size limit a write fails (EFBIG) and the save says so, instead of the
        // program ending without a word and leaving its temporary file behind.
        struct sigaction current{};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)installed;
}

int register_temporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    install_cleanup_handlers();
    for (int i = 0; i < cleanup_slots; ++i) {
        bool expected = false;
        if (!cleanup_used[i].load()) {
            std::memcpy(cleanup_paths[i], path.c_str(), path.size() + 1);
            if (cleanup_used[i].compare_exchange_strong(expected, true))
                return i;
        }
    }
    return -1; // more saves at once than slots: this one is simply not cleaned up on a signal
}

void unregister_temporary(int slot)
{
    if (slot >= 0)
        cleanup_used[slot] = false;
}

std::string folder_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link along its last component followed.
std::string follow_links(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target[0] == '/' ? target : folder_of(path) + "/" + target;
    }
    return path;
}
} // namespace

file_replacement::file_replacement(const std::string& path) : path_(path), target_(follow_links(path))
{
    struct stat info{};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        fail("it is a folder");
    if (exists && S_ISSOCK(info.st_mode))
        fail("it is a socket");
    // As cp: a file the user may not write is not replaced, though its folder would allow it.
    if (exists && S_ISREG(info.st_mode) && ::access(target_.c_str(), W_OK) != 0)
        fail("it is read-only");
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO: written as it is, never replaced by a regular file.
        out_ = std::fopen(target_.c_str(), "w");
        if (!out_)
            fail(std::strerror(errno));
        return;
    }

    // ".name.tmp-XXXXXX" beside the target, the name shortened to fit the name limit.
    std::string name = name_of(target_);
    if (name.size() > NAME_MAX - 12)
        name.resize(NAME_MAX - 12);
    temp_ = folder_of(target_) + "/." + name + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        temp_.clear();
        fail(std::strerror(errno));
    }
    cleanup_slot_ = register_temporary(temp_);
    if (exists) {
        ::fchmod(fd, info.st_mode & 07777);
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            // Only the owner's own files can be given away; the mode is what matters.
        }
    } else {
        // mkstemp makes the file private; give it the mode a new file normally gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    out_ = ::fdopen(fd, "w");
    if (!out_) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        unregister_temporary(cleanup_slot_);
        fail(std::strerror(error));
    }
}

file_replacement::~file_replacement()
{
    if (out_) {
        std::fclose(out_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
    unregister_temporary(cleanup_slot_);
}

void file_replacement::commit()
{
    const bool flushed = std::fflush(out_) == 0 && !std::ferror(out_);
    int error = errno;
    // A device or FIFO cannot be synced; a regular file must be, before it replaces the target.
    const bool synced = temp_.empty() || ::fsync(::fileno(out_)) == 0;
    if (flushed && !synced)
        error = errno;
    const bool closed = std::fclose(out_) == 0;
    if (flushed && synced && !closed)
        error = errno;
    out_ = nullptr;
    if (!flushed || !synced || !closed) {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        fail(std::strerror(error));
    }
    if (temp_.empty())
        return;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int rename_error = errno;
        ::unlink(temp_.c_str());
        fail(std::strerror(rename_error));
    }
    unregister_temporary(cleanup_slot_);
    cleanup_slot_ = -1;
}

void file_replacement::fail(const std::string& why)
{
    throw QuendalError("Cannot write \"" + path_ + "\": " + why + ".");
}
