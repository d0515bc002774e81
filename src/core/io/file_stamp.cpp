#include "core/io/file_stamp.h"

#include <utility>

#include <sys/stat.h>

#include "core/quendal_error.h"

std::string file_stamp(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_size) + "/" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

namespace
{
std::string identity_of(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" + std::to_string(info.st_size) +
           "/" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}
} // namespace

unchanged_while_read::unchanged_while_read(std::string path) : path_(std::move(path)), identity_(identity_of(path_)) {}

void unchanged_while_read::check() const
{
    if (identity_of(path_) != identity_)
        throw QuendalError("Cannot load \"" + path_ + "\": it changed while it was read; read it again.");
}
