#include "core/io/text_matrix_parser.h"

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
        buffer_.erase(0, start_);
        start_ = 0;
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + block);
        in_.read(buffer_.data() + kept, static_cast<std::streamsize>(block));
        buffer_.resize(kept + static_cast<std::size_t>(in_.gcount()));
        return buffer_.size() > kept;
    }

    static constexpr std::size_t block = 1 << 20;
    std::istream& in_;
    std::string buffer_;
    std::size_t start_ = 0;
    unsigned long number_ = 0;
};

} // namespace

// One value as the library reads it: strtod's longest numeric prefix, failing only when
// there is none. from_chars takes the common case; the rest (a leading '+', hexadecimal,
// trailing text, values out of range) goes through strtod itself.
bool read_value(std::string_view token, double& value)
{
    if (token.empty()) {
        value = 0.0;
        return true;
    }
    const char* end = token.data() + token.size();
    const auto parsed = std::from_chars(token.data(), end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end)
        return true;
    const std::string copy(token);
    char* stop = nullptr;
    value = std::strtod(copy.c_str(), &stop);
    return stop != copy.c_str();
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
            const std::size_t j = std::min(line.find(separator, i), line.size());
            double value;
            read_value(line.substr(i, j - i), value); // the library reads what is no number as 0
            values.push_back(value);
            if (j == line.size())
                break;
            i = j + 1;
        }
        cols = std::max<arma::uword>(cols, values.size() - row_start.back());
    }
    row_start.push_back(values.size());

    arma::mat m(row_start.size() - 1, cols, arma::fill::zeros);
    for (arma::uword r = 0; r + 1 < row_start.size(); ++r)
        for (std::size_t k = row_start[r]; k < row_start[r + 1]; ++k)
            m(r, k - row_start[r]) = values[k];
    return m;
}
