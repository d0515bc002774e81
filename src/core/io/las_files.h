#pragma once
// The LAS or LAZ files of one terrain (tiles) read as one stream of pieces: each file's
// pieces in turn, their records numbered on from one file to the next, as the terrain's
// matrix holds their points one file after the other.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/las_stream.h"

class las_files
{
public:
    // Opens the files in order, choosing as load_las_points does; refuses, as las_stream
    // does, a file it cannot read.
    las_files(const std::vector<std::string>& paths, const std::vector<int>& classes, bool keep_flagged);

    std::size_t files() const { return streams_.size(); }
    const std::string& path(std::size_t file) const { return paths_[file]; }
    las_stream& file(std::size_t k) { return *streams_[k]; }
    const las_stream& file(std::size_t k) const { return *streams_[k]; }
    bool any_compressed() const;

    std::uint64_t records() const { return first_record_.back(); }
    std::size_t pieces() const { return first_piece_.back(); }
    std::size_t file_of(std::size_t piece) const;
    std::size_t first_piece(std::size_t file) const { return first_piece_[file]; }
    std::uint64_t first_record(std::size_t piece) const; // numbered on across the files
    std::uint64_t records_in(std::size_t piece) const;

    // las_stream::read of the piece in its file.
    void read(std::size_t piece, unsigned thread, const las_stream::take_points& take,
              std::uint64_t* chosen = nullptr) const;
    // las_stream::points_at, the records numbered on across the files.
    std::vector<std::array<double, 3>> points_at(const std::vector<std::uint64_t>& records) const;
    void forget_counts();

private:
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<las_stream>> streams_;
    std::vector<std::size_t> first_piece_;    // each file's, then the number of all
    std::vector<std::uint64_t> first_record_; // each file's, then the number of all
};
