#include "core/dem/terrain_cells.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include "core/huge_pages.h"
#include "core/quendal_error.h"

namespace
{
// A band's sums (12 bytes a cell) fit in a core's 1 MB second-level cache; a grid of very
// many cells takes larger bands, so that the lists stay few.
constexpr std::size_t band_cells = 32768;
constexpr std::size_t most_bands = 1024;
} // namespace

unsigned cell_threads(double points)
{
    return points >= 200'000 ? usable_cores() : 1u;
}

void terrain_sums::free_memory::operator()(void* p) const
{
    std::free(p);
}

terrain_sums::terrain_sums(const raster_geometry& grid, unsigned threads, double batch_points, bool marked,
                           std::uint64_t narrow_limit)
    : grid_(grid), narrow_limit_(std::min<std::uint64_t>(narrow_limit, std::numeric_limits<std::uint32_t>::max()))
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
    // Blocks of about an eighth of a batch's share of one band: each list's last block, partly
    // empty, then costs the lists an eighth more at most.
    block_entries_ = std::clamp(static_cast<std::size_t>(batch_points / (threads * bands) / 8), std::size_t{256},
                                std::size_t{4096});
    lists_.resize(threads);
    for (thread_lists& l : lists_)
        l.bands.resize(bands);
    if (rows * columns > cell_part) // an entry's cell index has 28 bits; a grid at most 250 million cells
        throw QuendalError("A DEM of " + std::to_string(columns) + " x " + std::to_string(rows) +
                           " cells is too large; choose larger cells.");
    const std::size_t n = rows * columns;
    // Zeroed memory touched first where it is summed, in 2 MB pages where the kernel allows.
    const std::size_t bytes = n * (sizeof(double) + sizeof(std::uint32_t));
    memory_.reset(std::calloc(bytes, 1));
    if (!memory_)
        throw std::bad_alloc();
    ask_for_huge_pages(memory_.get(), bytes);
    sums_ = static_cast<double*>(memory_.get());
    quarters_ = reinterpret_cast<std::uint32_t*>(sums_ + n);
    if (marked)
        marks_.assign(rows * columns, 0);
}

terrain_sums::~terrain_sums() = default;

terrain_sums::entry* terrain_sums::new_block(thread_lists& lists)
{
    if (lists.spare.empty()) {
        // Blocks made a megabyte at a time: the threads growing their heaps a few kilobytes
        // at a time would wait on one another's changes to the process's memory map.
        const std::size_t count = std::max<std::size_t>(1, (std::size_t{1} << 20) / (block_entries_ * sizeof(entry)));
        lists.owned.emplace_back(new entry[count * block_entries_]);
        for (std::size_t k = count; k-- > 0;)
            lists.spare.push_back(lists.owned.back().get() + k * block_entries_);
    }
    entry* block = lists.spare.back();
    lists.spare.pop_back();
    return block;
}

template <bool marked, typename Count> void terrain_sums::sum_band(std::size_t band, Count* quarters)
{
    static constexpr double weights[4] = {1, 0.5, 0.25, 0};
    static constexpr Count quarters_of[4] = {4, 2, 1, 0};
    double* sums = sums_;
    std::uint8_t* marks = marks_.data();
    for (thread_lists& lists : lists_) { // in the order of the shares
        band_list& list = lists.bands[band];
        for (std::size_t b = 0; b < list.blocks.size(); ++b) {
            const entry* block = list.blocks[b];
            const std::size_t n = b + 1 == list.blocks.size() ? static_cast<std::size_t>(list.next - block) : block_entries_;
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint32_t code = block[k].cell;
                const std::size_t index = code & cell_part;
                sums[index] += weights[code >> 30] * block[k].z;
                quarters[index] += quarters_of[code >> 30];
                if constexpr (marked)
                    marks[index] |= static_cast<std::uint8_t>((code >> cell_bits) & 3);
            }
        }
    }
}

void terrain_sums::widen_counts_if_needed()
{
    std::uint64_t batch = 0;
    for (const thread_lists& lists : lists_)
        for (const band_list& list : lists.bands)
            if (!list.blocks.empty())
                batch += (list.blocks.size() - 1) * block_entries_ + static_cast<std::uint64_t>(list.next - list.blocks.back());
    entries_ += batch;
    // A share adds at most 4 quarters to its cell.
    if (wide_quarters_ || 4 * entries_ <= narrow_limit_)
        return;
    const std::size_t n = static_cast<std::size_t>(std::max(1, grid_.rows)) * static_cast<std::size_t>(std::max(1, grid_.columns));
    wide_memory_.reset(std::malloc(n * sizeof(std::uint64_t)));
    if (!wide_memory_)
        throw std::bad_alloc();
    wide_quarters_ = static_cast<std::uint64_t*>(wide_memory_.get());
    std::copy(quarters_, quarters_ + n, wide_quarters_);
}

void terrain_sums::sum_batch()
{
    widen_counts_if_needed();
    const std::size_t bands = lists_.front().bands.size();
    std::atomic<std::size_t> next{0};
    in_parallel(threads(), [&](std::size_t) {
        for (std::size_t band; (band = next++) < bands;) {
            if (wide_quarters_)
                marks_.empty() ? sum_band<false>(band, wide_quarters_) : sum_band<true>(band, wide_quarters_);
            else
                marks_.empty() ? sum_band<false>(band, quarters_) : sum_band<true>(band, quarters_);
        }
    });
    for (thread_lists& lists : lists_)
        for (band_list& list : lists.bands) {
            lists.spare.insert(lists.spare.end(), list.blocks.begin(), list.blocks.end());
            list.blocks.clear();
            list.next = list.end = nullptr;
        }
}

void terrain_sums::free_lists()
{
    for (thread_lists& lists : lists_) {
        std::vector<entry*>().swap(lists.spare);
        std::vector<std::unique_ptr<entry[]>>().swap(lists.owned);
    }
}

std::array<double, 2> terrain_sums::sum_of(int row, int column) const
{
    const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid_.columns) + static_cast<std::size_t>(column);
    return {sums_[k], weight_of(k)};
}

bool terrain_sums::means(std::vector<float>& cells, float no_data) const
{
    const std::size_t n = static_cast<std::size_t>(grid_.rows) * static_cast<std::size_t>(grid_.columns);
    cells.resize(n);
    const double* sums = sums_;
    const unsigned shares = n >= 1'000'000 ? threads() : 1u;
    std::vector<char> gap(shares, 0);
    in_parallel(shares, [&](std::size_t s) {
        bool any = false;
        for (std::size_t k = n * s / shares, end = n * (s + 1) / shares; k < end; ++k) {
            const double weight = weight_of(k);
            cells[k] = weight > 0 ? static_cast<float>(sums[k] / weight) : no_data;
            any |= !(weight > 0);
        }
        gap[s] = any;
    });
    return std::find(gap.begin(), gap.end(), 1) != gap.end();
}
