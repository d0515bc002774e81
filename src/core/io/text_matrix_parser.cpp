#include "core/io/text_matrix_parser.h"

#include <cctype>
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

bool read_value(std::string_view token, double& value)
{
    if (token.empty())
        return false;
    const char* end = token.data() + token.size();
    const auto parsed = std::from_chars(token.data(), end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end)
        return true;
    // The rest (a leading '+', hexadecimal, values out of range) as strtod reads them, but
    // only when the whole token is the number.
    const std::string copy(token);
    char* stop = nullptr;
    value = std::strtod(copy.c_str(), &stop);
    return stop == copy.c_str() + copy.size();
}

namespace
{
// The fields of a line: split at `separator`, or at runs of blanks when it is ' '.
std::vector<std::string_view> fields_of(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    if (separator == ' ') {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && blank(line[i]))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && !blank(line[i]))
                ++i;
            if (i > start)
                fields.push_back(line.substr(start, i - start));
        }
        return fields;
    }
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = std::min(line.find(separator, i), line.size());
        std::string_view field = line.substr(i, j - i);
        while (!field.empty() && blank(field.front()))
            field.remove_prefix(1);
        while (!field.empty() && blank(field.back()))
            field.remove_suffix(1);
        fields.push_back(field);
        if (j == line.size())
            break;
        i = j + 1;
    }
    return fields;
}
} // namespace

bool is_header_line(std::string_view line, char separator)
{
    const std::vector<std::string_view> fields = fields_of(line, separator);
    if (fields.empty())
        return false;
    for (const std::string_view field : fields) {
        double value;
        if (field.empty() || read_value(field, value))
            return false;
        // Names begin with a letter: "x", "Easting"; "nan" and "inf" read as numbers above.
        const unsigned char first = static_cast<unsigned char>(field.front());
        if (!std::isalpha(first) && first != '_')
            return false;
    }
    return true;
}

arma::mat parse_separated_text(std::istream& in, char separator, unsigned long first_line)
{
    line_reader lines(in);
    std::vector<double> values;
    arma::uword cols = 0, rows = 0;
    std::string_view line;
    const std::string name = separator == ';' ? "semicolon" : "comma";
    while (lines.next(line)) {
        const unsigned long number = lines.number() + first_line - 1;
        if (line.back() == '\r')
            line.remove_suffix(1);
        if (lines.number() == 1 && is_header_line(line, separator))
            continue;
        const std::vector<std::string_view> fields = fields_of(line, separator);
        if (rows == 0)
            cols = fields.size();
        else if (fields.size() != cols)
            throw text_format_error("line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                                    " " + name + "-separated values; the first line has " + std::to_string(cols));
        for (const std::string_view field : fields) {
            double value;
            if (!read_value(field, value))
                throw text_format_error("line " + std::to_string(number) + ": " +
                                        (field.empty() ? std::string("a value is missing")
                                                       : "\"" + std::string(field) + "\" is not a number"));
            values.push_back(value);
        }
        ++rows;
    }
    arma::mat m(rows, cols);
    for (arma::uword r = 0; r < rows; ++r)
        for (arma::uword c = 0; c < cols; ++c)
            m(r, c) = values[r * cols + c];
    return m;
}
