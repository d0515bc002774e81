// Inputs that are not what they seemed: a file rewritten between a reader's two passes, and
// files that are not regular files (a FIFO would keep a reader waiting for ever).

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/io/between_passes.h"
#include "core/io/las_reader.h"
#include "core/io/point_files.h"
#include "core/io/terrain_reader.h"
#include "core/io/terrain_sources.h"
#include "core/quendal_error.h"
#include "support/las_writer.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

// Sets the hook for one test, so that the file is rewritten (same size) between the passes.
struct rewrite_between_passes
{
    rewrite_between_passes(const TempFolder& folder, std::string name, std::string bytes)
    {
        between_passes_hook() = [&folder, name, bytes](const std::string&) { folder.write(name, bytes); };
    }
    ~rewrite_between_passes() { between_passes_hook() = nullptr; }
};

void expect_refused_as_changed(const std::string& path)
{
    try {
        read_terrain_file(path, {}, {});
        FAIL() << "a file rewritten between the passes was read";
    } catch (const QuendalError& e) {
        EXPECT_NE(std::string(e.what()).find("changed while it was being read"), std::string::npos) << e.what();
    }
}
} // namespace

// Lines of "1.5 2.5 3.5" and twice as many "1 2 3" take the same bytes: the second pass
// would find more (or fewer) rows than the matrix was made for.
TEST(ChangingInput, TextRewrittenBetweenThePassesIsRefused)
{
    const std::string longer = repeated("1.5 2.5 3.5\n", 5000), shorter = repeated("1 2 3\n", 10000);
    ASSERT_EQ(longer.size(), shorter.size());
    for (const auto& [before, after] : {std::pair{longer, shorter}, std::pair{shorter, longer}}) {
        TempFolder folder;
        const std::string path = folder.write("dmt.xyz", before);
        rewrite_between_passes hook(folder, "dmt.xyz", after);
        expect_refused_as_changed(path);
    }
}

// LAS is read in one pass, the classes chosen as the records go by: a file rewritten after
// its header was read cannot make the reader write past what it counted, and the points are
// those of the file as it was read.
TEST(ChangingInput, LasIsReadInOnePass)
{
    las_test_file f;
    for (int i = 0; i < 3000; ++i)
        f.points.push_back({double(i), 1, 2, i % 3 == 0 ? 2u : 1u});
    TempFolder folder;
    const std::string path = folder.write("dmt.las", las_test_bytes(f));
    bool second_pass = false;
    between_passes_hook() = [&](const std::string&) { second_pass = true; };
    const las_points cloud = load_las_points(path);
    between_passes_hook() = nullptr;
    EXPECT_FALSE(second_pass);
    ASSERT_EQ(cloud.points.n_rows, 1000u);
    EXPECT_EQ(cloud.points(999, 0), 2997);
}

TEST(ChangingInput, AFifoIsRefusedWithoutWaitingForAWriter)
{
    TempFolder folder;
    for (const std::string name : {"dmt.xyz", "dmt.las", "dmt.tif", "xs.txt"}) {
        const std::string path = folder.path(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        try {
            if (name == "xs.txt")
                load_matrix(path);
            else
                read_terrain_file(path, {}, {});
            FAIL() << name << " was read";
        } catch (const QuendalError& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
    }
}

// A file rewritten in place while it is read (same size, so that no count gives it away) is
// refused, as the text and LAS readers and the gathering of several files read it: its
// identity (inode, size, modification time) is compared before and after the read.
TEST(ChangingInput, AFileRewrittenWhileItIsReadIsRefused)
{
    las_test_file before, after;
    for (int i = 0; i < 200000; ++i) {
        before.points.push_back({double(i % 500), double(i / 500), 1, 2});
        after.points.push_back({double(i % 500), double(i / 500), 7, 2});
    }
    const std::string las_before = las_test_bytes(before), las_after = las_test_bytes(after);
    const std::string text_before = repeated("1 2 3\n", 200000), text_after = repeated("4 5 6\n", 200000);
    const struct
    {
        const char* name;
        const std::string& before;
        const std::string& after;
        bool several; // read as one of two files of a terrain
    } cases[] = {
        {"dmt.xyz", text_before, text_after, false},
        {"dmt.las", las_before, las_after, false},
        {"dmt.las", las_before, las_after, true},
        {"dmt.xyz", text_before, text_after, true},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder.write(c.name, c.before);
        const std::string other = folder.write("other.xyz", "1 2 3\n");
        // An old time, so that the rewrite's own time differs whatever the clock's grain.
        const struct timespec old_times[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        bool rewritten = false;
        const auto rewrite_once = [&] {
            if (!rewritten)
                folder.write(c.name, c.after);
            rewritten = true;
        };
        // The text between its two passes, LAS within its share of the work.
        rewrite_between_passes text_hook(folder, "unused", "");
        between_passes_hook() = [&](const std::string& read) {
            if (read == path)
                rewrite_once();
        };
        const load_progress rewrite = [&](double done) {
            if (done > 0.01 && done < 0.99)
                rewrite_once();
            return true;
        };
        const std::string refusal = refusal_of([&] {
            if (c.several)
                read_terrain_files({other, path}, {}, rewrite);
            else
                read_terrain_file(path, {}, rewrite);
        });
        EXPECT_TRUE(rewritten) << c.name << ": no progress to rewrite it in";
        // LAS is read by several threads: one may find the file cut short first.
        EXPECT_TRUE(refusal == "Cannot load \"" + path + "\": it changed while it was read; read it again." ||
                    (c.name == std::string("dmt.las") && refusal.find("became shorter while it was being read") != std::string::npos))
            << c.name << (c.several ? " of two: " : ": ") << refusal;
    }
}
