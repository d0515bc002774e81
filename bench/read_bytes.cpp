// The floor of reading a terrain file: its bytes copied from the page cache into 1 MB
// buffers with pread, on every core, and nothing done with them (scripts/bench_big.sh).

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quendal_read_bytes FILE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const unsigned shares = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    std::vector<unsigned long> sums(shares, 0);
    for (unsigned s = 0; s < shares; ++s)
        threads.emplace_back([&, s] {
            std::vector<char> block(1u << 20);
            for (std::size_t at = size * s / shares, end = size * (s + 1) / shares; at < end;) {
                const ssize_t n = ::pread(fd, block.data(), std::min(block.size(), end - at), static_cast<off_t>(at));
                if (n <= 0)
                    break;
                sums[s] += static_cast<unsigned char>(block[0]); // the copy is used
                at += static_cast<std::size_t>(n);
            }
        });
    for (std::thread& t : threads)
        t.join();
    unsigned long all = 0;
    for (const unsigned long v : sums)
        all += v;
    std::printf("%zu bytes (%lu)\n", size, all);
    return 0;
}
