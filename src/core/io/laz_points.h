#pragma once
// A LAZ file's records, decoded a chunk at a time, for the readers that take them as the
// records of an uncompressed file (the matrix's load, the DEM's cells).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/las_header.h"
#include "core/io/las_records.h"
#include "core/io/laz_chunk.h"
#include "core/io/laz_chunk_table.h"
#include "core/io/open_file.h"

namespace las
{
// The chunks of a LAZ file whose compression `l` was read from its records; refuses one
// whose compression this reading cannot decode, or whose chunk table cannot be used.
std::vector<laz::chunk> read_compression(const std::string& path, const open_file& file, const header& h,
                                         const laz::layout& l);

// The records of a LAZ file, decoded a chunk at a time.
class laz_point_reader : public point_reader
{
public:
    laz_point_reader(const std::string& path, const open_file& file, const header& h, const laz::layout& l,
                     const std::vector<laz::chunk>& chunks)
        : point_reader(path, file, h), layout_(l), chunks_(chunks)
    {
    }

    // Calls visit(record) for the records of chunk `run.chunk` from its first to `run.last`.
    template <typename Visit> void read(const record_run& run, Visit visit) const
    {
        const laz::chunk& c = chunks_[run.chunk];
        thread_local std::vector<unsigned char> bytes, records;
        bytes.resize(c.bytes);
        if (file_.read(reinterpret_cast<char*>(bytes.data()), c.bytes, c.offset) != c.bytes)
            refuse(path_, "the file became shorter while it was being read (did another program change it?)");
        const auto decoder = laz::open_chunk(layout_, bytes.data(), bytes.size(), c.points);
        const std::uint32_t per_block = 4096;
        records.resize(std::size_t{per_block} * h_.record_length);
        // The chunk's records from its first up to the run's last: a chunk decodes in order.
        const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.points, run.last - c.first_point));
        for (std::uint32_t done = 0; done < end;) {
            const std::uint32_t n = std::min(per_block, end - done);
            decoder->decode(records.data(), n);
            if (decoder->damaged())
                refuse(path_, "compressed chunk " + std::to_string(run.chunk + 1) + " of " + std::to_string(chunks_.size()) +
                                  " (points " + std::to_string(c.first_point + 1) + " to " +
                                  std::to_string(c.first_point + c.points) + ") is damaged");
            for (std::uint32_t k = 0; k < n; ++k)
                visit(reinterpret_cast<const char*>(records.data()) + std::size_t{k} * h_.record_length);
            done += n;
        }
    }

private:
    const laz::layout& layout_;
    const std::vector<laz::chunk>& chunks_;
};
} // namespace las
