/*
 * Loads a whitespace-separated file into a matrix, using up to four threads for large files. A
 * first pass over the bytes finds where the data ends, counts rows and columns, and cuts the file
 * into chunks at line starts. Each worker then parses one chunk straight into its own rows of the
 * shared matrix. The calling thread meanwhile reports progress, and a shared flag stops the
 * workers on cancellation or on the first failure. Errors are raised only after all workers have
 * been joined.
 */
#include "whitespace_loader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_matrix_parser.h"

namespace
{
constexpr std::size_t block_size = 4 << 20;

// Owns the descriptor and closes it on destruction; copying is disabled because two owners would
// close it twice. The size is the one found at opening.
class open_file
{
public:
    explicit open_file(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category());
        struct stat info{};
        ::fstat(fd_, &info);
        size_ = static_cast<std::size_t>(info.st_size);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~open_file() { ::close(fd_); }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;

    std::size_t size() const { return size_; }

    // Reads up to `count` bytes at `offset`; returns how many were read.
    std::size_t read(char* into, std::size_t count, std::size_t offset) const
    {
        std::size_t done = 0;
        while (done < count) {
            // pread takes its own offset and leaves the file position alone, so several workers
            // can read through one descriptor at once. It may return fewer bytes than asked for,
            // hence the loop.
            const ssize_t n = ::pread(fd_, into + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category());
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_;
    std::size_t size_ = 0;
};

// The line feed is left out on purpose: callers pass single lines that were already cut at it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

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
    arma::uword first_row;
};

// The layout of the data: where it ends (the first empty line, or the end of the file),
// how many rows and columns it has, and where to cut it into `parts` chunks of whole lines.
struct layout
{
    std::size_t data_end = 0;
    arma::uword rows = 0;
    arma::uword cols = 0;
    std::vector<chunk> chunks;
};

// Parses no numbers; it only looks for line feeds, which lets the matrix be allocated once and
// each chunk know its first row before any worker starts.
layout survey(const open_file& file, unsigned parts)
{
    layout l;
    std::vector<char> buffer(block_size);
    std::vector<std::size_t> cut_at;
    // The targets are even byte positions: 12,000,000 bytes in 4 parts give 3,000,000, 6,000,000
    // and 9,000,000. The real cuts fall on the first line start at or after each target.
    for (unsigned k = 1; k < parts; ++k)
        cut_at.push_back(file.size() / parts * k);
    std::vector<chunk> cuts{{0, 0, 0}};

    std::string first_line;
    bool first_line_done = false;
    bool at_line_start = true;
    std::size_t offset = 0;
    while (offset < file.size()) {
        const std::size_t got = file.read(buffer.data(), block_size, offset);
        if (got == 0)
            break;
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            if (at_line_start) {
                if (*p == '\n') { // an empty line: the data ends here
                    l.data_end = offset + static_cast<std::size_t>(p - buffer.data());
                    goto done;
                }
                const std::size_t here = offset + static_cast<std::size_t>(p - buffer.data());
                // Index cuts.size() - 1 is the next target not yet used, since the first cut at
                // byte 0 has none. l.rows is at this moment the number of complete lines before
                // this one, which is the row index the chunk starts with.
                if (cuts.size() <= cut_at.size() && here >= cut_at[cuts.size() - 1])
                    cuts.push_back({here, 0, l.rows});
                at_line_start = false;
            }
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            // The first line can span several blocks, so its pieces are gathered until its line
            // feed appears. Its values set the column count.
            if (!first_line_done)
                first_line.append(p, newline ? newline : end);
            if (!newline) {
                // The line continues in the next block; at_line_start stays false, so the bytes
                // there are not taken for a new line.
                p = end;
                break;
            }
            first_line_done = true;
            ++l.rows;
            at_line_start = true;
            p = newline + 1;
        }
        offset += got;
    }
    l.data_end = offset;
    if (!at_line_start)
        ++l.rows; // a last line without its line feed
done:
    l.cols = count_values(first_line.data(), first_line.data() + first_line.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        chunk c = cuts[k];
        c.end = k + 1 < cuts.size() ? cuts[k + 1].begin : l.data_end;
        // Stretches without bytes are dropped, so no worker is started for them.
        if (c.end > c.begin)
            l.chunks.push_back(c);
    }
    return l;
}

// What went wrong first in a chunk: the row (from 0) and the message.
struct failure
{
    arma::uword row = arma::uword(-1);
    std::string message;
};

// Parses one chunk block by block. The matrix is shared without a lock, which works because each
// chunk covers different rows; only the progress counter and the cancel flag are atomic.
class chunk_parser
{
public:
    chunk_parser(const open_file& file, const chunk& part, arma::mat& m, std::atomic<std::size_t>& done,
                 const std::atomic<bool>& cancel)
        : file_(file), part_(part), m_(m), done_(done), cancel_(cancel)
    {
    }

    // Returns an empty failure both on success and when cancelled, so the caller must look at the
    // cancel flag to tell them apart.
    failure run()
    {
        std::vector<char> buffer(block_size);
        std::size_t kept = 0; // bytes of an unfinished line carried to the next block
        std::size_t offset = part_.begin;
        row_ = part_.first_row;
        while (offset < part_.end && !cancel_) {
            if (kept == buffer.size())
                buffer.resize(buffer.size() * 2); // a line longer than a block
            const std::size_t want = std::min(buffer.size() - kept, part_.end - offset);
            const std::size_t got = file_.read(buffer.data() + kept, want, offset);
            if (got == 0)
                break;
            offset += got;
            done_ += got;
            const char* p = buffer.data();
            const char* end = p + kept + got;
            const bool last = offset >= part_.end;
            for (;;) {
                const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                // Without a line feed the rest waits for the next block, except at the end of the
                // chunk, where it is the file's last line.
                if (!newline && !(last && p < end))
                    break;
                const char* line_end = newline ? newline : end;
                if (!parse_line(p, line_end))
                    return error_;
                p = newline ? newline + 1 : end;
            }
            // The unfinished line moves to the front so that the next read continues it. memmove
            // is needed because source and target can overlap.
            kept = static_cast<std::size_t>(end - p);
            std::memmove(buffer.data(), p, kept);
        }
        return {};
    }

private:
    bool parse_line(const char* p, const char* end)
    {
        const arma::uword rows = m_.n_rows, cols = m_.n_cols;
        double* mem = m_.memptr();
        arma::uword col = 0;
        while (p < end) {
            while (p < end && is_blank(*p))
                ++p;
            if (p == end)
                break;
            const char* token = p;
            while (p < end && !is_blank(*p))
                ++p;
            // Surplus values are counted but not stored, which keeps writes inside the matrix and
            // lets the message below give the full count.
            if (col < cols) {
                double value;
                if (!read_value(std::string_view(token, static_cast<std::size_t>(p - token)), value))
                    return fail("line " + std::to_string(row_ + 1) + ": \"" + std::string(token, p) +
                                "\" is not a number");
                // The matrix is stored column by column: with 100 rows, column 2 of row 5 is
                // element 205.
                mem[col * rows + row_] = value;
            }
            ++col;
        }
        if (col != cols)
            return fail("line " + std::to_string(row_ + 1) + " has " + std::to_string(col) +
                        " values; the first line has " + std::to_string(cols));
        ++row_;
        return true;
    }

    bool fail(const std::string& message)
    {
        error_ = {row_, message};
        return false;
    }

    const open_file& file_;
    chunk part_;
    arma::mat& m_;
    std::atomic<std::size_t>& done_;
    const std::atomic<bool>& cancel_;
    arma::uword row_ = 0;
    failure error_;
};
} // namespace

arma::mat load_whitespace_file(const std::string& path, const load_progress& progress)
{
    const open_file file(path);
    // Small files are not worth a second thread.
    const unsigned parts = file.size() < (8u << 20) ? 1u : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const layout l = survey(file, parts);
    if (l.rows == 0)
        return arma::mat();

    // The elements start without defined values, so the matrix is returned only after the failure
    // and cancel checks below.
    arma::mat m(l.rows, l.cols, arma::fill::none);
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancel{false};
    std::vector<failure> failures(l.chunks.size());
    std::atomic<std::size_t> finished{0};
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < l.chunks.size(); ++k)
        workers.emplace_back([&, k] {
            // An exception leaving a thread would end the program, so it is turned into a failure.
            // Row 0 puts it ahead of parse errors in later rows.
            try {
                failures[k] = chunk_parser(file, l.chunks[k], m, done, cancel).run();
            } catch (const std::exception& e) {
                failures[k] = {0, e.what()};
            }
            if (!failures[k].message.empty())
                cancel = true; // the others can stop: the load has failed
            ++finished;
        });

    // The calling thread reports progress while the workers parse.
    while (progress && finished < workers.size()) {
        if (!progress(double(done.load()) / double(l.data_end)))
            cancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (std::thread& w : workers)
        w.join();

    // Chunks finish in any order, so the recorded failure with the lowest row is picked.
    const failure* first = nullptr;
    for (const failure& f : failures)
        if (!f.message.empty() && (!first || f.row < first->row))
            first = &f;
    // Tested before cancel, because a failing worker sets that flag too and its message would
    // otherwise be lost.
    if (first)
        throw text_format_error(first->message);
    if (cancel)
        throw load_cancelled();
    if (progress)
        progress(1.0);
    return m;
}
