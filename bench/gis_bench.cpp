// Cross-sections from a GIS file: 1,000 lines read from a GeoPackage (ordered by a field,
// their banks put in order), against the same 2,000 points read from text.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include <armadillo>

#include "bench_pairs.h"
#include "core/io/point_files.h"
#include "core/io/vector_sections.h"

namespace
{
// 1,000 cross-sections 20 m wide, 10 m apart along a meandering reach.
arma::mat thousand_sections()
{
    arma::mat xs(2000, 3);
    for (arma::uword k = 0; k < 1000; ++k) {
        const double x = 500000 + 10.0 * k, y = 1040000 + 200 * std::sin(k / 40.0), level = 300 - 0.01 * k;
        xs.row(2 * k) = arma::rowvec{x, y + 10, level};
        xs.row(2 * k + 1) = arma::rowvec{x + 1, y - 10, level};
    }
    return xs;
}

std::string written(const std::string& name, bool lines)
{
    const std::filesystem::path folder(QUENDAL_BENCH_DATA);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    if (lines)
        save_vector_sections(thousand_sections(), path, "EPSG:32633");
    else
        save_text_matrix(thousand_sections(), path);
    return path;
}

void BM_read_1000_section_lines(benchmark::State& state)
{
    const std::string path = written("sections_1000.gpkg", true);
    vector_section_options options;
    options.order_field = "number";
    options.target_crs = "EPSG:32633";
    for (auto _ : state) {
        const vector_sections read = read_vector_sections(path, options);
        benchmark::DoNotOptimize(read.points.memptr());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_read_1000_section_lines)->Unit(benchmark::kMillisecond);

void BM_baseline_read_1000_sections_text(benchmark::State& state)
{
    const std::string path = written("sections_1000.txt", false);
    for (auto _ : state) {
        const arma::mat read = load_matrix(path);
        benchmark::DoNotOptimize(read.memptr());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_baseline_read_1000_sections_text)->Unit(benchmark::kMillisecond);

const bool paired = register_pair("BM_read_1000_section_lines", "BM_baseline_read_1000_sections_text");
} // namespace
