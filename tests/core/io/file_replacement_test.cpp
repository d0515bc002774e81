#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/io/file_replacement.h"
#include "core/io/point_files.h"
#include "core/quendal_error.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace
{
const arma::mat site{{1, 2, 3}, {4, 5, 6}};

struct stat status_of(const std::string& path, bool follow = true)
{
    struct stat info{};
    EXPECT_EQ(follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info), 0) << path;
    return info;
}

int files_in(const TempFolder& folder)
{
    return static_cast<int>(std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()));
}
} // namespace

TEST(Saves, TheReplacedFileKeepsItsModeAndNoTemporaryStays)
{
    TempFolder files;
    const std::string path = files.write("site.xyz", "old\n");
    ::chmod(path.c_str(), 0640);
    const ino_t before = status_of(path).st_ino;
    save_site(site, path, site_format::xyz);
    EXPECT_EQ(files.read("site.xyz"), "1 2 3\n4 5 6\n");
    EXPECT_EQ(status_of(path).st_mode & 07777, 0640u);
    EXPECT_NE(status_of(path).st_ino, before); // replaced whole, not rewritten in place
    EXPECT_EQ(files_in(files), 1);
}

TEST(Saves, ASymbolicLinkIsFollowedAndStays)
{
    TempFolder files;
    const std::string real = files.write("real.txt", "old\n");
    fs::create_directories(files.root() / "links");
    const std::string link = files.path("links/site.txt");
    fs::create_symlink("../real.txt", link); // relative to the link's folder
    save_text_matrix(site, link);
    EXPECT_TRUE(S_ISLNK(status_of(link, false).st_mode));
    EXPECT_EQ(files.read("real.txt"), "1 2 3\n4 5 6\n");
}

TEST(Saves, AFifoIsWrittenInPlace)
{
    TempFolder files;
    const std::string fifo = files.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] {
        std::ifstream in(fifo);
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
    save_site(site, fifo, site_format::xyz);
    EXPECT_EQ(reader.get(), "1 2 3\n4 5 6\n");
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
    EXPECT_EQ(files_in(files), 1);
}

TEST(Saves, ADeviceIsWrittenInPlace)
{
    save_site(site, "/dev/null", site_format::arma);
    EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode));
}

TEST(Saves, ALongNameStillSaves)
{
    TempFolder files;
    const std::string name = std::string(246, 'n') + ".xyz"; // 250 characters
    save_site(site, files.path(name), site_format::xyz);
    EXPECT_EQ(files.read(name), "1 2 3\n4 5 6\n");
    EXPECT_EQ(files_in(files), 1);
}

TEST(Saves, AFolderOrAMissingFolderIsRefused)
{
    TempFolder files;
    fs::create_directories(files.root() / "folder.txt");
    EXPECT_NE(refusal_of([&] { save_text_matrix(site, files.path("folder.txt")); }).find("it is a folder"),
              std::string::npos);
    EXPECT_NE(refusal_of([&] { save_text_matrix(site, files.path("none/site.txt")); })
                  .find("No such file or directory"),
              std::string::npos);
}

TEST(Saves, ASaveCutShortBySigtermLeavesNoTemporaryFile)
{
    TempFolder files;
    const std::string path = files.write("site.txt", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        file_replacement file(path);
        std::fputs("half of it", file.stream());
        std::fflush(file.stream());
        ::raise(SIGTERM);
        ::_exit(0); // not reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(files.read("site.txt"), "old\n");
    EXPECT_EQ(files_in(files), 1);
}

// As cp: a file its user may not write is not replaced, though its folder lets a rename
// through. Root may write anything, so as root the save runs in a child as user nobody.
TEST(Saves, AReadOnlyFileIsNotReplaced)
{
    TempFolder files;
    ::chmod(files.root().c_str(), 0777);
    const std::string path = files.write("site.xyz", "old\n");
    ::chmod(path.c_str(), 0444);
    const auto save = [&] {
        try {
            save_site(site, path, site_format::xyz);
            return 1;
        } catch (const QuendalError& e) {
            return std::string(e.what()) == "Cannot write \"" + path + "\": it is read-only." ? 0 : 2;
        }
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(save(), 0);
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? save() : 3);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another refusal, 3: could not become nobody";
    }
    EXPECT_EQ(files.read("site.xyz"), "old\n");
    EXPECT_EQ(files_in(files), 1);
}
