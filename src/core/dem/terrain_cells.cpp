#include "core/dem/terrain_cells.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "core/huge_pages.h"
#include "core/quendal_error.h"

namespace
{
// A band's sums (16 bytes a cell) fit in a core's 1 MB second-level cache; a grid of very
// many cells takes larger bands, so that the lists stay few.
constexpr std::size_t band_cells = 32768;
constexpr std::size_t most_bands = 1024;
} // namespace

unsigned cell_threads(double points)
{
    return points >= 200'000 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
}

void terrain_sums::free_memory::operator()(void* p) const
{
    std::free(p);
}

terrain_sums::terrain_sums(const raster_geometry& grid, unsigned threads, double batch_points, bool marked)
    : grid_(grid)
{
    const std::size_t columns = static_cast<std::size_t>(std::max(1, grid.columns));
    const std::size_t rows = static_cast<std::size_t>(std::max(1, grid.rows));
    // Bands of a power of two rows: a point's band is a shift of its row.
    const std::size_t fewest_rows = (rows + most_bands - 1) / most_bands;
    band_shift_ = 0;
    while ((std::size_t{2} << band_shift_) * columns <= band_cells || (std::size_t{1} << band_shift_) < fewest_rows)
        ++band_shift_;
    const std::size_t bands = ((rows - 1) >> band_shift_) + 1;
    threads = std::max(1u, threads);
    // Blocks of about a batch's share of one band: a list's last block is rarely much emptier
    // than its others, and an untouched block's pages are never resident.
    block_entries_ = std::clamp(static_cast<std::size_t>(batch_points / (threads * bands)), std::size_t{256},
                                std::size_t{4096});
    lists_.resize(threads);
    for (thread_lists& l : lists_)
        l.bands.resize(bands);
    if (rows * columns > cell_part) // an entry's cell index has 28 bits; a grid at most 250 million cells
        throw QuendalError("A DEM of " + std::to_string(columns) + " x " + std::to_string(rows) +
                           " cells is too large; choose larger cells.");
    const std::size_t n = rows * columns * 2;
    // Zeroed memory touched first where it is summed, in 2 MB pages where the kernel allows.
    sums_.reset(static_cast<double*>(std::calloc(n, sizeof(double))));
    if (!sums_)
        throw std::bad_alloc();
    ask_for_huge_pages(sums_.get(), n * sizeof(double));
    if (marked)
        marks_.assign(rows * columns, 0);
}

terrain_sums::~terrain_sums() = default;

terrain_sums::entry* terrain_sums::new_block(thread_lists& lists)
{
    if (!lists.spare.empty()) {
        entry* block = lists.spare.back();
        lists.spare.pop_back();
        return block;
    }
    lists.owned.emplace_back(new entry[block_entries_]);
    return lists.owned.back().get();
}

template <bool marked> void terrain_sums::sum_band(std::size_t band)
{
    static constexpr double weights[4] = {1, 0.5, 0.25, 0};
    double* sums = sums_.get();
    std::uint8_t* marks = marks_.data();
    for (thread_lists& lists : lists_) { // in the order of the shares
        band_list& list = lists.bands[band];
        for (std::size_t b = 0; b < list.blocks.size(); ++b) {
            const entry* block = list.blocks[b];
            const std::size_t n = b + 1 == list.blocks.size() ? static_cast<std::size_t>(list.next - block) : block_entries_;
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t code = block[k].cell;
                const double w = weights[code >> 30];
                const std::size_t index = code & cell_part;
                double* cell = sums + 2 * index;
                cell[0] += w * block[k].z;
                cell[1] += w;
                if constexpr (marked)
                    marks[index] |= static_cast<std::uint8_t>((code >> cell_bits) & 3);
            }
        }
    }
}

void terrain_sums::sum_batch()
{
    const std::size_t bands = lists_.front().bands.size();
    std::atomic<std::size_t> next{0};
    in_parallel(threads(), [&](std::size_t) {
        for (std::size_t band; (band = next++) < bands;)
            marks_.empty() ? sum_band<false>(band) : sum_band<true>(band);
    });
    for (thread_lists& lists : lists_)
        for (band_list& list : lists.bands) {
            lists.spare.insert(lists.spare.end(), list.blocks.begin(), list.blocks.end());
            list.blocks.clear();
            list.next = list.end = nullptr;
        }
}

std::array<double, 2> terrain_sums::sum_of(int row, int column) const
{
    const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_.columns) + static_cast<std::size_t>(column);
    return {sums_[2 * k], sums_[2 * k + 1]};
}

bool terrain_sums::means(std::vector<float>& cells, float no_data) const
{
    const std::size_t n = static_cast<std::size_t>(grid_.rows) * static_cast<std::size_t>(grid_.columns);
    cells.resize(n);
    const double* sums = sums_.get();
    const unsigned shares = n >= 1'000'000 ? threads() : 1u;
    std::vector<char> gap(shares, 0);
    in_parallel(shares, [&](std::size_t s) {
        bool any = false;
        for (std::size_t k = n * s / shares, end = n * (s + 1) / shares; k < end; ++k) {
            const double weight = sums[2 * k + 1];
            cells[k] = weight > 0 ? static_cast<float>(sums[2 * k] / weight) : no_data;
            any |= !(weight > 0);
        }
        gap[s] = any;
    });
    return std::find(gap.begin(), gap.end(), 1) != gap.end();
}
