#include "core/io/project_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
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

#include "core/io/text_matrix_parser.h"
#include "core/io/whitespace_loader.h"

namespace
{
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void fail_load(const std::string& path, const std::string& why)
{
    throw QuendalError("Cannot load " + quoted(path) + ": " + why + ".");
}

// Which of Armadillo's forms a file is in, decided as its auto-detecting loader decides:
// by the first 12 bytes, then by the characters in the first 4096 bytes.
enum class detected { arma_own, binary, csv, ssv, raw, empty };

detected detect_form(const std::string& head)
{
    if (head.empty())
        return detected::empty;
    if (head.rfind("ARMA_MAT_TXT", 0) == 0 || head.rfind("ARMA_MAT_BIN", 0) == 0 ||
        head.rfind("P5", 0) == 0)
        return detected::arma_own;
    bool bracket = false, comma = false, semicolon = false;
    for (unsigned char c : head) {
        if (c <= 8 || c >= 123)
            return detected::binary;
        bracket = bracket || c == '(' || c == ')';
        semicolon = semicolon || c == ';';
        comma = comma || c == ',';
    }
    if (semicolon && !bracket)
        return detected::ssv;
    if (comma && !bracket)
        return detected::csv;
    return detected::raw;
}

// Armadillo's own formats, and files with bytes that are not text (which the library
// reads as raw binary numbers), go through the library itself.
arma::mat load_with_armadillo(const std::string& path, detected form)
{
    arma::mat m;
    if (!m.load(path, arma::auto_detect))
        fail_load(path, form == detected::arma_own
                            ? "it begins like an Armadillo matrix file but cannot be read as one "
                              "(damaged or cut short?)"
                            : "it is not a text file of numbers");
    return m;
}
} // namespace

arma::mat load_matrix(const std::string& path, const load_progress& progress)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail_load(path, std::strerror(errno));
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        fail_load(path, "it is a folder, not a file");

    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    file.clear();
    file.seekg(0);
    if (!file)
        fail_load(path, "it cannot be read from its start a second time (is it a pipe?)");

    try {
        switch (detect_form(head)) {
        case detected::empty:
            fail_load(path, "the file is empty");
        case detected::arma_own:
        case detected::binary:
            return load_with_armadillo(path, detect_form(head));
        case detected::csv:
            return parse_separated_text(file, ',');
        case detected::ssv:
            return parse_separated_text(file, ';');
        case detected::raw:
            file.close();
            return load_whitespace_file(path, progress);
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
// Writes through a temporary file beside the target and renames it over the target.
class atomic_file
{
public:
    explicit atomic_file(const std::string& path) : path_(path), temp_(path + ".tmp-XXXXXX")
    {
        const int fd = ::mkstemp(temp_.data());
        if (fd < 0)
            fail(std::strerror(errno));
        // mkstemp makes the file private; give it the mode a new file normally gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        out_ = ::fdopen(fd, "w");
        if (!out_) {
            ::close(fd);
            ::unlink(temp_.c_str());
            fail(std::strerror(errno));
        }
    }
    ~atomic_file()
    {
        if (out_) {
            std::fclose(out_);
            ::unlink(temp_.c_str());
        }
    }
    atomic_file(const atomic_file&) = delete;
    atomic_file& operator=(const atomic_file&) = delete;

    std::FILE* stream() { return out_; }

    void commit()
    {
        const bool written = std::fflush(out_) == 0 && !std::ferror(out_) && ::fsync(::fileno(out_)) == 0;
        const int error = errno;
        const bool closed = std::fclose(out_) == 0;
        out_ = nullptr;
        if (!written || !closed) {
            ::unlink(temp_.c_str());
            fail(std::strerror(written ? errno : error));
        }
        if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
            const int rename_error = errno;
            ::unlink(temp_.c_str());
            fail(std::strerror(rename_error));
        }
    }

private:
    [[noreturn]] void fail(const std::string& why)
    {
        throw QuendalError("Cannot write " + quoted(path_) + ": " + why + ".");
    }
    std::string path_;
    std::string temp_;
    std::FILE* out_ = nullptr;
};

void put_number(std::FILE* out, double value)
{
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    std::fwrite(text, 1, static_cast<std::size_t>(end.ptr - text), out);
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
    atomic_file file(path);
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
    atomic_file file(path);
    write_rows(file.stream(), matrix, ' ', matrix.n_cols);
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
