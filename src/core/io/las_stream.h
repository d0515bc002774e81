#pragma once
// A LAS file's chosen points read a piece at a time on many threads, for work that takes
// them as they come (the DEM's cells) instead of holding them in a matrix. A LAZ file's
// pieces are its chunks, each decoded whole as it is read.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/io/las_reader.h"

// Whether a LAZ file of `records` points in `chunks` chunks is better read straight into a
// DEM's cells than into its point matrix, with `cores` usable: its chunks are then decoded
// once, or twice where another reading is needed (some classes left out: the chunks up to
// the points the lattice is judged from; another grid: all), where the matrix decodes them
// once but is then summed into the cells; on every core either way. From 6 cores, given two
// chunks a core at least, the cells are as fast and faster beyond, in a quarter of the
// memory; else they are taken only when the matrix would take more than half the memory
// available (none: unknown). The cells are the same either way.
bool laz_into_cells_pays(std::uint64_t records, std::size_t chunks, std::optional<double> available_bytes,
                         unsigned cores);

// The most files of one terrain read straight into a DEM's cells: each is held open while
// they are read.
constexpr std::size_t most_files_into_cells = 256;

// Whether the files of one terrain go straight into a DEM's cells: LAS files, the LAZ ones
// among them when that pays for all of them together, and no more than most_files_into_cells.
bool streams_into_cells(const std::vector<std::string>& paths);
inline bool streams_into_cells(const std::string& path)
{
    return streams_into_cells(std::vector<std::string>{path});
}

class las_stream
{
public:
    // Blocks of a piece's chosen points, in metres, in the file's order, with their classes.
    using take_points = std::function<void(const double* x, const double* y, const double* z,
                                           const std::uint8_t* classes, std::size_t n)>;

    // Opens the file and reads its header (and a LAZ file's chunk table), choosing as
    // load_las_points does. Throws QuendalError "Cannot load ..." for a file it cannot read.
    las_stream(const std::string& path, const std::vector<int>& classes, bool keep_flagged, const corridor* within);
    ~las_stream();

    std::uint64_t records() const;
    bool compressed() const; // LAZ
    const std::string& crs() const; // "EPSG:n" or WKT; empty when the file gives none
    // The pieces, in order: runs of `piece_records` records (the last one shorter), or a LAZ
    // file's chunks (of any size).
    static constexpr std::uint64_t piece_records = 65536;
    std::size_t pieces() const;
    std::uint64_t first_record(std::size_t piece) const;
    std::uint64_t records_in(std::size_t piece) const;

    // Reads piece k, calling take for blocks of its chosen points, and counting the chosen
    // points left out (withheld, overlap, outside the corridor) for `thread` (0 to the larger
    // of 255 and the usable cores less one). When `chosen` is given (the piece's own words),
    // sets bit i of it for the piece's i-th record when it is taken.
    void read(std::size_t piece, unsigned thread, const take_points& take, std::uint64_t* chosen = nullptr) const;

    // The points of the records asked for (in increasing order, repeats allowed), in metres; a
    // LAZ file's chunks are decoded on every core, each up to the last of its records asked
    // for. Records out of order or beyond the file's are refused.
    std::vector<std::array<double, 3>> points_at(const std::vector<std::uint64_t>& records) const;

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
