// Fuzz target: any bytes as a file of points. The loader must give a matrix or refuse with
// QuendalError; never crash, hang or read outside its buffers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/io/project_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/quendal-fuzz-load-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        const arma::mat m = load_matrix(path);
        (void)m;
    } catch (const QuendalError&) {
    }
    return 0;
}
