#pragma once
// What every reader of a LAS file's point records shares: the records read in blocks, their
// coordinates scaled into metres, and the choice of which points to take.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/las_header.h"
#include "core/io/open_file.h"
#include "core/reach/corridor.h"

namespace las
{
// The records first .. last - 1, read by one worker: a share of a LAS file, a chunk of LAZ.
struct record_run
{
    std::uint64_t first = 0, last = 0;
    std::size_t chunk = 0;
};

// x = X * scale + offset, computed so that a decimal scale (0.01, 0.001) with an offset in
// whole units of it gives the same double as the decimal text of that coordinate: the whole
// number of units divided once by the power of ten is rounded once, as a text parser rounds.
class coordinate_scaling
{
public:
    coordinate_scaling(double scale, double offset) : scale_(scale), offset_(offset)
    {
        double power = 1;
        for (int k = 0; k <= 9; ++k, power *= 10) {
            const double units = offset * power;
            if (std::fabs(scale * power - 1) < 1e-12 && units == std::nearbyint(units) && std::fabs(units) < 0x1p52) {
                divisor_ = power;
                offset_units_ = units;
                return;
            }
        }
    }

    double operator()(std::int32_t raw) const
    {
        return divisor_ ? (raw + offset_units_) / divisor_ : raw * scale_ + offset_;
    }

private:
    double scale_, offset_;
    double divisor_ = 0, offset_units_ = 0;
};

class point_reader
{
public:
    point_reader(const std::string& path, const open_file& file, const header& h)
        : path_(path), file_(file), h_(h), class_at_(h.format >= 6 ? 16 : 15), class_mask_(h.format >= 6 ? 0xFF : 0x1F)
    {
    }

    // Calls visit(record) for each record of the run.
    template <typename Visit> void read(const record_run& run, Visit visit) const
    {
        const std::uint64_t first = run.first, last = run.last;
        const std::size_t per_block = std::max<std::size_t>(1, (1u << 18) / h_.record_length);
        // Kept by the thread: a fresh buffer for every run would be mapped, faulted in and
        // unmapped again each time.
        thread_local std::vector<char> block;
        block.resize(per_block * h_.record_length);
        for (std::uint64_t i = first; i < last;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(per_block, last - i));
            const std::size_t bytes = n * h_.record_length;
            if (file_.read(block.data(), bytes, h_.point_offset + i * h_.record_length) != bytes)
                refuse(path_, "the file became shorter while it was being read (did another program change it?)");
            for (std::size_t k = 0; k < n; ++k)
                visit(block.data() + k * h_.record_length);
            i += n;
        }
    }

    unsigned point_class(const char* record) const
    {
        return static_cast<unsigned char>(record[class_at_]) & class_mask_;
    }

    // Why a record is left out whatever its class: 1 withheld, 2 overlap (a flag from point
    // format 6 on; class 12 before it, when `overlap_class`); 0 when it is not.
    unsigned left_out(const char* record, bool overlap_class) const
    {
        const auto flags = static_cast<unsigned char>(record[15]);
        if (h_.format >= 6)
            return flags & 0x04 ? 1 : flags & 0x08 ? 2 : 0;
        return flags & 0x80 ? 1 : overlap_class && (flags & 0x1F) == 12 ? 2 : 0;
    }

protected:
    const std::string& path_;
    const open_file& file_;
    const header& h_;

private:
    std::size_t class_at_;
    unsigned class_mask_;
};

// The classes as runs ("2, 5 to 9"): every class chosen is not 256 numbers in a message.
inline std::string class_list(std::vector<int> classes)
{
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    if (classes.size() == 256)
        return "every class, 0 to 255";
    std::string text;
    for (std::size_t k = 0; k < classes.size();) {
        std::size_t end = k;
        while (end + 1 < classes.size() && classes[end + 1] == classes[end] + 1)
            ++end;
        text += (text.empty() ? "" : ", ") + std::to_string(classes[k]);
        if (end > k)
            text += (end == k + 1 ? ", " : " to ") + std::to_string(classes[end]);
        k = end + 1;
    }
    return text;
}
struct class_choice
{
    std::array<bool, 256> take{};
    bool overlap_class = true; // class 12 of the older formats is overlap, unless asked for
    bool keep_flagged = false; // withheld and overlap points taken as any other
    const corridor* within = nullptr; // points outside it are passed over
    std::string classes;
};

inline class_choice choose(const std::vector<int>& classes)
{
    class_choice choice;
    for (const int c : classes) {
        choice.take[static_cast<std::size_t>(c)] = true;
        choice.overlap_class = choice.overlap_class && c != 12;
    }
    choice.classes = class_list(classes);
    return choice;
}

// Points of the chosen classes left out as withheld and as overlap.
struct left_out_counts
{
    std::uint64_t withheld = 0, overlap = 0, outside = 0;
};

// What the load took from the file, for the log: `taken` of its `count` points, or every
// point of a file that has neither ground nor water; then the left out.
inline std::string taken_note(bool compressed, std::uint64_t count, std::uint64_t taken, bool every_class,
                              const std::string& classes, const left_out_counts& left)
{
    std::string note = std::string(compressed ? "LAZ: " : "LAS: ") + std::to_string(every_class ? count : taken);
    note += every_class ? " points, none classified as ground (2) or water (9): every point is taken"
                        : " of " + std::to_string(count) + " points, of classes " + classes;
    if (left.withheld + left.overlap > 0)
        note += "; left out: " + std::to_string(left.withheld) + " withheld, " + std::to_string(left.overlap) + " overlap";
    return note;
}

} // namespace las
