// Fuzz target: any bytes as a LAS file. The reader must give points or refuse with
// QuendalError; never crash, hang, read outside the file or allocate what the file lacks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/io/las_reader.h"
#include "core/quendal_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/quendal-fuzz-las-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        const las_points cloud = load_las_points(path);
        (void)cloud;
    } catch (const QuendalError&) {
    }
    return 0;
}
