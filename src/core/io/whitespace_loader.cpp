#include "core/io/whitespace_loader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/between_passes.h"
#include "core/huge_pages.h"
#include "core/io/open_file.h"
#include "core/io/text_matrix_parser.h"
#include "core/memory_check.h"
#include "core/parallel.h"

namespace
{
constexpr std::size_t block_size = 1 << 20; // a buffer per core: small beside the matrix

// Bytes of the file read into a buffer that is reused from one block to the next: no
// mapping, so a file that shrinks while it is read gives an error, not a crash.
class block_buffer
{
public:
    const char* read(const open_file& file, std::size_t offset, std::size_t count)
    {
        if (bytes_.size() < count)
            bytes_.resize(count);
        if (file.read(bytes_.data(), count, offset) != count)
            throw text_format_error("the file became shorter while it was being read (did another "
                                    "program change it?)");
        return bytes_.data();
    }

private:
    std::vector<char> bytes_;
};

// Blanks between values: space, tab, carriage return, vertical tab, form feed.
inline bool is_blank(char c)
{
    return c == ' ' || (static_cast<unsigned>(c - '\t') < 5 && c != '\n');
}

// The common case, read directly: an optional minus, at most 15 digits, an optional point.
// The digits form an integer below 2^53 and 10^k is exact, so one division gives the
// correctly rounded double, the very value from_chars and strtod give. Returns where the
// number ends, or nullptr when the text is not such a number (exponents, a plus sign,
// more digits), which is then left to them. The text must go on to a line feed: the
// loops stop at the first byte that is not a digit, and need no check for the end.
[[gnu::always_inline]] inline const char* read_plain_decimal(const char* p, double& value)
{
    static const double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    const auto is_digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    const auto read_digits = [&] {
        const char* const first = p;
        for (; is_digit(*p); ++p)
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        return static_cast<int>(p - first);
    };
    int count = read_digits();
    int decimals = 0;
    if (*p == '.') {
        ++p;
        decimals = read_digits();
        count += decimals;
    }
    if (count == 0 || count > 15)
        return nullptr;
    const double magnitude = static_cast<double>(digits) / powers[decimals];
    value = negative ? -magnitude : magnitude;
    return p;
}

std::size_t count_values(const char* begin, const char* end)
{
    std::size_t count = 0;
    while (begin < end) {
        while (begin < end && is_blank(*begin))
            ++begin;
        if (begin == end)
            break;
        ++count;
        while (begin < end && !is_blank(*begin))
            ++begin;
    }
    return count;
}

// A stretch of whole lines: bytes [begin, end) holding rows first_row, first_row + 1, ...
struct chunk
{
    std::size_t begin, end;
    arma::uword first_row, end_row; // the rows the first look counted in it
};

// The start of the line that holds byte `offset` or, when `offset` is inside a line, of
// the line after it.
std::size_t next_line_start(const open_file& file, std::size_t offset)
{
    if (offset == 0)
        return 0;
    char window[4096];
    for (std::size_t at = offset - 1; at < file.size(); at += sizeof window) {
        const std::size_t got = file.read(window, sizeof window, at);
        const void* newline = std::memchr(window, '\n', got);
        if (newline)
            return at + static_cast<std::size_t>(static_cast<const char*>(newline) - window) + 1;
        if (got < sizeof window)
            break;
    }
    return file.size();
}

// What a first look at a stretch of lines finds: its line feeds, and the first empty line
// (where the data ends), if any.
struct survey_result
{
    std::size_t newlines = 0; // before the empty line, if there is one
    std::size_t empty_line = std::string::npos;
};

// Counts the line feeds of [p, p + n) sixteen bytes at a time, stopping at the first empty
// line: a line feed that starts its line. `at_line_start` says whether p starts a line, and
// says on return whether the byte after the range does. Returns the empty line's position
// in the range, or n when there is none.
std::size_t count_lines(const char* p, std::size_t n, bool& at_line_start, std::size_t& newlines)
{
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i counts = zero; // per byte lane, at most 255 before they are added up
    unsigned carry = at_line_start ? 1u : 0u;
    unsigned lanes_used = 0;
    std::size_t i = 0;
    const auto add_up = [&] {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        newlines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        counts = zero;
        lanes_used = 0;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), feed);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(equal));
        if (mask & ((mask << 1) | carry))
            break; // an empty line in these sixteen bytes: found one by one below
        counts = _mm_sub_epi8(counts, equal);
        carry = (mask >> 15) & 1u;
        if (++lanes_used == 255)
            add_up();
    }
    add_up();
    bool line_start = carry != 0;
    for (; i < n; ++i) {
        if (p[i] == '\n') {
            if (line_start) {
                at_line_start = true;
                return i;
            }
            ++newlines;
            line_start = true;
        } else {
            line_start = false;
        }
    }
    at_line_start = line_start;
    return n;
}

survey_result survey(const open_file& file, std::size_t begin, std::size_t end)
{
    survey_result r;
    block_buffer buffer;
    bool at_line_start = true; // `begin` starts a line
    for (std::size_t offset = begin; offset < end;) {
        const std::size_t count = std::min(block_size, end - offset);
        const std::size_t empty = count_lines(buffer.read(file, offset, count), count, at_line_start, r.newlines);
        if (empty < count) {
            r.empty_line = offset + empty;
            return r;
        }
        offset += count;
    }
    return r;
}

std::string first_line(const open_file& file, std::size_t start)
{
    std::string line;
    char window[4096];
    for (std::size_t at = start; at < file.size(); at += sizeof window) {
        const std::size_t got = file.read(window, sizeof window, at);
        const char* newline = static_cast<const char*>(std::memchr(window, '\n', got));
        const char* start = window;
        line.append(start, newline ? newline : start + got);
        if (newline || got < sizeof window)
            break;
    }
    return line;
}

// What went wrong first in a chunk: the row (from 0) and the message.
struct failure
{
    arma::uword row = arma::uword(-1);
    std::string message;
};

class chunk_parser
{
public:
    chunk_parser(const open_file& file, const chunk& part, arma::mat& m, std::atomic<std::size_t>& done,
                 const std::atomic<bool>& cancel, unsigned long first_line)
        : file_(file), part_(part), m_(m), done_(done), cancel_(cancel), first_line_(first_line)
    {
    }

    failure run()
    {
        // The chunk is read a window at a time into one buffer: never more than a window of
        // the file in memory.
        std::size_t offset = part_.begin;
        std::size_t window = block_size;
        row_ = part_.first_row;
        while (offset < part_.end && !cancel_) {
            const std::size_t count = std::min(window, part_.end - offset);
            const char* const start = buffer_.read(file_, offset, count);
            const char* p = start;
            const char* end = p + count;
            // Whole lines only: up to the window's last line feed, or all at the chunk's end.
            const char* whole = offset + count >= part_.end
                                    ? end
                                    : static_cast<const char*>(::memrchr(p, '\n', count));
            if (!whole) {
                window *= 2; // a line longer than the window
                continue;
            }
            if (whole != end)
                ++whole;
            // Every line but a last one without its line feed ends with one, which is what
            // the line parser stops at; that last line is parsed from a copy ending in one.
            const char* terminated = whole;
            if (whole == end && whole[-1] != '\n') {
                const void* last_feed = ::memrchr(p, '\n', count);
                terminated = last_feed ? static_cast<const char*>(last_feed) + 1 : p;
            }
            while (p < terminated) {
                p = parse_line(p);
                if (!p)
                    return error_;
            }
            if (terminated != whole) {
                const std::string last = std::string(terminated, whole) + '\n';
                if (!parse_line(last.data()))
                    return error_;
            }
            const std::size_t used = static_cast<std::size_t>(whole - start);
            offset += used;
            done_ += used;
        }
        if (!cancel_ && row_ != part_.end_row)
            return {part_.first_row, file_changed_while_read()};
        return {};
    }

private:
    // Parses the line at `p`, which ends with a line feed, into row `row_`; returns the
    // start of the next line, or nullptr when the line is malformed.
    const char* parse_line(const char* p)
    {
        if (row_ >= part_.end_row) // more lines than the first look counted: never past them
            return fail(file_changed_while_read());
        const arma::uword rows = m_.n_rows, cols = m_.n_cols;
        // Column by column: `rows` apart. A first line without values leaves no column to fill.
        double* into = cols > 0 ? m_.memptr() + row_ : nullptr;
        arma::uword col = 0;
        while (*p != '\n') {
            if (is_blank(*p)) {
                ++p;
                continue;
            }
            const char* token = p;
            double value;
            // Most values are plain decimals: read while scanning; the rest go the long way.
            const char* after = read_plain_decimal(p, value);
            if (after && (is_blank(*after) || *after == '\n')) {
                p = after;
            } else {
                while (!is_blank(*p) && *p != '\n')
                    ++p;
                if (!read_value(std::string_view(token, static_cast<std::size_t>(p - token)), value))
                    return fail("line " + std::to_string(row_ + first_line_) + ": \"" +
                                std::string(token, p) + "\" is not a number");
            }
            if (col < cols)
                into[col * rows] = value;
            ++col;
        }
        if (col != cols)
            return fail("line " + std::to_string(row_ + first_line_) + " has " + std::to_string(col) +
                        " values; the first line has " + std::to_string(cols));
        ++row_;
        return p + 1;
    }

    const char* fail(const std::string& message)
    {
        error_ = {row_, message};
        return nullptr;
    }

    const open_file& file_;
    chunk part_;
    arma::mat& m_;
    std::atomic<std::size_t>& done_;
    const std::atomic<bool>& cancel_;
    unsigned long first_line_;
    block_buffer buffer_;
    arma::uword row_ = 0;
    failure error_;
};

} // namespace

arma::mat load_whitespace_file(const std::string& path, const load_progress& progress, std::size_t start,
                               unsigned long first_line_number)
{
    const open_file file(path);
    if (start > file.size())
        start = file.size();
    // Cut the file into stretches of whole lines, one per core; small files are one stretch.
    const std::size_t parts =
        threads_for(file.size() >= (8u << 20));
    std::vector<std::size_t> cuts{start};
    for (std::size_t k = 1; k < parts; ++k)
        cuts.push_back(std::max(cuts.back(), next_line_start(file, start + (file.size() - start) / parts * k)));
    cuts.push_back(file.size());

    // First look, in parallel: line feeds per stretch and the first empty line.
    std::vector<survey_result> looks(parts);
    in_parallel(parts, [&](std::size_t k) { looks[k] = survey(file, cuts[k], cuts[k + 1]); });

    // The data ends at the first empty line; the rows are the lines before it.
    std::vector<chunk> chunks;
    std::size_t data_end = file.size();
    arma::uword rows = 0;
    for (std::size_t k = 0; k < parts; ++k) {
        const std::size_t end = std::min(cuts[k + 1], looks[k].empty_line);
        if (end > cuts[k])
            chunks.push_back({cuts[k], end, rows, 0});
        rows += looks[k].newlines;
        if (looks[k].empty_line != std::string::npos) {
            data_end = looks[k].empty_line;
            break;
        }
    }
    if (data_end == file.size() && file.size() > start) {
        char last = '\n';
        file.read(&last, 1, file.size() - 1);
        if (last != '\n')
            ++rows; // a last line without its line feed
    }
    for (std::size_t k = 0; k < chunks.size(); ++k)
        chunks[k].end_row = k + 1 < chunks.size() ? chunks[k + 1].first_row : rows;
    if (rows == 0)
        return arma::mat();
    between_passes(path);
    const std::string line = first_line(file, start);
    const arma::uword cols = count_values(line.data(), line.data() + line.size());

    if (progress && !progress(0.0))
        throw load_cancelled();
    require_memory_for(static_cast<double>(rows) * static_cast<double>(cols) * sizeof(double),
                       "Loading \"" + path + "\" (" + std::to_string(rows) + " lines of " + std::to_string(cols) + " values)",
                       "Split the file or thin its points.");
    arma::mat m(rows, cols, arma::fill::none);
    ask_for_huge_pages(m.memptr(), m.n_elem * sizeof(double));
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancel{false};
    std::vector<failure> failures(chunks.size());
    std::size_t finished = 0; // guarded by finished_lock
    std::mutex finished_lock;
    std::condition_variable all_finished;
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < chunks.size(); ++k)
        workers.emplace_back([&, k] {
            try {
                failures[k] = chunk_parser(file, chunks[k], m, done, cancel, first_line_number).run();
            } catch (const std::exception& e) {
                failures[k] = {0, e.what()};
            }
            if (!failures[k].message.empty())
                cancel = true; // the others can stop: the load has failed
            const std::lock_guard<std::mutex> lock(finished_lock);
            if (++finished == chunks.size())
                all_finished.notify_one();
        });

    // The calling thread reports progress every 30 ms while the workers parse, and goes on
    // as soon as they are done: a small file does not wait out a report's interval.
    if (progress) {
        std::unique_lock<std::mutex> lock(finished_lock);
        while (finished < workers.size()) {
            lock.unlock();
            if (!progress(double(done.load()) / double(std::max<std::size_t>(data_end - start, 1))))
                cancel = true;
            lock.lock();
            all_finished.wait_for(lock, std::chrono::milliseconds(30), [&] { return finished == workers.size(); });
        }
    }
    for (std::thread& w : workers)
        w.join();

    const failure* first = nullptr;
    for (const failure& f : failures)
        if (!f.message.empty() && (!first || f.row < first->row))
            first = &f;
    if (first)
        throw text_format_error(first->message);
    if (cancel)
        throw load_cancelled();
    if (progress)
        progress(1.0);
    return m;
}
