#include "core/io/las_reader.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "core/huge_pages.h"
#include "core/io/las_header.h"
#include "core/io/las_records.h"
#include "core/io/laz_chunk.h"
#include "core/io/laz_chunk_table.h"
#include "core/io/laz_points.h"
#include "core/io/open_file.h"
#include "core/io/point_files.h"
#include "core/io/terrain_formats.h"
#include "core/memory_check.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
using las::field;
using las::refuse;
using las_header = las::header;
using las::class_choice;
using las::coordinate_scaling;
using las::left_out_counts;
using las::point_reader;
using las::record_run;
using las::laz_point_reader;
using las::read_compression;

std::vector<record_run> las_shares(unsigned shares, std::uint64_t count)
{
    std::vector<record_run> runs;
    for (unsigned s = 0; s < shares; ++s)
        runs.push_back({count * s / shares, count * (s + 1) / shares});
    return runs;
}


// Where the points taken are written: three columns, a row a record.
struct point_columns
{
    double *x = nullptr, *y = nullptr, *z = nullptr;
};

// One pass over the records: the workers take the runs in turn, each writing a run's chosen
// points into `points` (of a row a record) from the row of its first record on, in file
// order; returns how many each run kept. Withheld and overlap points are left out and
// counted in `left`. The calling thread reports the share of runs done to `progress` (up to
// 0.9) after each of its runs; when it cancels, no worker takes another run and
// load_cancelled is thrown.
template <typename Reader>
std::vector<arma::uword> read_chosen_points(const Reader& reader, const std::vector<record_run>& runs,
                                            unsigned threads, const las_header& h, const class_choice& choice,
                                            const point_columns& points, left_out_counts& left,
                                            const load_progress& progress)
{
    std::vector<arma::uword> kept(runs.size(), 0);
    std::vector<left_out_counts> left_by_thread(threads);
    double* x = points.x;
    double* y = points.y;
    double* z = points.z;
    const coordinate_scaling to_x(h.scale[0], h.offset[0]), to_y(h.scale[1], h.offset[1]), to_z(h.scale[2], h.offset[2]);
    std::atomic<std::size_t> next_run{0}, runs_done{0};
    std::atomic<bool> cancelled{false};
    in_parallel(threads, [&](std::size_t t) {
        left_out_counts& mine = left_by_thread[t];
        for (std::size_t k; !cancelled && (k = next_run++) < runs.size();) {
            arma::uword row = runs[k].first;
            reader.read(runs[k], [&](const char* record) {
                if (!choice.take[reader.point_class(record)])
                    return;
                if (const unsigned why = choice.keep_flagged ? 0 : reader.left_out(record, choice.overlap_class)) {
                    ++(why == 1 ? mine.withheld : mine.overlap);
                    return;
                }
                const double px = to_x(field<std::int32_t>(record, 0)), py = to_y(field<std::int32_t>(record, 4));
                if (choice.within && !choice.within->keeps(px, py)) {
                    ++mine.outside;
                    return;
                }
                x[row] = px;
                y[row] = py;
                z[row] = to_z(field<std::int32_t>(record, 8));
                ++row;
            });
            kept[k] = row - runs[k].first;
            const std::size_t done = ++runs_done;
            if (t == 0 && progress && !progress(0.9 * static_cast<double>(done) / static_cast<double>(runs.size())))
                cancelled = true;
        }
    });
    if (cancelled)
        throw load_cancelled();
    left = {};
    for (const left_out_counts& l : left_by_thread) {
        left.withheld += l.withheld;
        left.overlap += l.overlap;
        left.outside += l.outside;
    }
    return kept;
}

// The runs' chosen points, each written from its first record's row, moved down to follow one
// another from the columns' first row; the pages the records' rows held beyond them are given
// back. Returns how many there are.
arma::uword compact_runs(const point_columns& points, const std::vector<record_run>& runs,
                         const std::vector<arma::uword>& kept, std::uint64_t count)
{
    arma::uword to = 0;
    for (std::size_t s = 0; s < kept.size(); ++s) {
        const arma::uword from = runs[s].first, n = kept[s];
        for (double* column : {points.x, points.y, points.z}) {
            std::memmove(column + to, column + from, n * sizeof(double));
            // The run's old rows that its new ones do not cover are free at once, so that a
            // file's points are never held twice while they move.
            const arma::uword free_from = std::max(from, to + n);
            if (free_from < from + n)
                release_pages(column + free_from, (from + n - free_from) * sizeof(double));
        }
        to += n;
    }
    for (double* column : {points.x, points.y, points.z})
        release_pages(column + to, (count - to) * sizeof(double));
    return to;
}

// The runs' chosen points, each written from its first record's row, gathered into a
// matrix of just their number (the same matrix when every point was chosen).
void gather_runs(arma::mat& points, const std::vector<record_run>& runs, const std::vector<arma::uword>& kept)
{
    arma::uword total = 0;
    for (const arma::uword k : kept)
        total += k;
    if (total == points.n_rows)
        return;
    if (total == 0) {
        points.set_size(0, 3); // an empty matrix has no columns to point into
        return;
    }
    arma::mat gathered(total, 3);
    for (arma::uword column = 0; column < 3; ++column) {
        arma::uword to = 0;
        for (std::size_t s = 0; s < kept.size(); ++s) {
            const double* from = points.colptr(column) + runs[s].first;
            std::copy(from, from + kept[s], gathered.colptr(column) + to);
            to += kept[s];
        }
    }
    points = std::move(gathered);
}
} // namespace

bool is_las_file(const std::string& path)
{
    if (terrain_reader_of_extension(lower_extension(path)) == terrain_reader::las)
        return true;
    try {
        const open_file file(path);
        char signature[4] = {};
        return file.read(signature, 4, 0) == 4 && std::memcmp(signature, "LASF", 4) == 0;
    } catch (const std::system_error&) {
        return false;
    }
}

namespace
{
// `into`: where the points go (columns x, y, z with room for every record from row `at`);
// none: into the result's own matrix.
las_points read_las(const std::string& path, const open_file& file, const std::vector<int>& classes,
                    const load_progress& progress, bool keep_flagged, const corridor* within, arma::mat* into,
                    arma::uword at)
{
    const las_header h = las::read_header(path, file);
    las_points result;
    laz::layout compression;
    result.crs = las::read_records(path, file, h, compression);
    result.in_file = h.count;
    std::vector<laz::chunk> chunks;
    if (h.compressed)
        chunks = read_compression(path, file, h, compression);

    // One pass: the chosen classes are taken as the records are read, into a matrix of a row
    // a record, which shrinks to the points taken. Only a file with neither ground nor water,
    // read for its ground and water, is read a second time, for all its points.
    require_memory_for(static_cast<double>(h.count) * 3 * sizeof(double),
                       "Loading \"" + path + "\" (" + std::to_string(h.count) + " points)",
                       "Choose fewer classes, or split the file.");
    const point_reader las_reader(path, file, h);
    const laz_point_reader laz_reader(path, file, h, compression, chunks);
    std::vector<record_run> runs;
    // Copying LAS records is bound by memory, which four cores fill; decoding LAZ chunks is
    // bound by the cores, each of which takes a chunk at a time.
    unsigned threads = threads_for(h.count >= 100'000);
    if (h.compressed && threads > 1)
        threads = static_cast<unsigned>(std::min<std::size_t>(usable_cores(), chunks.size()));
    if (h.compressed)
        for (std::size_t k = 0; k < chunks.size(); ++k)
            runs.push_back({chunks[k].first_point, chunks[k].first_point + chunks[k].points, k});
    else
        runs = las_shares(threads, h.count);
    class_choice choice = las::choose(classes.empty() ? default_las_classes : classes);
    choice.keep_flagged = keep_flagged;
    choice.within = within;
    result.classes = choice.classes;
    if (h.count == 0) {
        result.points.set_size(0, 3);
        return result; // an empty matrix has no columns to point into
    }
    if (into && (into->n_cols < 3 || into->n_rows < at + h.count))
        refuse(path, "there is no room for its points where they were to go (the file changed while it was read?)");
    left_out_counts left;
    const auto read_choice = [&] {
        point_columns columns;
        if (into) {
            columns = {into->colptr(0) + at, into->colptr(1) + at, into->colptr(2) + at};
        } else {
            result.points.set_size(h.count, 3);
            // Through a corridor only the pages of the points kept are ever written: small
            // pages keep the untouched rest of the matrix out of memory.
            if (!within)
                ask_for_huge_pages(result.points.memptr(), result.points.n_elem * sizeof(double));
            columns = {result.points.colptr(0), result.points.colptr(1), result.points.colptr(2)};
        }
        const std::vector<arma::uword> kept =
            h.compressed ? read_chosen_points(laz_reader, runs, threads, h, choice, columns, left, progress)
                         : read_chosen_points(las_reader, runs, threads, h, choice, columns, left, progress);
        if (progress && !progress(0.9))
            throw load_cancelled();
        if (into) {
            result.taken = compact_runs(columns, runs, kept, h.count);
        } else {
            gather_runs(result.points, runs, kept);
            result.taken = result.points.n_rows;
        }
    };
    read_choice();
    const std::uint64_t taken = result.taken;
    const bool every_class = classes.empty() && taken == 0 && left.withheld + left.overlap + left.outside == 0;
    if (every_class) {
        choice.take.fill(true);
        read_choice();
    }
    result.note = las::taken_note(h.compressed, h.count, taken, every_class, result.classes, left);
    result.outside = left.outside;
    result.left_out = left.withheld + left.overlap;
    if (progress && !progress(1.0))
        throw load_cancelled();
    return result;
}
} // namespace

las_points load_las_points(const std::string& path, const std::vector<int>& classes, const load_progress& progress,
                           bool keep_flagged, const corridor* within)
{
    try {
        const open_file file(path);
        return read_las(path, file, classes, progress, keep_flagged, within, nullptr, 0);
    } catch (const std::system_error& e) { // the file cannot be opened or read
        refuse(path, e.code().message());
    }
}

las_points load_las_points_into(const std::string& path, arma::mat& into, arma::uword at,
                                const std::vector<int>& classes, const load_progress& progress, bool keep_flagged,
                                const corridor* within)
{
    try {
        const open_file file(path);
        return read_las(path, file, classes, progress, keep_flagged, within, &into, at);
    } catch (const std::system_error& e) {
        refuse(path, e.code().message());
    }
}

std::uint64_t las_point_count(const std::string& path)
{
    try {
        const open_file file(path);
        return las::read_header(path, file).count;
    } catch (const std::system_error& e) {
        refuse(path, e.code().message());
    }
}


std::optional<std::array<double, 4>> las_header_extent(const std::string& path)
{
    if (!is_las_file(path))
        return std::nullopt;
    try {
        const open_file file(path);
        char h[227];
        if (file.read(h, sizeof h, 0) != sizeof h || std::memcmp(h, "LASF", 4) != 0)
            return std::nullopt;
        const std::array<double, 4> e{field<double>(h, 187), field<double>(h, 179), field<double>(h, 203),
                                      field<double>(h, 195)};
        for (const double v : e)
            if (!std::isfinite(v))
                return std::nullopt;
        if (!(e[0] <= e[1] && e[2] <= e[3]))
            return std::nullopt;
        if (e == std::array<double, 4>{}) // a writer that left the extent out
            return std::nullopt;
        return e;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::vector<int> read_las_classes(const std::string& text, const std::string& field_name)
{
    std::vector<int> classes;
    std::string item;
    std::istringstream items(text);
    const bool any = text.find_first_not_of(" \t") != std::string::npos;
    while (std::getline(items, item, ',')) {
        if (any && item.find_first_not_of(" \t") == std::string::npos)
            throw input_refused(field_name + ": \"" + text + "\" has an empty item between its commas; give whole numbers from 0 to 255, such as 2,9.");
        std::istringstream words(item);
        std::string word;
        while (words >> word) {
            int value = -1;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > 255)
                throw input_refused(field_name + ": \"" + word + "\" is not a LAS class; give whole numbers from 0 to 255, such as 2,9.");
            if (std::find(classes.begin(), classes.end(), value) == classes.end())
                classes.push_back(value);
        }
    }
    if (classes.empty() && text.find_first_not_of(" \t") != std::string::npos)
        throw input_refused(field_name + ": \"" + text + "\" names no LAS class.");
    return classes;
}

std::vector<laz::chunk> las::read_compression(const std::string& path, const open_file& file, const header& h,
                                              const laz::layout& l)
{
    if (const std::string why = laz::unsupported(l); !why.empty())
        refuse(path, why);
    if (l.record_length != h.record_length)
        refuse(path, "its compressed items make records of " + std::to_string(l.record_length) +
                         " bytes but its header declares " + std::to_string(h.record_length));
    if ((l.compressor == 3) != (h.format >= 6))
        refuse(path, "point format " + std::to_string(h.format) + " is compressed " +
                         (l.compressor == 3 ? "in layers, which only formats 6 to 10 are"
                                            : "point by point, which only formats 0 to 5 are"));
    std::vector<laz::chunk> chunks;
    if (const std::string why = laz::read_chunk_table(file, h.point_offset, h.count, l, chunks); !why.empty())
        refuse(path, why);
    return chunks;
}
