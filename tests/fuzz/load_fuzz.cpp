// Fuzz target: any bytes as a file of points. The loader must give a matrix or refuse with
// QuendalError; never crash, hang or read outside its buffers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "core/io/point_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = write_fuzz_input("load", data, size);
    if (path.empty())
        return 0;
    try {
        const arma::mat m = load_matrix(path);
        (void)m;
    } catch (const QuendalError&) {
    }
    return 0;
}
