#include "core/dem/las_cells.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "core/dem/dem_raster.h"
#include "core/dem/terrain_cells.h"
#include "core/io/file_stamp.h"
#include "core/io/las_stream.h"
#include "core/io/terrain_reader.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
// What the first pass learns of one piece's points taken.
struct piece_facts
{
    std::uint64_t taken = 0, kept = 0;
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    bool default_no_data = false, lowest = false;
    bool unusual = false; // an infinite coordinate, or an elevation no Float32 holds
};

void learn(piece_facts& f, const double* x, const double* y, const double* z, std::size_t n)
{
    const float lowest = -std::numeric_limits<float>::max();
    const double limit = std::numeric_limits<float>::max();
    for (std::size_t k = 0; k < n; ++k) {
        f.min_x = std::min(f.min_x, x[k]);
        f.max_x = std::max(f.max_x, x[k]);
        f.min_y = std::min(f.min_y, y[k]);
        f.max_y = std::max(f.max_y, y[k]);
        const float as_float = static_cast<float>(z[k]);
        f.default_no_data |= as_float == dem_raster::default_no_data;
        f.lowest |= as_float == lowest;
        f.unusual |= std::isinf(x[k]) || std::isinf(y[k]) || !(std::fabs(z[k]) <= limit);
    }
    f.taken += n;
}

// Runs work(piece, thread) over the pieces 0 .. count - 1 on `threads` threads, the
// pieces handed out in turn; the calling thread reports the share done and stops them all
// when `progress` cancels.
template <typename Work>
void over_pieces(std::size_t count, unsigned threads, const load_progress& progress, double from, double to, Work work)
{
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> cancelled{false};
    in_parallel(threads, [&](std::size_t t) {
        for (std::size_t k; !cancelled && (k = next++) < count;) {
            work(k, static_cast<unsigned>(t));
            const std::size_t finished = ++done;
            if (t == 0 && progress && !progress(from + (to - from) * static_cast<double>(finished) / count))
                cancelled = true;
        }
    });
    if (cancelled)
        throw load_cancelled();
}

// Where each piece's bits begin among the bits of all: a piece's bits are whole words, so
// that threads never share one.
std::vector<std::size_t> piece_words_of(const las_stream& file)
{
    std::vector<std::size_t> at(file.pieces() + 1, 0);
    for (std::size_t k = 0; k < file.pieces(); ++k)
        at[k + 1] = at[k] + static_cast<std::size_t>((file.records_in(k) + 63) / 64);
    return at;
}

// The record of the j-th point taken (from 0), by the pieces' counts and the taken records' bits.
std::uint64_t record_of(std::uint64_t j, const las_stream& file, const std::vector<std::size_t>& words_at,
                        const std::vector<piece_facts>& facts, const std::vector<std::uint64_t>& bits)
{
    std::size_t piece = 0;
    while (j >= facts[piece].taken)
        j -= facts[piece++].taken;
    for (std::size_t word = words_at[piece];; ++word) {
        const auto n = static_cast<std::uint64_t>(std::popcount(bits[word]));
        if (j < n) {
            std::uint64_t w = bits[word];
            for (; j > 0; --j)
                w &= w - 1; // the lowest set bits before the j-th
            return file.first_record(piece) + (word - words_at[piece]) * 64 +
                   static_cast<std::uint64_t>(std::countr_zero(w));
        }
        j -= n;
    }
}

// The points lattice_under judges from: those at every (n / 4096)-th place of the matrix.
arma::mat lattice_samples(const las_stream& file, std::uint64_t taken, const std::vector<std::size_t>& words_at,
                          const std::vector<piece_facts>& facts, const std::vector<std::uint64_t>& bits)
{
    const std::uint64_t step = std::max<std::uint64_t>(1, taken / 4096);
    std::vector<std::uint64_t> records;
    for (std::uint64_t j = 0; j < taken; j += step)
        records.push_back(record_of(j, file, words_at, facts, bits));
    const std::vector<std::array<double, 3>> points = file.points_at(records);
    arma::mat samples(points.size(), 3);
    for (std::size_t row = 0; row < points.size(); ++row)
        samples.row(row) = arma::rowvec{points[row][0], points[row][1], points[row][2]};
    return samples;
}

// The first pass: what each piece's points taken are, which records they are (a bit a
// record), and which of them, in the order taken, lie inside the corridor kept (a bit a
// point, each piece's bits from its own first word); every class is taken when the file has
// neither ground nor water and none were chosen.
struct first_pass
{
    std::vector<std::size_t> words_at; // where each piece's bits begin, in both
    std::vector<piece_facts> facts;
    std::vector<std::uint64_t> bits, kept;
    std::uint64_t taken = 0;
};

void mark_kept(piece_facts& f, const corridor& keep, const double* x, const double* y, std::size_t n,
               std::uint64_t* kept)
{
    for (std::size_t k = 0; k < n; ++k)
        if (keep.keeps(x[k], y[k])) {
            const std::uint64_t j = f.taken + k; // the point's place among its piece's
            kept[j / 64] |= std::uint64_t{1} << (j % 64);
            ++f.kept;
        }
}

first_pass judged(las_stream& file, unsigned threads, const corridor* keep, const load_progress& progress)
{
    first_pass seen;
    for (int pass = 0; pass < 2; ++pass) {
        file.forget_counts();
        seen.words_at = piece_words_of(file);
        seen.facts.assign(file.pieces(), {});
        seen.bits.assign(seen.words_at.back(), 0);
        seen.kept.assign(keep ? seen.words_at.back() : 0, 0);
        over_pieces(file.pieces(), threads, progress, 0, 0.3, [&](std::size_t k, unsigned t) {
            file.read(
                k, t,
                [&](const double* x, const double* y, const double* z, const std::uint8_t*, std::size_t n) {
                    if (keep)
                        mark_kept(seen.facts[k], *keep, x, y, n, seen.kept.data() + seen.words_at[k]);
                    learn(seen.facts[k], x, y, z, n);
                },
                seen.bits.data() + seen.words_at[k]);
        });
        seen.taken = 0;
        for (const piece_facts& f : seen.facts)
            seen.taken += f.taken;
        if (pass == 1 || !file.take_every_class_if_none(seen.taken))
            break;
    }
    return seen;
}

// Where a piece's points kept go: its bits of which are kept, the place among them of the
// next one taken, and the matrix's row for the next one kept.
struct kept_places
{
    const std::uint64_t* bits = nullptr; // none: none kept
    std::uint64_t next_taken = 0;
    arma::uword row = 0;
};

// A block of points into thread t's sums, their cells marked when `marked`, and those kept
// into their rows of `points`; whether a water point was among them.
template <bool marked>
bool add_block(terrain_sums& into, unsigned t, const double* x, const double* y, const double* z,
               const std::uint8_t* classes, std::size_t n, kept_places& kept, arma::mat& points)
{
    bool any_water = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool is_water = marked && classes[i] == 9;
        any_water |= is_water;
        into.add(t, x[i], y[i], z[i], is_water);
    }
    if (kept.bits)
        for (std::size_t i = 0; i < n; ++i, ++kept.next_taken)
            if (kept.bits[kept.next_taken / 64] >> (kept.next_taken % 64) & 1) {
                points(kept.row, 0) = x[i];
                points(kept.row, 1) = y[i];
                points(kept.row++, 2) = z[i];
            }
    return any_water;
}

// The second pass: the points summed into `made.grid`'s cells in batches of pieces, each
// thread summing a run of them in turn, their cells marked when `marked`, and the points
// the first pass found inside the corridor written in file order into their matrix.
void summed(const las_stream& file, unsigned threads, first_pass& seen, bool marked, las_terrain_cells& made,
            const load_progress& progress)
{
    const std::size_t pieces = file.pieces();
    // About 2 million records a batch, a whole number of pieces for each thread: smaller
    // batches hold less in their lists, but each batch reads and writes every band's sums.
    const double piece_size = std::max(1.0, static_cast<double>(file.records()) / static_cast<double>(std::max<std::size_t>(1, pieces)));
    const std::size_t per_thread = std::max<std::size_t>(1, static_cast<std::size_t>(2e6 / piece_size / threads));
    const std::size_t batch = threads * per_thread;
    terrain_sums sums(made.grid, threads, static_cast<double>(batch) * piece_size, marked);
    // Each piece's first row among the points kept.
    std::vector<arma::uword> first_row(pieces + 1, 0);
    for (std::size_t k = 0; k < pieces; ++k)
        first_row[k + 1] = first_row[k] + seen.facts[k].kept;
    made.file.points.set_size(first_row.back(), 3);
    std::vector<char> water(threads, 0); // whether each thread took a water point
    for (std::size_t first = 0; first < pieces; first += batch) {
        const std::size_t size = std::min(batch, pieces - first);
        sums.add_batch([&](unsigned t, terrain_sums& into) {
            bool any_water = false;
            for (std::size_t k = first + size * t / threads; k < first + size * (t + 1) / threads; ++k) {
                kept_places kept{seen.kept.empty() ? nullptr : seen.kept.data() + seen.words_at[k], 0, first_row[k]};
                file.read(k, t, [&](const double* x, const double* y, const double* z, const std::uint8_t* classes,
                                    std::size_t n) {
                    any_water |= marked ? add_block<true>(into, t, x, y, z, classes, n, kept, made.file.points)
                                        : add_block<false>(into, t, x, y, z, classes, n, kept, made.file.points);
                });
            }
            water[t] |= any_water;
        });
        if (progress && !progress(0.3 + 0.6 * static_cast<double>(first + size) / static_cast<double>(pieces)))
            throw load_cancelled();
    }
    // What the summing alone needed is given back before the means are made beside the sums.
    sums.free_lists();
    seen.kept = {};
    sums.means(made.means, NAN);
    made.marks = sums.take_marks();
    made.water_taken = std::find(water.begin(), water.end(), 1) != water.end();
}
} // namespace

std::optional<las_terrain_cells> las_into_cells(const std::string& path, const std::vector<int>& classes,
                                                bool keep_flagged, double cell, cell_alignment align,
                                                const std::string& field, const corridor* keep, bool marked,
                                                const load_progress& progress)
{
    const unchanged_while_read same(path);
    las_stream file(path, classes, keep_flagged, nullptr);
    const unsigned threads = cell_threads(static_cast<double>(file.records()));
    first_pass seen = judged(file, threads, keep, progress);
    las_terrain_cells made;
    made.file = file.summary(seen.taken);
    require_las_points(path, made.file);
    piece_facts all;
    for (const piece_facts& f : seen.facts) {
        if (f.unusual)
            return std::nullopt;
        all.min_x = std::min(all.min_x, f.min_x);
        all.max_x = std::max(all.max_x, f.max_x);
        all.min_y = std::min(all.min_y, f.min_y);
        all.max_y = std::max(all.max_y, f.max_y);
        made.holds_default_no_data |= f.default_no_data;
        made.holds_lowest |= f.lowest;
    }
    std::optional<terrain_lattice> lattice;
    if (align != cell_alignment::edge && seen.taken > 0)
        lattice = lattice_under(lattice_samples(file, seen.taken, seen.words_at, seen.facts, seen.bits), cell);
    made.on_lattice = lattice.has_value();
    seen.bits = {};
    made.grid = grid_for_points(all.min_x, all.max_x, all.min_y, all.max_y, static_cast<double>(seen.taken), lattice,
                                cell, field);
    summed(file, threads, seen, marked, made, progress);
    same.check();
    if (progress && !progress(1.0))
        throw load_cancelled();
    return made;
}
