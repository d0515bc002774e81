#include "core/dem/las_cells.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "core/dem/dem_raster.h"
#include "core/dem/kept_runs.h"
#include "core/dem/terrain_cells.h"
#include "core/io/file_stamp.h"
#include "core/io/las_files.h"
#include "core/io/terrain_sources.h"
#include "core/io/terrain_reader.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
// What the first pass learns of one piece's points taken.
struct piece_facts
{
    std::uint64_t taken = 0;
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
std::vector<std::size_t> piece_words_of(const las_files& file)
{
    std::vector<std::size_t> at(file.pieces() + 1, 0);
    for (std::size_t k = 0; k < file.pieces(); ++k)
        at[k + 1] = at[k] + static_cast<std::size_t>((file.records_in(k) + 63) / 64);
    return at;
}

// The record of the j-th point taken (from 0), by the pieces' counts and the taken records' bits.
std::uint64_t record_of(std::uint64_t j, const las_files& file, const std::vector<std::size_t>& words_at,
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

// The records lattice_under judges from, of `taken` points taken: those at every
// (taken / 4096)-th place of the matrix, `record(j)` the record of the j-th point taken.
template <typename Record> std::vector<std::uint64_t> records_judged(std::uint64_t taken, Record record)
{
    const std::uint64_t step = std::max<std::uint64_t>(1, taken / 4096);
    std::vector<std::uint64_t> records;
    for (std::uint64_t j = 0; j < taken; j += step)
        records.push_back(record(j));
    return records;
}

arma::mat samples_at(const las_files& file, const std::vector<std::uint64_t>& records)
{
    const std::vector<std::array<double, 3>> points = file.points_at(records);
    arma::mat samples(points.size(), 3);
    for (std::size_t row = 0; row < points.size(); ++row)
        samples.row(row) = arma::rowvec{points[row][0], points[row][1], points[row][2]};
    return samples;
}

// What the first reading learns: what each piece's points taken are, which records they are
// (a bit a record, each piece's bits from its own first word), the points inside the
// corridor kept, and the points of the records the lattice is judged from when every record
// is taken (caught as they pass: only then is the j-th point taken the j-th record).
struct first_pass
{
    std::vector<std::size_t> words_at; // where each piece's bits begin
    std::vector<piece_facts> facts;
    std::vector<std::uint64_t> bits;
    kept_runs kept;
    std::uint64_t taken = 0;
    std::vector<std::uint64_t> taken_by_file;
    std::vector<std::uint64_t> first_records; // each piece's, numbered on across the files
    std::uint64_t catch_step = 0;             // 0: none caught
    arma::mat caught;                         // rows x, y, z of records 0, step, 2 step ...

    void start(const las_files& file, unsigned threads, std::size_t judged)
    {
        words_at = piece_words_of(file);
        facts.assign(file.pieces(), {});
        bits.assign(words_at.back(), 0);
        kept.start(file.pieces(), threads);
        first_records.resize(file.pieces());
        for (std::size_t k = 0; k < file.pieces(); ++k)
            first_records[k] = file.first_record(k);
        catch_step = judged ? std::max<std::uint64_t>(1, file.records() / 4096) : 0;
        caught.zeros(judged, 3);
    }
    void learn_block(std::size_t piece, unsigned t, const corridor* keep, const double* x, const double* y,
                     const double* z, std::size_t n)
    {
        if (keep)
            for (std::size_t k = 0; k < n; ++k)
                if (keep->keeps(x[k], y[k]))
                    kept.keep(t, x[k], y[k], z[k]);
        if (catch_step) {
            // The record of the block's first point, if every record before it was taken.
            const std::uint64_t first = first_records[piece] + facts[piece].taken;
            for (std::uint64_t s = (first + catch_step - 1) / catch_step;
                 s < caught.n_rows && s * catch_step < first + n; ++s) {
                const std::size_t i = static_cast<std::size_t>(s * catch_step - first);
                caught(s, 0) = x[i];
                caught(s, 1) = y[i];
                caught(s, 2) = z[i];
            }
        }
        learn(facts[piece], x, y, z, n);
    }
};

// A block of points into thread t's sums, their cells marked when `marked`; whether a water
// point was among them.
template <bool marked>
bool add_block(terrain_sums& into, unsigned t, const double* x, const double* y, const double* z,
               const std::uint8_t* classes, std::size_t n)
{
    bool any_water = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool is_water = marked && classes[i] == 9;
        any_water |= is_water;
        into.add(t, x[i], y[i], z[i], is_water);
    }
    return any_water;
}

// How the summing reads the file: about 2 million records a batch, a whole number of pieces
// for each thread. Smaller batches hold less in their lists, but each batch reads and writes
// every band's sums.
struct batching
{
    std::size_t batch; // pieces
    double batch_points;
};
batching batching_of(const las_files& file, unsigned threads)
{
    const std::size_t pieces = std::max<std::size_t>(1, file.pieces());
    const double piece_size = std::max(1.0, static_cast<double>(file.records()) / static_cast<double>(pieces));
    const std::size_t per_thread = std::max<std::size_t>(1, static_cast<std::size_t>(2e6 / piece_size / threads));
    return {threads * per_thread, static_cast<double>(threads * per_thread) * piece_size};
}

// One reading summing the points into `sums` in file order, in batches of pieces, each thread
// summing a run of them in turn, their cells marked when `marked`; with `learning`, each
// piece is learnt as well. Whether a water point was summed.
bool summed(const las_files& file, unsigned threads, terrain_sums& sums, bool marked, first_pass* learning,
            const corridor* keep, const load_progress& progress, double from, double to)
{
    const std::size_t pieces = file.pieces();
    const std::size_t batch = batching_of(file, threads).batch;
    std::vector<char> water(threads, 0); // whether each thread took a water point
    for (std::size_t first = 0; first < pieces; first += batch) {
        const std::size_t size = std::min(batch, pieces - first);
        sums.add_batch([&](unsigned t, terrain_sums& into) {
            bool any_water = false;
            for (std::size_t k = first + size * t / threads; k < first + size * (t + 1) / threads; ++k) {
                file.read(
                    k, t,
                    [&](const double* x, const double* y, const double* z, const std::uint8_t* classes, std::size_t n) {
                        if (learning)
                            learning->learn_block(k, t, keep, x, y, z, n);
                        any_water |= marked ? add_block<true>(into, t, x, y, z, classes, n)
                                            : add_block<false>(into, t, x, y, z, classes, n);
                    },
                    learning ? learning->bits.data() + learning->words_at[k] : nullptr);
                if (learning)
                    learning->kept.finish_piece(k, t);
            }
            water[t] |= any_water;
        });
        if (progress && !progress(from + (to - from) * static_cast<double>(first + size) / static_cast<double>(pieces)))
            throw load_cancelled();
    }
    return std::find(water.begin(), water.end(), 1) != water.end();
}

// The first reading, learning each piece, and with `sums`, summing into them as well (which
// sets `water` when a water point was summed), its progress from 0 to `to`; every class of
// a file is taken when it has neither ground nor water and none were chosen, and the files
// read again, on to a later `to`. The sums are left out of that reading (and `sums` set to
// none) if the first had summed any point.
first_pass learnt(las_files& file, unsigned threads, const corridor* keep, terrain_sums*& sums, bool marked,
                  bool& water, std::size_t judged, const load_progress& progress, double& to)
{
    first_pass seen;
    double from = 0;
    for (int pass = 0; pass < 2; ++pass) {
        file.forget_counts();
        seen.start(file, threads, judged);
        if (sums) {
            water = summed(file, threads, *sums, marked, &seen, keep, progress, from, to);
        } else {
            over_pieces(file.pieces(), threads, progress, from, to, [&](std::size_t k, unsigned t) {
                file.read(
                    k, t,
                    [&](const double* x, const double* y, const double* z, const std::uint8_t*, std::size_t n) {
                        seen.learn_block(k, t, keep, x, y, z, n);
                    },
                    seen.bits.data() + seen.words_at[k]);
                seen.kept.finish_piece(k, t);
            });
        }
        seen.taken_by_file.assign(file.files(), 0);
        for (std::size_t k = 0; k < seen.facts.size(); ++k)
            seen.taken_by_file[file.file_of(k)] += seen.facts[k].taken;
        seen.taken = 0;
        bool every_class = false;
        for (std::size_t f = 0; f < file.files(); ++f) {
            seen.taken += seen.taken_by_file[f];
            every_class |= file.file(f).take_every_class_if_none(seen.taken_by_file[f]);
        }
        if (pass == 1 || !every_class)
            break;
        if (seen.taken > 0)
            sums = nullptr;
        from = to; // the second reading on from the first, halfway to the summing's end
        to = (to + 0.9) / 2;
    }
    return seen;
}

// The grid the points make when every record is taken and the headers' extent is theirs, as
// a LAS file's writer declares it: the points can then be summed as they are first read, and
// the sums kept when what that reading learns makes the same grid. Compressed files are
// taken to be scattered, not on a lattice (their points judged would cost a decoding of their
// own before the reading). None for a header without an extent, or a grid of more cells than
// twice the records (its sums would take more than the points' matrix).
struct grid_guess
{
    raster_geometry grid;
    std::optional<terrain_lattice> lattice;
};

std::optional<grid_guess> guessed_grid(const las_files& file, double cell, cell_alignment align,
                                       const std::string& field, const std::vector<std::uint64_t>& judged)
{
    const std::uint64_t records = file.records();
    if (records == 0)
        return std::nullopt;
    std::array<double, 4> extent{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (std::size_t f = 0; f < file.files(); ++f) {
        const std::optional<std::array<double, 4>> own = las_header_extent(file.path(f));
        if (!own)
            return std::nullopt;
        extent = {std::min(extent[0], (*own)[0]), std::max(extent[1], (*own)[1]), std::min(extent[2], (*own)[2]),
                  std::max(extent[3], (*own)[3])};
    }
    grid_guess guess;
    if (align != cell_alignment::edge && !file.any_compressed())
        guess.lattice = lattice_under(samples_at(file, judged), cell);
    try {
        guess.grid = grid_for_points(extent[0], extent[1], extent[2], extent[3],
                                     static_cast<double>(records), guess.lattice, cell, field);
    } catch (const QuendalError&) { // the grid the points make says why, if it is refused too
        return std::nullopt;
    }
    const double cells = static_cast<double>(guess.grid.columns) * guess.grid.rows;
    if (cells > 2 * static_cast<double>(records) || cells >= double(1 << 28))
        return std::nullopt;
    return guess;
}

// What the files gave, as the matrix's load of them tells it: each file's note, then their
// number when there are several.
las_points summary_of(const std::vector<las_points>& files, const std::string& crs)
{
    las_points all;
    std::string notes;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const las_points& own = files[f];
        if (f == 0)
            all = own;
        else {
            all.in_file += own.in_file;
            all.left_out += own.left_out;
            all.outside += own.outside;
            all.taken += own.taken;
        }
        if (!own.note.empty())
            notes += (notes.empty() ? "" : "\n") + own.note;
    }
    all.crs = crs;
    const std::string count = files.size() > 1 ? std::to_string(files.size()) + " terrain files" : std::string();
    all.note = notes + (notes.empty() || count.empty() ? "" : "\n") + count;
    return all;
}
} // namespace

std::optional<las_terrain_cells> las_into_cells(const std::vector<std::string>& paths, const std::vector<int>& classes,
                                                bool keep_flagged, double cell, cell_alignment align,
                                                const std::string& field, const corridor* keep, bool marked,
                                                const load_progress& progress)
{
    std::vector<unchanged_while_read> unchanged;
    for (const std::string& path : paths)
        unchanged.emplace_back(path);
    std::optional<las_files> opened;
    try {
        opened.emplace(paths, classes, keep_flagged);
    } catch (const QuendalError&) {
        if (paths.size() == 1)
            throw;
        return std::nullopt; // the matrix's load refuses the files in its own order
    }
    las_files& file = *opened;
    const unsigned threads = cell_threads(static_cast<double>(file.records()));
    const double batch_points = batching_of(file, threads).batch_points;
    // The records the lattice is judged from if every one is taken.
    const std::vector<std::uint64_t> foretold =
        align == cell_alignment::edge ? std::vector<std::uint64_t>{}
                                      : records_judged(file.records(), [](std::uint64_t j) { return j; });
    const std::optional<grid_guess> guess = guessed_grid(file, cell, align, field, foretold);
    std::unique_ptr<terrain_sums> sums;
    if (guess)
        sums = std::make_unique<terrain_sums>(guess->grid, threads, batch_points, marked);
    las_terrain_cells made;
    // The first reading ends at half the work when it sums too, at a third when not.
    double learnt_at = guess ? 0.5 : 0.3;
    terrain_sums* summing = sums.get();
    first_pass seen =
        learnt(file, threads, keep, summing, marked, made.water_taken, foretold.size(), progress, learnt_at);
    // Each file refused as the matrix's load refuses it, in turn.
    std::vector<las_points> summaries;
    coordinate_system_check systems;
    for (std::size_t f = 0; f < file.files(); ++f) {
        summaries.push_back(file.file(f).summary(seen.taken_by_file[f]));
        require_las_points(file.path(f), summaries.back());
        for (std::size_t k = file.first_piece(f); k < file.first_piece(f + 1); ++k)
            if (seen.facts[k].unusual)
                return std::nullopt;
        systems.add(file.path(f), file.file(f).crs());
    }
    made.file = summary_of(summaries, systems.crs());
    piece_facts all;
    for (const piece_facts& f : seen.facts) {
        all.min_x = std::min(all.min_x, f.min_x);
        all.max_x = std::max(all.max_x, f.max_x);
        all.min_y = std::min(all.min_y, f.min_y);
        all.max_y = std::max(all.max_y, f.max_y);
        made.holds_default_no_data |= f.default_no_data;
        made.holds_lowest |= f.lowest;
    }
    std::optional<terrain_lattice> lattice;
    if (align != cell_alignment::edge && seen.taken > 0) {
        // Only when every record was taken are the points caught those of the records judged.
        const auto judged = [&] {
            return samples_at(file, records_judged(seen.taken, [&](std::uint64_t j) {
                                  return record_of(j, file, seen.words_at, seen.facts, seen.bits);
                              }));
        };
        lattice = lattice_under(seen.taken == file.records() ? seen.caught : judged(), cell);
    }
    made.on_lattice = lattice.has_value();
    seen.bits = {};
    made.grid = grid_for_points(all.min_x, all.max_x, all.min_y, all.max_y, static_cast<double>(seen.taken), lattice,
                                cell, field);
    made.readings = 1;
    if (!summing || !(made.grid == guess->grid)) {
        sums.reset();
        sums = std::make_unique<terrain_sums>(made.grid, threads, batch_points, marked);
        made.water_taken = summed(file, threads, *sums, marked, nullptr, nullptr, progress, learnt_at, 0.9);
        made.readings = 2;
    }
    // What the summing alone needed is given back before the points kept are gathered and the
    // means made beside the sums.
    sums->free_lists();
    made.file.points = seen.kept.matrix(threads);
    sums->means(made.means, NAN);
    made.marks = sums->take_marks();
    for (const unchanged_while_read& same : unchanged)
        same.check();
    if (progress && !progress(1.0))
        throw load_cancelled();
    return made;
}
