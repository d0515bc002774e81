// The whole-process baseline for the parse: read the file into memory, then fast_float parses
// it on two threads, one half each (split at a line end), into plain arrays of numbers.
// It builds no matrix and checks nothing: the least a loader of the same bytes must do.
// Its memory is handled as our loader's is: the big arrays ask for 2 MB pages before their
// first touch, so that neither program is measured by its page faults.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fast_float/fast_float.h>

#include "core/huge_pages.h"

namespace
{
void parse(const char* p, const char* end, std::vector<double>& values)
{
    // Room for the most numbers the bytes can hold; only the pages written are ever touched.
    values.reserve(static_cast<std::size_t>(end - p) / 2 + 1);
    ask_for_huge_pages(values.data(), values.capacity() * sizeof(double));
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
            ++p;
        if (p == end)
            break;
        double v = 0;
        const auto r = fast_float::from_chars(p, end, v);
        if (r.ec != std::errc())
            return;
        values.push_back(v);
        p = r.ptr;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quendal_fast_float_load FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::fseek(in, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(in));
    std::unique_ptr<char, decltype(&std::free)> text(static_cast<char*>(std::malloc(size + 1)), &std::free);
    ask_for_huge_pages(text.get(), size);
    std::fseek(in, 0, SEEK_SET);
    const std::size_t got = std::fread(text.get(), 1, size, in);
    std::fclose(in);
    const char* begin = text.get();
    const char* end = begin + got;
    const char* middle = begin + got / 2;
    while (middle < end && *middle != '\n')
        ++middle;
    std::vector<double> first, second;
    std::thread other([&] { parse(middle, end, second); });
    parse(begin, middle, first);
    other.join();
    std::printf("%zu points\n", (first.size() + second.size()) / 3);
    return 0;
}
