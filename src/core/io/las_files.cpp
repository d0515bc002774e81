#include "core/io/las_files.h"

#include <algorithm>

#include "core/quendal_error.h"

las_files::las_files(const std::vector<std::string>& paths, const std::vector<int>& classes, bool keep_flagged)
    : paths_(paths)
{
    first_piece_.push_back(0);
    first_record_.push_back(0);
    for (const std::string& path : paths) {
        streams_.push_back(std::make_unique<las_stream>(path, classes, keep_flagged, nullptr));
        first_piece_.push_back(first_piece_.back() + streams_.back()->pieces());
        first_record_.push_back(first_record_.back() + streams_.back()->records());
    }
}

bool las_files::any_compressed() const
{
    return std::any_of(streams_.begin(), streams_.end(), [](const auto& s) { return s->compressed(); });
}

std::size_t las_files::file_of(std::size_t piece) const
{
    // The last file whose first piece is at or before it (files without records have none).
    return static_cast<std::size_t>(std::upper_bound(first_piece_.begin(), first_piece_.end() - 1, piece) -
                                    first_piece_.begin()) - 1;
}

std::uint64_t las_files::first_record(std::size_t piece) const
{
    const std::size_t f = file_of(piece);
    return first_record_[f] + streams_[f]->first_record(piece - first_piece_[f]);
}

std::uint64_t las_files::records_in(std::size_t piece) const
{
    const std::size_t f = file_of(piece);
    return streams_[f]->records_in(piece - first_piece_[f]);
}

void las_files::read(std::size_t piece, unsigned thread, const las_stream::take_points& take,
                     std::uint64_t* chosen) const
{
    const std::size_t f = file_of(piece);
    streams_[f]->read(piece - first_piece_[f], thread, take, chosen);
}

std::vector<std::array<double, 3>> las_files::points_at(const std::vector<std::uint64_t>& records) const
{
    if (!std::is_sorted(records.begin(), records.end()) || (!records.empty() && records.back() >= first_record_.back()))
        throw QuendalError("Points were asked of a terrain's files out of order or beyond their records.");
    std::vector<std::array<double, 3>> points;
    points.reserve(records.size());
    auto from = records.begin();
    for (std::size_t f = 0; f < streams_.size() && from != records.end(); ++f) {
        const auto to = std::lower_bound(from, records.end(), first_record_[f + 1]);
        std::vector<std::uint64_t> own(from, to);
        for (std::uint64_t& r : own)
            r -= first_record_[f];
        const std::vector<std::array<double, 3>> read = streams_[f]->points_at(own);
        points.insert(points.end(), read.begin(), read.end());
        from = to;
    }
    return points;
}

void las_files::forget_counts()
{
    for (auto& s : streams_)
        s->forget_counts();
}
