/*
 * Turns a text stream into a matrix, either from blank-separated values or from values split by
 * one given character. Both parsers take lines from a buffered reader, convert each token and
 * collect the numbers row by row in a flat vector. The matrix is built only at the end, when its
 * size is known. The blank-separated form rejects bad tokens and uneven rows, while the other form
 * fills gaps with zeros.
 */
#include "text_matrix_parser.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
// Hands out the lines of a stream without their line feeds, reading it in large blocks.
// It stops at the first empty line, where the library's loader stops too.
class line_reader
{
public:
    explicit line_reader(std::istream& in) : in_(in) {}

    // Returns false on an empty line as well as at the end of the stream. The view points into the
    // buffer, so it is valid only until the next call, which may move or reallocate that memory.
    bool next(std::string_view& line)
    {
        for (;;) {
            const auto newline = buffer_.find('\n', start_);
            if (newline != std::string::npos) {
                line = std::string_view(buffer_).substr(start_, newline - start_);
                start_ = newline + 1;
                ++number_;
                return !line.empty();
            }
            // With no more input, what remains is a last line without a line feed. If the text
            // ended with a line feed, the remainder is empty and reading ends here.
            if (!refill()) {
                line = std::string_view(buffer_).substr(start_);
                start_ = buffer_.size();
                ++number_;
                return !line.empty();
            }
        }
    }

    unsigned long number() const { return number_; }

private:
    bool refill()
    {
        if (!in_)
            return false;
        // Lines already handed out are dropped and the unfinished one moves to the front, so the
        // buffer holds little more than one block unless a line is longer.
        buffer_.erase(0, start_);
        start_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + block);
        in_.read(buffer_.data() + kept, static_cast<std::streamsize>(block));
        // A short read leaves fewer bytes than were asked for; trimming to gcount keeps the unused
        // zero bytes out of the text.
        buffer_.resize(kept + static_cast<std::size_t>(in_.gcount()));
        return buffer_.size() > kept;
    }

    static constexpr std::size_t block = 1 << 20;
    std::istream& in_;
    std::string buffer_;
    std::size_t start_ = 0;
    unsigned long number_ = 0;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One value as the library reads it: strtod's longest numeric prefix, failing only when
// there is none. from_chars takes the common case; the rest (a leading '+', hexadecimal,
// trailing text, values out of range) goes through strtod itself.
bool convert(std::string_view token, double& value)
{
    // Reached for empty fields of separated text: "1,,3" gives 1, 0, 3. Blank-separated tokens
    // have at least one character.
    if (token.empty()) {
        value = 0.0;
        return true;
    }
    const char* end = token.data() + token.size();
    const auto parsed = std::from_chars(token.data(), end, value);
    // The whole token must be consumed. For "12abc" from_chars stops early, and strtod then yields
    // 12 and succeeds.
    if (parsed.ec == std::errc() && parsed.ptr == end)
        return true;
    // strtod needs a terminating zero, which a view into the line does not have.
    const std::string copy(token);
    char* stop = nullptr;
    value = std::strtod(copy.c_str(), &stop);
    return stop != copy.c_str();
}

std::string line_text(unsigned long line) { return "line " + std::to_string(line); }

// Values were collected row by row; the matrix is column-major.
arma::mat from_rows(const std::vector<double>& values, arma::uword rows, arma::uword cols)
{
    arma::mat m(rows, cols);
    for (arma::uword r = 0; r < rows; ++r)
        for (arma::uword c = 0; c < cols; ++c)
            m(r, c) = values[r * cols + c];
    return m;
}
} // namespace

arma::mat parse_whitespace_text(std::istream& in)
{
    line_reader lines(in);
    std::vector<double> values;
    arma::uword rows = 0, cols = 0;
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t first_value = values.size();
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && is_blank(line[i]))
                ++i;
            if (i == line.size())
                break;
            std::size_t j = i;
            while (j < line.size() && !is_blank(line[j]))
                ++j;
            double value;
            if (!convert(line.substr(i, j - i), value))
                throw text_format_error(line_text(lines.number()) + ": \"" +
                                        std::string(line.substr(i, j - i)) + "\" is not a number");
            values.push_back(value);
            i = j;
        }
        // A line holding only blanks is not empty, so it counts as a row of 0 values and fails if
        // the first line had some.
        const arma::uword count = values.size() - first_value;
        if (rows == 0)
            cols = count;
        else if (count != cols)
            throw text_format_error(line_text(lines.number()) + " has " + std::to_string(count) +
                                    " values; the first line has " + std::to_string(cols));
        ++rows;
    }
    if (rows == 0)
        return arma::mat();
    return from_rows(values, rows, cols);
}

arma::mat parse_separated_text(std::istream& in, char separator)
{
    line_reader lines(in);
    std::vector<double> values;
    std::vector<std::size_t> row_start;
    arma::uword cols = 0;
    std::string_view line;
    while (lines.next(line)) {
        row_start.push_back(values.size());
        std::size_t i = 0;
        for (;;) {
            // A separator at the end of a line opens one more, empty field: "1,2," gives three
            // values.
            const std::size_t j = std::min(line.find(separator, i), line.size());
            double value;
            convert(line.substr(i, j - i), value); // the library reads what is no number as 0
            values.push_back(value);
            if (j == line.size())
                break;
            i = j + 1;
        }
        cols = std::max<arma::uword>(cols, values.size() - row_start.back());
    }
    // This closing entry marks the end of the last row, so each row r spans row_start[r] to
    // row_start[r + 1].
    row_start.push_back(values.size());

    arma::mat m(row_start.size() - 1, cols, arma::fill::zeros);
    for (arma::uword r = 0; r + 1 < row_start.size(); ++r)
        for (std::size_t k = row_start[r]; k < row_start[r + 1]; ++k)
            m(r, k - row_start[r]) = values[k];
    return m;
}
