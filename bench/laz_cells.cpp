// A LAZ terrain's 1 m cells as `quendal-batch dem` makes them, one way or the other, as a
// whole process for scripts/bench_laz.sh to time: "cells" reads the file straight into the
// cells (its chunks decoded on every core for the grid and the sums in one reading, and up to
// the lattice's points again when some classes are left out),
// "matrix" loads its point matrix (decoded once, on every core) and sums the cells
// from it; then the gaps are filled. Prints the cells' checksum, the same either way.
// Usage: quendal_laz_cells FILE cells|matrix

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dem/dem_raster.h"
#include "core/dem/las_cells.h"
#include "core/io/las_reader.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "cells") != 0 && std::strcmp(argv[2], "matrix") != 0)) {
        std::fprintf(stderr, "usage: quendal_laz_cells FILE cells|matrix\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<float> cells;
    if (std::strcmp(argv[2], "cells") == 0) {
        const auto read = las_into_cells(path, {}, false, 1.0, cell_alignment::centre, "cell", nullptr, false);
        cells = terrain_cells_of_means(read->means, read->grid, dem_raster::default_no_data).cells;
    } else {
        const las_points loaded = load_las_points(path);
        const raster_geometry grid = grid_over(loaded.points, 1.0, "cell", cell_alignment::centre);
        cells = terrain_cells(loaded.points, grid, dem_raster::default_no_data).cells;
    }
    unsigned long sum = 0;
    for (const float v : cells) {
        unsigned bits;
        std::memcpy(&bits, &v, sizeof bits);
        sum = sum * 31 + bits;
    }
    std::printf("%zu cells, checksum %lu\n", cells.size(), sum);
    return 0;
}
