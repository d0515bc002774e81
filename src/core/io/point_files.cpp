#include "core/io/point_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/file_replacement.h"
#include "core/io/open_file.h"
#include "core/io/text_matrix_parser.h"
#include "core/io/whitespace_loader.h"

namespace
{
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void fail_load(const std::string& path, const std::string& why)
{
    throw QuendalError("Cannot load " + quoted(path) + ": " + why + ".");
}

// What a file's first bytes say it is.
enum class detected { arma_own, not_text, csv, ssv, whitespace, empty };

// Bytes that plain text of numbers never holds: control characters other than blanks and
// line ends, and everything outside ASCII (a binary file, a LAS file, a UTF-16 text).
bool is_text_byte(unsigned char c)
{
    return (c >= 32 && c < 127) || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

detected detect_form(std::string_view head)
{
    if (head.empty())
        return detected::empty;
    if (head.rfind("ARMA_MAT_TXT", 0) == 0 || head.rfind("ARMA_MAT_BIN", 0) == 0)
        return detected::arma_own;
    for (unsigned char c : head)
        if (!is_text_byte(c))
            return detected::not_text;
    // The first line says how its values are separated.
    const std::string_view first = head.substr(0, head.find('\n'));
    const bool semicolon = first.find(';') != std::string_view::npos;
    const bool comma = first.find(',') != std::string_view::npos;
    if (semicolon)
        return detected::ssv;
    if (comma)
        return detected::csv;
    return detected::whitespace;
}

// Armadillo's own formats go to the library, but only once the size the header declares
// fits the file: a 40-byte file that claims 20000 x 20000 values is refused at once.
arma::mat load_with_armadillo(const std::string& path, std::string_view head, std::uintmax_t file_size)
{
    // The library reads a header word, then the rows and the columns, each after blanks.
    std::size_t at = 0;
    const auto next_token = [&] {
        while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at])))
            ++at;
        const std::size_t start = at;
        while (at < head.size() && !std::isspace(static_cast<unsigned char>(head[at])))
            ++at;
        return head.substr(start, at - start);
    };
    const std::string_view header = next_token(), rows_text = next_token(), cols_text = next_token();
    const auto count = [](std::string_view text, unsigned long long& value) {
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
    };
    unsigned long long rows = 0, cols = 0;
    if (header.size() != 18 || at >= head.size() || !count(rows_text, rows) || !count(cols_text, cols))
        fail_load(path, "it begins like an Armadillo matrix file but its header is not one");
    const bool binary = header.rfind("ARMA_MAT_BIN", 0) == 0;
    // Text needs at least two bytes a value (a digit and a blank); binary at least one. The
    // library walks every declared row even when there are no columns: a row counts as a value.
    const long double needed = static_cast<long double>(rows) * std::max(cols, 1ULL) * (binary ? 1 : 2);
    const long double available = static_cast<long double>(file_size) - static_cast<long double>(at);
    if (needed > available)
        fail_load(path, "its header declares " + std::to_string(rows) + " x " + std::to_string(cols) +
                            " values, more than the file's " + std::to_string(file_size) + " bytes can hold");
    arma::mat m;
    if (!m.load(path, arma::auto_detect))
        fail_load(path, "it begins like an Armadillo matrix file but cannot be read as one "
                        "(damaged or cut short?)");
    return m;
}

// Where the numbers begin: after a UTF-8 byte-order mark and a first line of names.
struct text_start
{
    std::size_t offset = 0;
    unsigned long line = 1;
};

text_start start_of_numbers(std::string_view head, char separator)
{
    text_start start;
    if (head.rfind("\xEF\xBB\xBF", 0) == 0)
        start.offset = 3;
    const std::string_view rest = head.substr(start.offset);
    const auto end = rest.find('\n');
    if (end != std::string_view::npos) {
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (is_header_line(line, separator)) {
            start.offset += end + 1;
            start.line = 2;
        }
    }
    return start;
}
} // namespace

arma::mat load_matrix(const std::string& path, const load_progress& progress, unsigned long* first_line)
{
    unsigned long ignored = 1;
    unsigned long& row_zero_line = first_line ? *first_line : ignored;
    row_zero_line = 1;
    if (const std::string why = not_a_regular_file(path); !why.empty())
        fail_load(path, why);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail_load(path, std::strerror(errno));
    struct stat info{};
    ::stat(path.c_str(), &info);

    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    file.clear();

    std::string_view text = head;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.remove_prefix(3); // a byte-order mark is not part of the text
    try {
        const detected form = detect_form(text);
        switch (form) {
        case detected::empty:
            fail_load(path, "the file is empty");
        case detected::not_text:
            fail_load(path, "it is not a text file of numbers");
        case detected::arma_own:
            row_zero_line = 3;
            return load_with_armadillo(path, text, static_cast<std::uintmax_t>(info.st_size));
        case detected::csv:
        case detected::ssv: {
            const char separator = form == detected::csv ? ',' : ';';
            const text_start start = start_of_numbers(head, separator);
            row_zero_line = start.line;
            file.seekg(static_cast<std::streamoff>(start.offset));
            if (!file)
                fail_load(path, "it cannot be read from its start a second time (is it a pipe?)");
            return parse_separated_text(file, separator, start.line);
        }
        case detected::whitespace: {
            file.close();
            const text_start start = start_of_numbers(head, ' ');
            row_zero_line = start.line;
            return load_whitespace_file(path, progress, start.offset, start.line);
        }
        }
    } catch (const text_format_error& e) {
        fail_load(path, e.what());
    } catch (const std::system_error& e) {
        fail_load(path, e.code().message());
    } catch (const std::bad_alloc&) {
        fail_load(path, "there is not enough memory for its points");
    }
    fail_load(path, "the file is not in a form Quendal reads");
}

// ---------------------------------------------------------------------------------------------

namespace
{
void put_number(std::FILE* out, double value)
{
    const std::string text = number_text(value);
    std::fwrite(text.data(), 1, text.size(), out);
}

void write_rows(std::FILE* out, const arma::mat& m, char separator, arma::uword columns)
{
    for (arma::uword r = 0; r < m.n_rows; ++r) {
        for (arma::uword c = 0; c < columns; ++c) {
            if (c > 0)
                std::fputc(separator, out);
            put_number(out, m(r, c));
        }
        std::fputc('\n', out);
    }
}

// Armadillo's text format as Quendal has always written it: each value after one space,
// right-aligned in 22 characters, scientific with 14 decimals ("inf", "-inf", "nan" as words).
void write_arma_text(std::FILE* out, const arma::mat& m)
{
    std::fprintf(out, "ARMA_MAT_TXT_FN008\n%llu %llu\n", static_cast<unsigned long long>(m.n_rows),
                 static_cast<unsigned long long>(m.n_cols));
    for (arma::uword r = 0; r < m.n_rows; ++r) {
        for (arma::uword c = 0; c < m.n_cols; ++c) {
            const double v = m(r, c);
            if (std::isnan(v))
                std::fprintf(out, " %22s", "nan");
            else if (std::isinf(v))
                std::fprintf(out, " %22s", v > 0 ? "inf" : "-inf");
            else
                std::fprintf(out, " %22.14e", v == 0 ? 0.0 : v);
        }
        std::fputc('\n', out);
    }
}

void require_xyz(const arma::mat& site)
{
    if (site.n_cols < 3 && site.n_rows > 0)
        throw QuendalError("The site has " + std::to_string(site.n_cols) +
                           " columns; x, y and z are needed for this format.");
}
} // namespace

void save_site(const arma::mat& site, const std::string& path, site_format format)
{
    if (format != site_format::arma)
        require_xyz(site);
    file_replacement file(path);
    switch (format) {
    case site_format::arma:
        write_arma_text(file.stream(), site);
        break;
    case site_format::xyz:
        write_rows(file.stream(), site, ' ', 3);
        break;
    case site_format::csv:
        std::fputs("x,y,z\n", file.stream());
        write_rows(file.stream(), site, ',', 3);
        break;
    }
    file.commit();
}

void save_text_matrix(const arma::mat& matrix, const std::string& path)
{
    file_replacement file(path);
    write_rows(file.stream(), matrix, ' ', matrix.n_cols);
    file.commit();
}

std::string number_text(double value)
{
    char text[40];
    // Coordinates in plain decimals (5200000, not 5.2e+06), tiny and huge values with exponents.
    const double size = std::fabs(value);
    const bool plain = value == 0 || (size >= 1e-5 && size < 1e16);
    const auto end = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                           : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

void write_text_file(const std::string& text, const std::string& path)
{
    file_replacement file(path);
    std::fwrite(text.data(), 1, text.size(), file.stream());
    file.commit();
}

std::string lower_extension(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::optional<site_format> site_format_of(const std::string& path)
{
    const std::string ext = lower_extension(path);
    if (ext == "txt")
        return site_format::arma;
    if (ext == "xyz")
        return site_format::xyz;
    if (ext == "csv")
        return site_format::csv;
    return std::nullopt;
}
