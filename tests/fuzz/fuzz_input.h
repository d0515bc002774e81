#pragma once
// The fuzzer's bytes as a file, for readers that take a path: one file per process, rewritten
// for every input. Returns "" when it cannot be written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

inline std::string write_fuzz_input(const char* name, const std::uint8_t* data, std::size_t size)
{
    static const std::string path = std::string("/tmp/quendal-fuzz-") + name + "-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
