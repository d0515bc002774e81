// Peak memory of loading a terrain: how much the process grew while loading, against the
// size of the loaded matrix. usage: quendal_load_peak [FILE] (default: the 5-million-point
// benchmark terrain).

#include <cstdio>
#include <fstream>
#include <string>

#include "core/io/point_files.h"
#include "process_memory.h"
#include "terrain_file.h"

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : bench_terrain_text();
    const long before = process_memory_kb("VmRSS");
    const arma::mat m = load_matrix(path);
    const long peak = process_memory_kb("VmHWM");
    const double matrix_mb = m.n_elem * 8.0 / 1e6;
    const double grown_mb = (peak - before) * 1024.0 / 1e6;
    std::printf("matrix %.1f MB, peak growth during the load %.1f MB: %.2f times the matrix\n",
                matrix_mb, grown_mb, grown_mb / matrix_mb);
    return 0;
}
