#pragma once
// A folder of its own for each test, with the files the test writes; removed afterwards,
// or (for windows whose file choosers may still be reading it) when the tests end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

class TempFolder
{
public:
    enum removal { at_end_of_test, at_end_of_tests };

    explicit TempFolder(removal when = at_end_of_test) : when_(when)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("quendal-test-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        if (when_ == at_end_of_test)
            std::filesystem::remove_all(path_);
        else
            remove_at_exit(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes `content` (bytes as they are) to the file `name`; returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path_ / name, std::ios::binary) << content;
        return path(name);
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& root() const { return path_; }

private:
    static void remove_at_exit(const std::filesystem::path& path)
    {
        static std::mutex guard;
        static std::vector<std::filesystem::path> left;
        const std::lock_guard<std::mutex> lock(guard);
        if (left.empty())
            std::atexit([] {
                std::error_code ignored;
                for (const auto& folder : left)
                    std::filesystem::remove_all(folder, ignored);
            });
        left.push_back(path);
    }

    std::filesystem::path path_;
    removal when_;
};
