// Chunks of point formats 0 to 5: the items of each record decoded in turn from one stream.

#include <array>
#include <cstring>
#include <memory>

#include "core/io/laz_chunk.h"
#include "core/io/laz_contexts.h"
#include "core/io/laz_entropy.h"
#include "core/io/laz_pointwise.h"

namespace laz
{
namespace
{

// A byte difference that wraps around 0 and 255.
constexpr unsigned char wrap_byte(int n) { return static_cast<unsigned char>(n < 0 ? n + 256 : n > 255 ? n - 256 : n); }
constexpr int clamp_byte(int n) { return n <= 0 ? 0 : n >= 255 ? 255 : n; }

std::int32_t wrap32(std::int64_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n)); }

// The core point: x and y as the median of the last five differences in the same return
// context, z as the last height at the same return level, the other fields only when the
// point's "changed" symbol says so.
class point10_v2 final : public item_decoder
{
public:
    void start(const unsigned char* raw) override
    {
        std::memcpy(last_, raw, 20);
        last_[12] = last_[13] = 0; // the intensity is predicted from zero
    }

    void read(decoder& d, unsigned char* out) override
    {
        const unsigned changed = d.symbol(changed_);
        if (changed & 32)
            last_[14] = static_cast<unsigned char>(d.symbol(bit_byte_[last_[14]].get()));
        const unsigned r = last_[14] & 7, n = (last_[14] >> 3) & 7;
        const unsigned m = return_context_3bit[n][r];
        const unsigned l = return_level(n, r, 7);
        if (changed & 16)
            last_intensity_[m] = static_cast<std::uint16_t>(intensity_.decode(d, last_intensity_[m], m < 3 ? m : 3));
        put<std::uint16_t>(last_ + 12, last_intensity_[m]);
        if (changed & 8)
            last_[15] = static_cast<unsigned char>(d.symbol(classification_[last_[15]].get()));
        if (changed & 4)
            last_[16] = wrap_byte(static_cast<int>(d.symbol(scan_angle_[(last_[14] >> 6) & 1])) + last_[16]);
        if (changed & 2)
            last_[17] = static_cast<unsigned char>(d.symbol(user_data_[last_[17]].get()));
        if (changed & 1)
            put<std::uint16_t>(last_ + 18, static_cast<std::uint16_t>(source_.decode(d, get<std::uint16_t>(last_ + 18))));

        const std::int32_t dx = dx_.decode(d, x_median_[m].get(), n == 1);
        put(last_, wrap32(std::int64_t{get<std::int32_t>(last_)} + dx));
        x_median_[m].add(dx);
        unsigned k = dx_.k();
        const std::int32_t dy = dy_.decode(d, y_median_[m].get(), (n == 1) + (k < 20 ? k & ~1u : 20));
        put(last_ + 4, wrap32(std::int64_t{get<std::int32_t>(last_ + 4)} + dy));
        y_median_[m].add(dy);
        k = (dx_.k() + dy_.k()) / 2;
        last_height_[l] = z_.decode(d, last_height_[l], (n == 1) + (k < 18 ? k & ~1u : 18));
        put(last_ + 8, last_height_[l]);
        std::memcpy(out, last_, 20);
    }

private:
    unsigned char last_[20] = {};
    std::uint16_t last_intensity_[16] = {};
    median_of_five x_median_[16], y_median_[16];
    std::int32_t last_height_[8] = {};
    symbol_model changed_{64};
    integer_decoder intensity_{16, 4};
    symbol_model scan_angle_[2]{symbol_model(256), symbol_model(256)};
    integer_decoder source_{16, 1};
    std::array<lazy_model, 256> bit_byte_, classification_, user_data_;
    integer_decoder dx_{32, 2}, dy_{32, 22}, z_{32, 20};
};

// GPS time as a double's 64 bits: up to four interleaved sequences, each predicted as its
// last time plus a multiple (or fraction) of its last difference, or given in full.
class gps_time_v2 final : public item_decoder
{
public:
    void start(const unsigned char* raw) override { last_time_[0] = get<std::int64_t>(raw); }

    void read(decoder& d, unsigned char* out) override
    {
        for (;;) {
            if (last_diff_[last_] == 0) {
                const unsigned multi = d.symbol(zero_diff_);
                if (multi == 1) {
                    last_diff_[last_] = time_.decode(d, 0, 0);
                    advance(last_diff_[last_]);
                    extremes_[last_] = 0;
                } else if (multi == 2) {
                    full_time(d);
                } else if (multi > 2) {
                    last_ = (last_ + multi - 2) & 3;
                    continue; // the point continues another sequence
                }
            } else {
                const int multi = static_cast<int>(d.symbol(multi_));
                if (multi == 1) {
                    advance(time_.decode(d, last_diff_[last_], 1));
                    extremes_[last_] = 0;
                } else if (multi < unchanged) {
                    advance(multiple_of_last(d, multi));
                } else if (multi == full) {
                    full_time(d);
                } else if (multi > full) {
                    last_ = (last_ + static_cast<unsigned>(multi - full)) & 3;
                    continue;
                }
            }
            break;
        }
        put(out, last_time_[last_]);
    }

private:
    static constexpr int most = 500, least = -10, unchanged = most - least + 1, full = most - least + 2;

    // The time's bits move on by the difference, wrapping as the format's integers do: a
    // file's times may be any bits at all.
    void advance(std::int32_t diff)
    {
        last_time_[last_] = static_cast<std::int64_t>(static_cast<std::uint64_t>(last_time_[last_]) +
                                                      static_cast<std::uint64_t>(std::int64_t{diff}));
    }

    std::int32_t multiple_of_last(decoder& d, int multi)
    {
        const std::int32_t last = last_diff_[last_];
        std::int32_t diff;
        bool extreme = false;
        if (multi == 0) {
            diff = time_.decode(d, 0, 7);
            extreme = true;
        } else if (multi < most) {
            diff = time_.decode(d, wrap32(std::int64_t{multi} * last), multi < 10 ? 2 : 3);
        } else if (multi == most) {
            diff = time_.decode(d, wrap32(std::int64_t{most} * last), 4);
            extreme = true;
        } else {
            const int back = most - multi;
            if (back > least) {
                diff = time_.decode(d, wrap32(std::int64_t{back} * last), 5);
            } else {
                diff = time_.decode(d, wrap32(std::int64_t{least} * last), 6);
                extreme = true;
            }
        }
        // A sequence whose differences keep being extreme takes the new difference as its own.
        if (extreme && ++extremes_[last_] > 3) {
            last_diff_[last_] = diff;
            extremes_[last_] = 0;
        }
        return diff;
    }

    void full_time(decoder& d)
    {
        next_ = (next_ + 1) & 3;
        const auto high = static_cast<std::uint32_t>(
            time_.decode(d, static_cast<std::int32_t>(static_cast<std::uint64_t>(last_time_[last_]) >> 32), 8));
        last_time_[next_] = static_cast<std::int64_t>((std::uint64_t{high} << 32) | d.raw_int());
        last_ = next_;
        last_diff_[last_] = 0;
        extremes_[last_] = 0;
    }

    std::int64_t last_time_[4] = {};
    std::int32_t last_diff_[4] = {};
    int extremes_[4] = {};
    unsigned last_ = 0, next_ = 0;
    symbol_model multi_{516}, zero_diff_{6};
    integer_decoder time_{32, 9};
};

// Colour: each byte of red as a difference from the last; green and blue predicted from the
// change in red (and green) when the point is not grey.
class rgb_v2 final : public item_decoder
{
public:
    void start(const unsigned char* raw) override { std::memcpy(last_, raw, 6); }

    void read(decoder& d, unsigned char* out) override
    {
        const unsigned used = d.symbol(used_);
        std::uint16_t c[3];
        c[0] = used & 1 ? wrap_byte(static_cast<int>(d.symbol(diff_[0])) + (last_[0] & 255)) : last_[0] & 255;
        c[0] |= used & 2 ? wrap_byte(static_cast<int>(d.symbol(diff_[1])) + (last_[0] >> 8)) << 8 : last_[0] & 0xFF00;
        if (used & 64) {
            int diff = (c[0] & 255) - (last_[0] & 255);
            c[1] = used & 4 ? wrap_byte(static_cast<int>(d.symbol(diff_[2])) + clamp_byte(diff + (last_[1] & 255)))
                            : last_[1] & 255;
            if (used & 16) {
                diff = (diff + ((c[1] & 255) - (last_[1] & 255))) / 2;
                c[2] = wrap_byte(static_cast<int>(d.symbol(diff_[4])) + clamp_byte(diff + (last_[2] & 255)));
            } else {
                c[2] = last_[2] & 255;
            }
            diff = (c[0] >> 8) - (last_[0] >> 8);
            c[1] |= used & 8 ? wrap_byte(static_cast<int>(d.symbol(diff_[3])) + clamp_byte(diff + (last_[1] >> 8))) << 8
                             : last_[1] & 0xFF00;
            if (used & 32) {
                diff = (diff + ((c[1] >> 8) - (last_[1] >> 8))) / 2;
                c[2] |= wrap_byte(static_cast<int>(d.symbol(diff_[5])) + clamp_byte(diff + (last_[2] >> 8))) << 8;
            } else {
                c[2] |= last_[2] & 0xFF00;
            }
        } else {
            c[1] = c[2] = c[0];
        }
        std::memcpy(last_, c, 6);
        std::memcpy(out, c, 6);
    }

private:
    std::uint16_t last_[3] = {};
    symbol_model used_{128};
    symbol_model diff_[6]{symbol_model(256), symbol_model(256), symbol_model(256),
                          symbol_model(256), symbol_model(256), symbol_model(256)};
};

// Extra bytes: each byte a difference from the same byte of the last point.
class bytes_v2 final : public item_decoder
{
public:
    explicit bytes_v2(std::size_t count) : last_(count)
    {
        for (std::size_t i = 0; i < count; ++i)
            models_.emplace_back(256);
    }

    void start(const unsigned char* raw) override { std::memcpy(last_.data(), raw, last_.size()); }

    void read(decoder& d, unsigned char* out) override
    {
        for (std::size_t i = 0; i < last_.size(); ++i)
            last_[i] = wrap_byte(static_cast<int>(d.symbol(models_[i])) + last_[i]);
        std::memcpy(out, last_.data(), last_.size());
    }

private:
    std::vector<unsigned char> last_;
    std::vector<symbol_model> models_;
};
// A wave packet: its descriptor index, the offset of its samples (the last one, the one after
// the last packet, the last plus a 32-bit difference, or in full), its size, and its return
// point and direction each from the last point's.
class wave_packet_v1 final : public item_decoder
{
public:
    void start(const unsigned char* raw) override { std::memcpy(last_, raw, 29); }

    void read(decoder& d, unsigned char* out) override
    {
        unsigned char item[29];
        item[0] = static_cast<unsigned char>(d.symbol(index_));
        last_offset_code_ = d.symbol(offset_code_[last_offset_code_]);
        const auto last_offset = get<std::uint64_t>(last_ + 1);
        const auto last_size = get<std::uint32_t>(last_ + 9);
        std::uint64_t offset = last_offset;
        if (last_offset_code_ == 1) {
            offset = last_offset + last_size;
        } else if (last_offset_code_ == 2) {
            last_offset_diff_ = offset_diff_.decode(d, last_offset_diff_);
            offset = last_offset + static_cast<std::uint64_t>(static_cast<std::int64_t>(last_offset_diff_));
        } else if (last_offset_code_ == 3) {
            const std::uint64_t low = d.raw_int();
            offset = (std::uint64_t{d.raw_int()} << 32) | low;
        }
        put(item + 1, offset);
        put(item + 9, size_.decode(d, static_cast<std::int32_t>(last_size)));
        put(item + 13, return_point_.decode(d, get<std::int32_t>(last_ + 13)));
        for (unsigned k = 0; k < 3; ++k)
            put(item + 17 + 4 * k, xyz_.decode(d, get<std::int32_t>(last_ + 17 + 4 * k), k));
        std::memcpy(last_, item, 29);
        std::memcpy(out, item, 29);
    }

private:
    unsigned char last_[29] = {};
    unsigned last_offset_code_ = 0;
    std::int32_t last_offset_diff_ = 0;
    symbol_model index_{256};
    symbol_model offset_code_[4]{symbol_model(4), symbol_model(4), symbol_model(4), symbol_model(4)};
    integer_decoder offset_diff_{32, 1}, size_{32, 1}, return_point_{32, 1}, xyz_{32, 3};
};
} // namespace

bool pointwise_item_known(const item& i)
{
    switch (i.type) {
    case point10: return i.version == 2 && i.size == 20;
    case gps_time: return i.version == 2 && i.size == 8;
    case rgb: return i.version == 2 && i.size == 6;
    case wave_packet: return i.version == 1 && i.size == 29;
    case extra_bytes: return i.version == 2 && i.size > 0;
    default: return false;
    }
}

std::unique_ptr<item_decoder> make_pointwise_decoder(const item& i)
{
    switch (i.type) {
    case point10: return std::make_unique<point10_v2>();
    case gps_time: return std::make_unique<gps_time_v2>();
    case rgb: return std::make_unique<rgb_v2>();
    case wave_packet: return std::make_unique<wave_packet_v1>();
    default: return std::make_unique<bytes_v2>(i.size);
    }
}

namespace
{
class pointwise_chunk final : public chunk_decoder
{
public:
    pointwise_chunk(const layout& l, const unsigned char* bytes, std::size_t size, std::uint32_t count)
        : l_(l), bytes_(bytes), size_(size), left_(count), damaged_(count > 0 && size < l.record_length)
    {
    }

    void decode(unsigned char* records, std::uint32_t n) override
    {
        for (std::uint32_t p = 0; p < n && left_ > 0 && !damaged_; ++p, --left_) {
            unsigned char* out = records + std::size_t{p} * l_.record_length;
            if (items_.empty())
                first(out);
            else
                for (std::size_t k = 0; k < items_.size(); ++k) {
                    items_[k]->read(d_, out);
                    out += l_.items[k].size;
                }
        }
    }

    // A whole chunk's stream ends with its last bytes read: bytes left over mean garbage
    // was decoded (a few are allowed for writers that pad).
    bool damaged() const override
    {
        return damaged_ || d_.overrun() || (left_ == 0 && !items_.empty() && d_.unread() > allowed_unread);
    }

private:
    // The first point is stored as it is; the stream of the others follows it.
    void first(unsigned char* out)
    {
        std::memcpy(out, bytes_, l_.record_length);
        for (const item& i : l_.items) {
            items_.push_back(make_pointwise_decoder(i));
            items_.back()->start(out);
            out += i.size;
        }
        if (left_ > 1)
            d_.start(bytes_ + l_.record_length, bytes_ + size_);
    }

    const layout& l_;
    const unsigned char* bytes_;
    std::size_t size_;
    std::uint32_t left_;
    bool damaged_;
    decoder d_;
    std::vector<std::unique_ptr<item_decoder>> items_;
};
} // namespace

std::unique_ptr<chunk_decoder> open_pointwise_chunk(const layout& l, const unsigned char* bytes, std::size_t size,
                                                    std::uint32_t count)
{
    return std::make_unique<pointwise_chunk>(l, bytes, size, count);
}
} // namespace laz
