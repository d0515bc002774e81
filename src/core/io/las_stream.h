#pragma once
// A LAS file's chosen points read a piece at a time on many threads, for work that takes
// them as they come (the DEM's cells) instead of holding them in a matrix. Uncompressed
// files only: a LAZ file's chunks are decoded into a matrix by load_las_points.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/io/las_reader.h"

// Whether `path` is a LAS file whose header reads and whose points are not compressed.
bool is_uncompressed_las(const std::string& path);

class las_stream
{
public:
    // Blocks of a piece's chosen points, in metres, in the file's order, with their classes.
    using take_points = std::function<void(const double* x, const double* y, const double* z,
                                           const std::uint8_t* classes, std::size_t n)>;

    // Opens the file and reads its header, choosing as load_las_points does. Throws
    // QuendalError "Cannot load ..." for a file it cannot read, and for a LAZ file.
    las_stream(const std::string& path, const std::vector<int>& classes, bool keep_flagged, const corridor* within);
    ~las_stream();

    std::uint64_t records() const;
    // The pieces: runs of `piece_records` records (the last one shorter), in order.
    static constexpr std::uint64_t piece_records = 65536;
    std::size_t pieces() const;

    // Reads piece k, calling take for blocks of its chosen points, and counting the chosen
    // points left out (withheld, overlap, outside the corridor) for `thread` (0 to the larger of 255 and the usable cores less one). When
    // `chosen` is given, sets bit i of it for each record i taken (a piece's bits are whole
    // words, so that threads never share one).
    void read(std::size_t piece, unsigned thread, const take_points& take, std::uint64_t* chosen = nullptr) const;

    // The point of record i, in metres.
    std::array<double, 3> point_at(std::uint64_t record) const;

    // Takes every class from now on, for a file that has neither ground nor water when the
    // classes were not chosen; false (and nothing changes) when they were, or when points
    // of the classes were left out.
    bool take_every_class_if_none(std::uint64_t taken);

    // The counts so far set to zero, for a second pass.
    void forget_counts();

    // What was read, as load_las_points tells it (with `taken` points), without the points.
    las_points summary(std::uint64_t taken) const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};
