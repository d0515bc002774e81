#include "core/io/las_header.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/quendal_error.h"

static_assert(std::endian::native == std::endian::little, "LAS fields are read as little-endian");

namespace las
{
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw QuendalError("Cannot load \"" + path + "\": " + why + ".");
}

namespace
{
// The smallest record of each point format: its fields before any extra bytes.
constexpr std::array<std::uint16_t, 11> minimum_record_length{20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};

constexpr std::size_t smallest_header = 227; // LAS 1.0 to 1.2
} // namespace

header read_header(const std::string& path, const open_file& file)
{
    if (file.size() < smallest_header)
        refuse(path, "it is shorter than a LAS header (" + std::to_string(file.size()) + " bytes)");
    char h[375] = {};
    file.read(h, std::min<std::size_t>(sizeof h, file.size()), 0);
    if (std::memcmp(h, "LASF", 4) != 0)
        refuse(path, "it does not begin with the LAS signature \"LASF\"");
    const unsigned major = static_cast<unsigned char>(h[24]);
    header r;
    r.minor = static_cast<unsigned char>(h[25]);
    if (major != 1 || r.minor > 4)
        refuse(path, "LAS version " + std::to_string(major) + "." + std::to_string(r.minor) +
                         " is not supported; Quendal reads LAS 1.0 to 1.4");
    r.header_size = field<std::uint16_t>(h, 94);
    const std::size_t needed = r.minor >= 4 ? 375 : r.minor == 3 ? 235 : smallest_header;
    if (r.header_size < needed || r.header_size > file.size())
        refuse(path, "its header size " + std::to_string(r.header_size) + " does not fit LAS 1." +
                         std::to_string(r.minor) + " (at least " + std::to_string(needed) + " bytes)");
    r.point_offset = field<std::uint32_t>(h, 96);
    r.vlr_count = field<std::uint32_t>(h, 100);
    const unsigned raw_format = static_cast<unsigned char>(h[104]);
    r.compressed = raw_format & 0x80;
    r.format = r.compressed ? raw_format & 0x3F : raw_format;
    if (r.format > 10)
        refuse(path, "point format " + std::to_string(r.format) + " is not a LAS point format (0 to 10)");
    r.record_length = field<std::uint16_t>(h, 105);
    if (r.record_length < minimum_record_length[r.format])
        refuse(path, "its point records of " + std::to_string(r.record_length) + " bytes are shorter than point format " +
                         std::to_string(r.format) + " needs (" + std::to_string(minimum_record_length[r.format]) +
                         ")");
    r.count = field<std::uint32_t>(h, 107);
    if (r.minor >= 4) {
        const auto count64 = field<std::uint64_t>(h, 247);
        if (r.count != 0 && count64 != 0 && count64 != r.count)
            refuse(path, "its two point counts disagree (" + std::to_string(r.count) + " and " +
                             std::to_string(count64) + ")");
        r.count = std::max<std::uint64_t>(r.count, count64);
        r.evlr_start = field<std::uint64_t>(h, 235);
        r.evlr_count = field<std::uint32_t>(h, 243);
    }
    for (int k = 0; k < 3; ++k) {
        r.scale[k] = field<double>(h, 131 + 8 * k);
        r.offset[k] = field<double>(h, 155 + 8 * k);
        if (!std::isfinite(r.scale[k]) || r.scale[k] == 0 || !std::isfinite(r.offset[k]))
            refuse(path, "its scale and offset of " + std::string(1, "xyz"[k]) + " are not usable numbers");
    }
    if (r.point_offset < r.header_size)
        refuse(path, "its point data would begin inside the header");
    // Each variable-length record has a header of 54 bytes before the point data: a count
    // that cannot fit there is refused before any record is walked.
    if (static_cast<std::uint64_t>(r.vlr_count) * 54 > r.point_offset - r.header_size)
        refuse(path, "it declares " + std::to_string(r.vlr_count) + " variable-length records, more than fit in the " +
                         std::to_string(r.point_offset - r.header_size) + " bytes before its point data");
    const double end = static_cast<double>(r.point_offset) + static_cast<double>(r.count) * r.record_length;
    if (!r.compressed && end > static_cast<double>(file.size()))
        refuse(path, "the header declares " + std::to_string(r.count) + " points of " +
                         std::to_string(r.record_length) + " bytes from byte " + std::to_string(r.point_offset) +
                         ", but the file ends after " + std::to_string(file.size()) +
                         " bytes (is it truncated?)");
    // Compressed, a point still takes some bits: a hundred points a byte is beyond any real
    // file, a header that claims what its data cannot give.
    const double data_bytes = static_cast<double>(file.size()) - static_cast<double>(r.point_offset);
    if (r.compressed && static_cast<double>(r.count) > 100 * std::max(data_bytes, 0.0) + 100)
        refuse(path, "the header declares " + std::to_string(r.count) + " points, but its compressed point data of " +
                         std::to_string(static_cast<long long>(std::max(data_bytes, 0.0))) +
                         " bytes cannot hold so many (at most 100 a byte)");
    if (r.count > 2'000'000'000)
        refuse(path, "it declares " + std::to_string(r.count) + " points; Quendal reads at most 2 billion");
    return r;
}

namespace
{
// The coordinate system of a GeoTIFF key directory: its projected or geographic EPSG code.
std::string crs_of_geokeys(const std::vector<char>& data)
{
    const std::size_t words = data.size() / 2;
    if (words < 4)
        return {};
    const auto word = [&](std::size_t i) { return field<std::uint16_t>(data.data(), 2 * i); };
    const std::size_t keys = word(3);
    std::string geographic;
    for (std::size_t k = 0; k < keys && 4 + 4 * k + 3 < words; ++k) {
        const std::size_t at = 4 + 4 * k;
        const unsigned id = word(at), location = word(at + 1), value = word(at + 3);
        if (location != 0 || value == 0 || value == 32767)
            continue; // a value kept elsewhere, or a user-defined system
        if (id == 3072)
            return "EPSG:" + std::to_string(value);
        if (id == 2048)
            geographic = "EPSG:" + std::to_string(value);
    }
    return geographic;
}
} // namespace

// Walks the variable-length records (and the extended ones of LAS 1.4): the coordinate
// system, and how the points are compressed when the header says they are.
std::string read_records(const std::string& path, const open_file& file, const header& h,
                         laz::layout& compression)
{
    std::string wkt, geokeys;
    bool compression_found = false;
    const auto take = [&](const char* user, unsigned record, const std::vector<char>& data) {
        if (std::strncmp(user, "laszip encoded", 16) == 0 && record == 22204 && h.compressed) {
            const std::string why = laz::read_layout(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                                     compression);
            if (!why.empty())
                refuse(path, why);
            compression_found = true;
        }
        if (std::strncmp(user, "LASF_Projection", 16) != 0)
            return;
        if (record == 2112)
            wkt.assign(data.begin(), std::find(data.begin(), data.end(), '\0'));
        else if (record == 34735)
            geokeys = crs_of_geokeys(data);
    };
    std::size_t at = h.header_size;
    for (std::uint32_t k = 0; k < h.vlr_count; ++k) {
        char head[54];
        if (at + sizeof head > h.point_offset || file.read(head, sizeof head, at) != sizeof head)
            refuse(path, "variable-length record " + std::to_string(k + 1) + " runs into the point data");
        const std::size_t length = field<std::uint16_t>(head, 20);
        if (at + sizeof head + length > h.point_offset)
            refuse(path, "variable-length record " + std::to_string(k + 1) + " runs into the point data");
        std::vector<char> data(length);
        file.read(data.data(), length, at + sizeof head);
        char user[17] = {};
        std::memcpy(user, head + 2, 16);
        take(user, field<std::uint16_t>(head, 18), data);
        at += sizeof head + length;
    }
    at = h.evlr_start;
    for (std::uint32_t k = 0; k < h.evlr_count && at != 0; ++k) {
        char head[60];
        // Written so that an offset near the largest number cannot wrap around.
        if (at > file.size() || file.size() - at < sizeof head || file.read(head, sizeof head, at) != sizeof head)
            refuse(path, "extended variable-length record " + std::to_string(k + 1) + " lies past the end of the file");
        const std::uint64_t length = field<std::uint64_t>(head, 20);
        if (length > file.size() - at - sizeof head)
            refuse(path, "extended variable-length record " + std::to_string(k + 1) + " lies past the end of the file");
        char user[17] = {};
        std::memcpy(user, head + 2, 16);
        // Only the coordinate system is read; other extended records (waveforms) may be big.
        if (std::strncmp(user, "LASF_Projection", 16) == 0 && length < (16u << 20)) {
            std::vector<char> data(length);
            file.read(data.data(), length, at + sizeof head);
            take(user, field<std::uint16_t>(head, 18), data);
        }
        at += sizeof head + length;
    }
    if (h.compressed && !compression_found)
        refuse(path, "its header marks the points compressed but no \"laszip encoded\" record says how");
    return wkt.empty() ? geokeys : wkt;
}

} // namespace las
