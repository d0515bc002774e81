#pragma once
// The terrain's points summed into the cells of a grid at the speed of memory. A point's
// cell is a random place in a grid far larger than the caches; adding it there at once costs
// a cache miss a point. Instead the points come in batches: each thread writes its share's
// points, in order, into lists by bands of rows (sequential writes), then each band's sums,
// small enough to stay in cache, take its lists' points one thread's list after the other.
// Every cell so adds its points in the order they were given, as one plain loop would, and
// its sums are the same to the bit.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/terrain_file.h"
#include "core/parallel.h"

// Where a coordinate, in cells from the grid's edge, falls: the cell, or the two cells
// whose shared edge it lies on (within a ten-millionth of a cell: the coordinates' rounding).
struct cell_span
{
    double first;
    bool on_edge;
};
inline cell_span span_of(double f)
{
    const double nearest = std::round(f);
    if (std::fabs(f - nearest) <= 1e-7)
        return {nearest - 1, true};
    return {std::floor(f), false};
}

class terrain_sums
{
public:
    // What a cell's mark tells (with `marked`): a point lies in it as cells_holding places
    // one (a point on an edge in the cell right of or below it), a water point does.
    static constexpr std::uint8_t held = 1, water = 2;

    // Sums over `grid` (fewer than 2^28 cells) filled by `threads` threads (at least 1), in
    // batches of about `batch_points` points (which sizes the lists' blocks); with `marked`,
    // a byte of marks a cell beside them. The cells' counts go from 32 bits to 64 once the
    // points given could take one past `narrow_limit` quarters (lowered by the tests).
    terrain_sums(const raster_geometry& grid, unsigned threads, double batch_points, bool marked = false,
                 std::uint64_t narrow_limit = 0xFFFFFFFFu);
    ~terrain_sums();
    terrain_sums(const terrain_sums&) = delete;
    terrain_sums& operator=(const terrain_sums&) = delete;

    unsigned threads() const { return static_cast<unsigned>(lists_.size()); }

    // Adds one batch of points: `share(t, *this)` runs on a thread of its own for t = 0 ..
    // threads() - 1 and calls add(t, x, y, z) for its points; the shares follow one another
    // in the order of t. Then each band's sums take the batch. The first exception a share
    // throws is thrown again once all have stopped.
    template <typename Share> void add_batch(Share share);

    // Adds a point to thread t's lists: to its cell, or, on an edge, half to each cell beside
    // it (a quarter on a corner). A point without a finite x and elevation, or outside the
    // grid, is passed over. `is_water`: it marks its cell as water too.
    inline void add(unsigned t, double x, double y, double z, bool is_water = false);

    // A cell's sum of weight x elevation and its sum of weights so far.
    std::array<double, 2> sum_of(int row, int column) const;

    // Each cell the mean elevation of its points, or `no_data` without any; whether any cell
    // was left without.
    bool means(std::vector<float>& cells, float no_data) const;

    // The lists' memory given back, once the last batch is summed: the means need only the
    // sums. A batch added after makes new lists.
    void free_lists();

    // Each cell's marks (held, water), taken out: the sums keep none after. Empty unless marked.
    std::vector<std::uint8_t> take_marks() { return std::move(marks_); }

private:
    // A point's share of a cell: its elevation, the cell's index (28 bits) and above it the
    // marks the share gives the cell, then in the top two bits the share's weight (0: 1,
    // 1: 1/2, 2: 1/4). Twelve bytes: the lists are written and read once at the speed of
    // memory.
    struct __attribute__((packed)) entry
    {
        double z;
        std::uint32_t cell;
    };
    struct band_list
    {
        std::vector<entry*> blocks;
        entry* next = nullptr; // where the next entry goes in the last block
        entry* end = nullptr;  // of the last block
    };
    struct thread_lists
    {
        std::vector<band_list> bands;
        std::vector<std::unique_ptr<entry[]>> owned; // every run of blocks this thread has made
        std::vector<entry*> spare;                   // blocks free for the next batch
    };

    static constexpr unsigned cell_bits = 28;
    static constexpr std::uint32_t cell_part = (std::uint32_t{1} << cell_bits) - 1;
    // `code`: the weight's code, then the marks in its two lowest bits.
    void put(unsigned t, std::uint32_t row, std::uint32_t column, unsigned code, double z);
    entry* new_block(thread_lists& lists);
    void sum_batch();
    template <bool marked, typename Count> void sum_band(std::size_t band, Count* quarters);

    raster_geometry grid_;
    unsigned band_shift_; // a band is 2^band_shift_ rows
    std::size_t block_entries_;
    std::vector<thread_lists> lists_;
    struct free_memory
    {
        void operator()(void* p) const;
    };
    // Each cell's sum of weight x elevation, and its sum of weights counted in quarters (a
    // weight is 1, 1/2 or 1/4): the same sums as in double, in 12 bytes a cell, not 16. Once
    // so many points are given that a cell's count could pass 32 bits, the counts go to 64.
    // One block for both (a block freed beside the others would raise the size from which
    // the allocator maps memory of its own, and keep the smaller ones it frees after).
    std::unique_ptr<void, free_memory> memory_;
    double* sums_ = nullptr;
    std::uint32_t* quarters_ = nullptr;
    std::unique_ptr<void, free_memory> wide_memory_;
    std::uint64_t* wide_quarters_ = nullptr;
    std::uint64_t entries_ = 0; // the shares of cells summed so far
    std::uint64_t narrow_limit_;
    void widen_counts_if_needed();
    // Cell k's sum of weights.
    double weight_of(std::size_t k) const
    {
        return 0.25 * static_cast<double>(wide_quarters_ ? wide_quarters_[k] : quarters_[k]);
    }
    std::vector<std::uint8_t> marks_;              // empty unless marked
};

[[gnu::always_inline]] inline void terrain_sums::put(unsigned t, std::uint32_t row, std::uint32_t column, unsigned code, double z)
{
    band_list& list = lists_[t].bands[row >> band_shift_];
    const std::uint32_t cell = row * static_cast<std::uint32_t>(grid_.columns) + column;
    if (list.next == list.end) {
        list.blocks.push_back(new_block(lists_[t]));
        list.next = list.blocks.back();
        list.end = list.next + block_entries_;
    }
    *list.next++ = {z, cell | code << cell_bits};
}

// span_of for a coordinate known to lie within a few cells of a grid of fewer than 2^31
// rows or columns: the same cells, without the library's rounding calls (the integer
// conversion truncates towards zero).
inline cell_span span_of_near(double f)
{
    const auto floor_of = [](double v) {
        const double whole = static_cast<double>(static_cast<long long>(v));
        return whole - (v < whole ? 1 : 0);
    };
    // Within a ten-millionth of a whole number, f + 0.5 floors to it, as std::round gives.
    const double nearest = floor_of(f + 0.5);
    if (std::fabs(f - nearest) <= 1e-7)
        return {nearest - 1, true};
    return {floor_of(f), false};
}

[[gnu::always_inline]] inline void terrain_sums::add(unsigned t, double x, double y, double z, bool is_water)
{
    if (!std::isfinite(x) || !std::isfinite(z))
        return;
    const double fr = (grid_.top - y) / grid_.cell_height, fc = (x - grid_.left) / grid_.cell_width;
    // Far beyond the grid (or y not finite): no cell, and no loop over cells a step of 1
    // cannot walk.
    if (!(fr > -2 && fr < grid_.rows + 1 && fc > -2 && fc < grid_.columns + 1))
        return;
    const cell_span r = span_of_near(fr);
    const cell_span c = span_of_near(fc);
    const unsigned own_marks = held | (is_water ? water : 0);
    if (r.on_edge || c.on_edge) {
        // A point on an edge is shared by the cells on either side, so that a cell's points
        // have their centroid at its centre whatever the lattice under it; it marks only
        // the cell its coordinates floor to.
        const unsigned weight = (unsigned(r.on_edge) + unsigned(c.on_edge)) << 2;
        const double own_row = std::floor(fr), own_column = std::floor(fc);
        for (double rr = r.first; rr <= r.first + r.on_edge; ++rr)
            for (double cc = c.first; cc <= c.first + c.on_edge; ++cc)
                if (rr >= 0 && rr < grid_.rows && cc >= 0 && cc < grid_.columns)
                    put(t, static_cast<std::uint32_t>(rr), static_cast<std::uint32_t>(cc),
                        weight | (rr == own_row && cc == own_column ? own_marks : 0), z);
        return;
    }
    if (r.first >= 0 && r.first < grid_.rows && c.first >= 0 && c.first < grid_.columns)
        put(t, static_cast<std::uint32_t>(r.first), static_cast<std::uint32_t>(c.first), own_marks, z);
}

template <typename Share> void terrain_sums::add_batch(Share share)
{
    in_parallel(threads(), [&](std::size_t t) { share(static_cast<unsigned>(t), *this); });
    sum_batch();
}

// The threads the cells step takes: every core for a big terrain, one for a small.
unsigned cell_threads(double points);
