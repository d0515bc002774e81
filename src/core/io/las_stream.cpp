/*
 * Serves the chosen points of one LAS or LAZ file piece by piece, and decides whether a terrain's
 * files should be read that way. The constructor reads the header, the records and any chunk
 * table, and fixes the class choice; after that, reads change only the left-out counts, held in
 * one slot per thread so that pieces can be read in parallel without a lock. Each record is tested
 * for class, flags and corridor before it is scaled and handed on in blocks. The slots are summed
 * only afterwards, so the summary and the fallback to every class belong after all reads have
 * finished.
 */
#include "core/io/las_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/io/las_header.h"
#include "core/io/las_records.h"
#include "core/io/laz_points.h"
#include "core/io/open_file.h"
#include "core/memory_check.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

bool laz_into_cells_pays(std::uint64_t records, std::size_t chunks, std::optional<double> available_bytes,
                         unsigned cores)
{
    // A matrix row takes 24 bytes, so 100 million records need 2.4 GB and the second test holds
    // when less than 4.8 GB is available. With 8 cores the first test needs at least 16 chunks.
    return (cores >= 6 && chunks >= 2 * std::size_t{cores}) ||
           (available_bytes && static_cast<double>(records) * 3 * sizeof(double) > *available_bytes / 2);
}

bool streams_into_cells(const std::vector<std::string>& paths)
{
    if (paths.empty() || paths.size() > most_files_into_cells)
        return false;
    // Summed over all the files, since the choice is made once for the whole terrain. Uncompressed
    // files add nothing here, and a terrain made only of them is streamed whatever its size.
    std::uint64_t laz_records = 0;
    std::size_t laz_chunks = 0;
    bool any_laz = false;
    for (const std::string& path : paths) {
        if (!is_las_file(path))
            return false;
        try {
            const open_file file(path);
            const las::header h = las::read_header(path, file);
            if (!h.compressed)
                continue;
            laz::layout compression;
            las::read_records(path, file, h, compression);
            laz_chunks += las::read_compression(path, file, h, compression).size();
            laz_records += h.count;
            any_laz = true;
        } catch (const std::exception&) { // unreadable: the ordinary load says why
            return false;
        }
    }
    return !any_laz || laz_into_cells_pays(laz_records, laz_chunks, available_memory_bytes(), usable_cores());
}

// The reader members keep references to path, file and h, so these are declared, and therefore
// built, before them. The object stays at one heap address for the life of the stream, which keeps
// those references valid.
struct las_stream::impl
{
    std::string path;
    open_file file;
    las::header h;
    std::string crs;
    las::class_choice choice;
    // Remembers that the caller named classes, because `choice` looks the same once the defaults
    // have replaced an empty list.
    bool classes_given;
    bool every_class = false;
    las::coordinate_scaling to_x, to_y, to_z;
    las::point_reader reader;
    laz::layout compression;
    std::vector<laz::chunk> chunks;                    // a LAZ file's; its pieces
    std::unique_ptr<las::laz_point_reader> laz_reader; // reads them, with the two above
    // A count for each thread that may read: one a usable core, at least 256.
    mutable std::vector<las::left_out_counts> left =
        std::vector<las::left_out_counts>(std::max(256u, usable_cores()));

    impl(const std::string& p, const std::vector<int>& classes)
        : path(p), file(p), h(las::read_header(path, file)), classes_given(!classes.empty()),
          to_x(h.scale[0], h.offset[0]), to_y(h.scale[1], h.offset[1]), to_z(h.scale[2], h.offset[2]),
          reader(path, file, h)
    {
        crs = las::read_records(path, file, h, compression);
        if (h.compressed) {
            chunks = las::read_compression(path, file, h, compression);
            laz_reader = std::make_unique<las::laz_point_reader>(path, file, h, compression, chunks);
        }
        choice = las::choose(classes.empty() ? default_las_classes : classes);
    }
};

las_stream::las_stream(const std::string& path, const std::vector<int>& classes, bool keep_flagged,
                       const corridor* within)
{
    try {
        impl_ = std::make_unique<impl>(path, classes);
    } catch (const std::system_error& e) { // the file cannot be opened or read
        las::refuse(path, e.code().message());
    }
    impl_->choice.keep_flagged = keep_flagged;
    impl_->choice.within = within;
}

// Defined here, where impl is a complete type, as unique_ptr needs that to delete it.
las_stream::~las_stream() = default;

std::uint64_t las_stream::records() const
{
    return impl_->h.count;
}

bool las_stream::compressed() const
{
    return impl_->h.compressed;
}

const std::string& las_stream::crs() const
{
    return impl_->crs;
}

std::size_t las_stream::pieces() const
{
    if (impl_->h.compressed)
        return impl_->chunks.size();
    // Rounds up: 65537 records make 2 pieces, and an empty file makes none.
    return static_cast<std::size_t>((impl_->h.count + piece_records - 1) / piece_records);
}

std::uint64_t las_stream::first_record(std::size_t piece) const
{
    return impl_->h.compressed ? impl_->chunks[piece].first_point : piece * piece_records;
}

std::uint64_t las_stream::records_in(std::size_t piece) const
{
    if (impl_->h.compressed)
        return impl_->chunks[piece].points;
    // Of 100000 records, piece 1 holds the remaining 34464. The piece must be below pieces(), or
    // the unsigned subtraction wraps.
    return std::min<std::uint64_t>(piece_records, impl_->h.count - piece * piece_records);
}

void las_stream::read(std::size_t piece, unsigned thread, const take_points& take, std::uint64_t* chosen) const
{
    const impl& f = *impl_;
    const std::uint64_t first = first_record(piece), last = first + records_in(piece);
    constexpr std::size_t block = 2048;
    thread_local std::vector<double> xs(block), ys(block), zs(block);
    thread_local std::vector<std::uint8_t> classes(block);
    std::size_t n = 0;
    // Two reads running at once must be given different thread numbers, since this slot is updated
    // without a lock.
    las::left_out_counts& left = f.left[thread];
    std::uint64_t i = first;
    const auto visit = [&](const char* record) {
        // Counted before any early return, so that the bit positions follow the records of the
        // piece and not the points taken.
        const std::uint64_t index = i++ - first; // among the piece's records
        const unsigned point_class = f.reader.point_class(record);
        if (!f.choice.take[point_class])
            return;
        // The class test comes first, so only points of chosen classes are counted as left out. A
        // flagged point that also lies outside the corridor is counted once, under its flag.
        if (const unsigned why = f.choice.keep_flagged ? 0 : f.reader.left_out(record, f.choice.overlap_class)) {
            ++(why == 1 ? left.withheld : left.overlap);
            return;
        }
        const double x = f.to_x(las::field<std::int32_t>(record, 0)), y = f.to_y(las::field<std::int32_t>(record, 4));
        if (f.choice.within && !f.choice.within->keeps(x, y)) {
            ++left.outside;
            return;
        }
        xs[n] = x;
        ys[n] = y;
        zs[n] = f.to_z(las::field<std::int32_t>(record, 8));
        classes[n] = static_cast<std::uint8_t>(point_class);
        // Record 70 of the piece sets bit 6 of word 1. Bits are only ever set, so the caller's
        // words must start at zero.
        if (chosen)
            chosen[index / 64] |= std::uint64_t{1} << (index % 64);
        if (++n == block) {
            take(xs.data(), ys.data(), zs.data(), classes.data(), n);
            n = 0;
        }
    };
    if (f.laz_reader)
        f.laz_reader->read({first, last, piece}, visit);
    else
        f.reader.read({first, last}, visit);
    // Hands over the last, partly filled block: 5000 chosen points arrive as 2048, 2048 and 904.
    if (n > 0)
        take(xs.data(), ys.data(), zs.data(), classes.data(), n);
}

std::vector<std::array<double, 3>> las_stream::points_at(const std::vector<std::uint64_t>& records) const
{
    const impl& f = *impl_;
    std::vector<std::array<double, 3>> points(records.size());
    const auto scaled = [&f](const char* record) -> std::array<double, 3> {
        return {f.to_x(las::field<std::int32_t>(record, 0)), f.to_y(las::field<std::int32_t>(record, 4)),
                f.to_z(las::field<std::int32_t>(record, 8))};
    };
    if (!f.laz_reader) {
        // The three raw coordinates fill the first 12 bytes of a record, so the rest need not be
        // read.
        char bytes[12];
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (f.file.read(bytes, sizeof bytes, f.h.point_offset + records[k] * f.h.record_length) != sizeof bytes)
                las::refuse(f.path, "the file became shorter while it was being read (did another program change it?)");
            points[k] = scaled(bytes);
        }
        return points;
    }
    // Each chunk holding some of them is decoded once, up to the last of its records asked
    // for, the chunks shared between the cores.
    if (!std::is_sorted(records.begin(), records.end()) || (!records.empty() && records.back() >= f.h.count))
        throw QuendalError("Points were asked of \"" + f.path + "\" out of order or beyond its records.");
    std::vector<std::size_t> chunk_of(records.size());
    // One forward walk serves all the records because they are sorted, and the check above keeps
    // it from running past the last chunk. With chunks of 50000 points, records 10, 60000 and
    // 60001 give chunks 0, 1, 1 and starts 0, 1, 3.
    for (std::size_t k = 0, c = 0; k < records.size(); ++k) {
        while (f.chunks[c].first_point + f.chunks[c].points <= records[k])
            ++c;
        chunk_of[k] = c;
    }
    std::vector<std::size_t> starts; // where each chunk's records begin in `records`, then the end
    for (std::size_t k = 0; k < records.size(); ++k)
        if (k == 0 || chunk_of[k] != chunk_of[k - 1])
            starts.push_back(k);
    starts.push_back(records.size());
    std::atomic<std::size_t> next{0};
    in_parallel(std::min<std::size_t>(usable_cores(), starts.size() - 1), [&](std::size_t) {
        // The atomic counter gives each group to one worker, and groups cover separate ranges of
        // `points`, so the writes need no lock. The closing entry of `starts` is only an end mark,
        // hence the + 1.
        for (std::size_t g; (g = next++) + 1 < starts.size();) {
            const std::size_t from = starts[g], to = starts[g + 1];
            const std::size_t chunk = chunk_of[from];
            std::uint64_t at = f.chunks[chunk].first_point;
            std::size_t k = from;
            f.laz_reader->read({at, records[to - 1] + 1, chunk}, [&](const char* record) {
                // A loop rather than a single test, so that a record asked for several times fills
                // each of its places.
                while (k < to && at == records[k])
                    points[k++] = scaled(record);
                ++at;
            });
        }
    });
    return points;
}

bool las_stream::take_every_class_if_none(std::uint64_t taken)
{
    las::left_out_counts all;
    for (const las::left_out_counts& l : impl_->left)
        all.withheld += l.withheld, all.overlap += l.overlap, all.outside += l.outside;
    // A chosen point that was left out still proves that the file has ground or water, so any such
    // count rules out the fallback.
    if (impl_->classes_given || taken > 0 || all.withheld + all.overlap + all.outside > 0 || impl_->h.count == 0)
        return false;
    // Affects later reads only: after true, the caller has to read the pieces again to get the
    // points.
    impl_->choice.take.fill(true);
    impl_->every_class = true;
    return true;
}

void las_stream::forget_counts()
{
    // Without this, a second pass would add its left-out points to those of the first.
    std::fill(impl_->left.begin(), impl_->left.end(), las::left_out_counts{});
}

las_points las_stream::summary(std::uint64_t taken) const
{
    const impl& f = *impl_;
    las_points result;
    las::left_out_counts left;
    for (const las::left_out_counts& l : f.left)
        left.withheld += l.withheld, left.overlap += l.overlap, left.outside += l.outside;
    // No rows but still three columns, so the empty matrix keeps the shape of a loaded one.
    result.points.set_size(0, 3);
    result.crs = f.crs;
    result.classes = f.choice.classes;
    result.in_file = f.h.count;
    result.taken = taken;
    result.outside = left.outside;
    result.left_out = left.withheld + left.overlap;
    result.note = las::taken_note(f.h.compressed, f.h.count, taken, f.every_class, f.choice.classes, left);
    return result;
}
