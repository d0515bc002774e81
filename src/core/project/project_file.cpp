#include "core/project/project_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/field_numbers.h"
#include "core/io/las_reader.h"
#include "core/io/open_file.h"
#include "core/io/point_files.h"
#include "core/quendal_error.h"

namespace
{
std::string list_of(const arma::rowvec& values)
{
    std::string text;
    for (arma::uword k = 0; k < values.n_elem; ++k)
        text += (k ? "," : "") + number_text(values(k));
    return text;
}

std::string relative_where_below(const std::string& file, const std::string& project_path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::absolute(project_path, error).parent_path();
    const fs::path target = fs::absolute(file, error);
    const fs::path relative = target.lexically_relative(folder);
    if (relative.empty() || relative.begin()->string() == "..")
        return target.lexically_normal().string();
    return relative.string();
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The length of the UTF-8 sequence starting at text[k], or 0 where the bytes are not one.
std::size_t utf8_length(const std::string& text, std::size_t k)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(k);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (n == 0 || k + n > text.size())
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((byte(k + i) & 0xC0) != 0x80)
            return 0;
    return n;
}

bool printable_at(const std::string& text, std::size_t k, std::size_t& length)
{
    const unsigned char c = static_cast<unsigned char>(text[k]);
    length = utf8_length(text, k);
    return length > 1 || (length == 1 && (c == '\t' || (c >= 0x20 && c != 0x7F)));
}

bool control_byte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F;
}

// Whether a line holds control bytes, which no text file holds: a binary file. (Names in an
// 8-bit encoding are not UTF-8 but are text.)
bool holds_binary(const std::string& line)
{
    return std::any_of(line.begin(), line.end(), control_byte);
}

// A short excerpt of a line fit for a terminal: other bytes as \xNN, some 40 characters at most.
std::string excerpt(const std::string& line)
{
    constexpr std::size_t most = 40;
    std::string text;
    std::size_t shown = 0, k = 0;
    for (std::size_t length = 0; k < line.size() && shown < most; k += std::max<std::size_t>(length, 1), ++shown) {
        if (printable_at(line, k, length) && line[k] != '\t') {
            text.append(line, k, length);
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        const unsigned char c = static_cast<unsigned char>(line[k]);
        text += std::string("\\x") + digits[c >> 4] + digits[c & 15];
        shown += 3;
    }
    return k < line.size() ? text + "..." : text;
}

// A value as written: as it is when reading it back plainly gives it again, else in double
// quotes with \\, \", line breaks and tabs escaped, other control bytes as \xNN (a multi-line
// WKT, a name ending in a blank).
std::string value_text(const std::string& value)
{
    const bool plain = value.empty() || (value == trimmed(value) && value.front() != '"' &&
                                         value.find_first_of("\n\r") == std::string::npos && !holds_binary(value));
    if (plain)
        return value;
    std::string text = "\"";
    for (const char c : value) {
        switch (c) {
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (control_byte(c)) {
                static const char digits[] = "0123456789ABCDEF";
                text += std::string("\\x") + digits[static_cast<unsigned char>(c) >> 4] + digits[c & 15];
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

// The value of a line: a quoted one unescaped; any other as it stands (as files without
// quotes were always read).
std::string value_read(const std::string& text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string value;
    for (std::size_t k = 1; k + 1 < text.size(); ++k) {
        char c = text[k];
        if (c == '"')
            return text; // not one of ours: a quote inside is escaped
        if (c == '\\') {
            if (k + 2 >= text.size())
                return text;
            switch (text[++k]) {
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'x': {
                const auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1; };
                if (k + 3 >= text.size() || hex(text[k + 1]) < 0 || hex(text[k + 2]) < 0)
                    return text;
                c = static_cast<char>(hex(text[k + 1]) * 16 + hex(text[k + 2]));
                k += 2;
                break;
            }
            default: return text;
            }
        }
        value += c;
    }
    return value;
}

class reader
{
public:
    reader(std::string path, unsigned line) : path_(std::move(path)), line_(line) {}

    [[noreturn]] void fail(const std::string& why) const
    {
        throw QuendalError("Cannot open the project \"" + path_ + "\": line " + std::to_string(line_) + ": " + why +
                           ".");
    }

    double number(const std::string& key, const std::string& text, const number_rule& rule) const
    {
        try {
            return read_number(key, text, rule);
        } catch (const input_refused& e) {
            fail(e.what());
        }
    }

    arma::rowvec numbers(const std::string& key, const std::string& text, arma::uword count) const
    {
        std::vector<double> values;
        std::stringstream items(text);
        std::string item;
        while (std::getline(items, item, ','))
            values.push_back(number(key, item, rules::any_finite));
        if (values.size() != count)
            fail(key + " needs " + std::to_string(count) + " numbers separated by commas");
        return arma::rowvec(values);
    }

private:
    std::string path_;
    unsigned line_;
};

// "2 thalweg": the bank and who gave it.
std::pair<int, deep_source> deep_bank_entry(const std::string& value, const reader& r)
{
    std::istringstream words(value);
    std::string bank, source;
    words >> bank;
    std::getline(words >> std::ws, source);
    if (bank != "1" && bank != "2")
        r.fail("a deep bank is 1 or 2, then thalweg, field or edit");
    for (const deep_source s : {deep_source::thalweg, deep_source::field, deep_source::edit})
        if (source == deep_source_name(s))
            return {bank == "1" ? 1 : 2, s};
    r.fail("a deep bank is 1 or 2, then thalweg, field or edit");
}

void take_key(project_file& p, const std::string& section, const std::string& key, const std::string& value,
              const reader& r, const std::string& project_path)
{
    const std::string where = section + "." + key;
    if (where == "terrain.file") {
        const std::filesystem::path file(value);
        const std::string path = file.is_absolute() || value.empty()
                                     ? value
                                     : (std::filesystem::absolute(project_path).parent_path() / file).lexically_normal().string();
        (p.terrain.empty() ? p.terrain : p.more_terrain.emplace_back()) = path;
    } else if (where == "terrain.corridor") {
        p.settings.terrain.corridor = r.number(key, value, rules::non_negative);
    } else if (where == "terrain.las_classes") {
        try {
            p.settings.terrain.las_classes = read_las_classes(value, "las_classes");
        } catch (const input_refused& e) {
            r.fail(e.what());
        }
    } else if (where == "terrain.keep_flagged") {
        if (value != "yes" && value != "no")
            r.fail("keep_flagged must be yes or no");
        p.settings.terrain.keep_flagged = value == "yes";
    } else if (where == "terrain.crs") {
        p.settings.terrain.crs = value;
    } else if (where == "run.q") {
        p.q = value;
    } else if (where == "run.n") {
        p.n = value;
    } else if (where == "run.site_type") {
        const auto kind = site_kind_numbered(static_cast<int>(r.number(key, value, rules::count_of_sections)));
        if (!kind)
            r.fail("site_type must be 1, 2 or 3");
        p.settings.run.site_type = *kind;
    } else if (where == "run.points_in_xs") {
        p.settings.run.n_points_in_xs = static_cast<int>(r.number(key, value, rules::points_in_xs));
    } else if (where == "run.points_between_xs") {
        p.settings.run.n_points_between_xs = static_cast<int>(r.number(key, value, rules::points_between_xs));
    } else if (where == "run.depth_step") {
        p.settings.run.depth_step = r.number(key, value, rules::depth_step);
    } else if (where == "run.params") {
        p.settings.run.params = arma::mat(r.numbers(key, value, 4));
    } else if (where == "run.formula") {
        if (value != "root" && value != "manning")
            r.fail("formula must be root or manning");
        p.settings.run.formula = value == "manning" ? discharge_formula::manning : discharge_formula::root_radius;
    } else if (where == "run.bend_term") {
        if (value != "river" && value != "map")
            r.fail("bend_term must be river or map");
        p.settings.run.bend = value == "map" ? bend_term::map : bend_term::river;
    } else if (where == "comparison.params") {
        p.settings.comparison_params = r.numbers(key, value, 4);
    } else if (where == "dem.cell") {
        p.settings.dem.cell = r.number(key, value, rules::positive);
    } else if (where == "dem.cells") {
        if (value != "centre" && value != "edge")
            r.fail("cells must be centre or edge");
        p.settings.dem.alignment = value == "edge" ? cell_alignment::edge : cell_alignment::centre;
    } else if (where == "dem.fill") {
        if (value != "gdal" && value != "own")
            r.fail("fill must be gdal or own");
        p.settings.dem.fill = value == "own" ? gap_filler::own : gap_filler::gdal;
    } else if (where == "dem.taper") {
        p.settings.dem.taper = r.number(key, value, rules::non_negative);
    } else if (where == "dem.bed_between") {
        if (value != "channel" && value != "sections")
            r.fail("bed_between must be channel or sections");
        p.settings.dem.between = value == "sections" ? bed_between::sections : bed_between::channel;
    } else if (where == "dem.water_tolerance") {
        p.settings.dem.water_tolerance = r.number(key, value, rules::non_negative);
    } else {
        p.notes.push_back("The project's key \"" + where + "\" is not one this version knows; it was left out.");
    }
}
} // namespace

bool is_project_path(const std::string& path)
{
    return lower_extension(path) == "quendal";
}

void save_project_file(const project_file& p, const std::string& path)
{
    write_text_file(project_file_text(p, path), path);
}

std::string project_file_text(const project_file& p, const std::string& path)
{
    std::string text = "# Quendal project\nversion = " + std::to_string(project_file_version) + "\n";
    text += "[terrain]\n";
    if (!p.terrain.empty())
        text += "file = " + value_text(relative_where_below(p.terrain, path)) + "\n";
    for (const std::string& more : p.more_terrain)
        text += "file = " + value_text(relative_where_below(more, path)) + "\n";
    if (!p.settings.terrain.las_classes.empty()) {
        text += "las_classes = ";
        for (std::size_t k = 0; k < p.settings.terrain.las_classes.size(); ++k)
            text += (k ? "," : "") + std::to_string(p.settings.terrain.las_classes[k]);
        text += "\n";
    }
    if (!p.settings.terrain.crs.empty())
        text += "crs = " + value_text(p.settings.terrain.crs) + "\n";
    if (p.settings.terrain.corridor > 0)
        text += "corridor = " + number_text(p.settings.terrain.corridor) + "\n";
    if (p.settings.terrain.keep_flagged)
        text += "keep_flagged = yes\n";
    text += "[cross_sections]\n";
    for (arma::uword r = 0; r < p.xs_points.n_rows; ++r)
        text += number_text(p.xs_points(r, 0)) + " " + number_text(p.xs_points(r, 1)) + " " + number_text(p.xs_points(r, 2)) +
                "\n";
    const std::vector<deep_bank_of_section> banks = deep_banks(p.xs_deep_marks, p.xs_points.n_rows / 2);
    std::string deep;
    for (std::size_t k = 0; k < banks.size(); ++k)
        if (banks[k].bank)
            deep += std::to_string(k + 1) + " = " + std::to_string(banks[k].bank) + " " +
                    deep_source_name(banks[k].source) + "\n";
    if (!deep.empty())
        text += "[deep_banks]\n" + deep;
    text += "[run]\n";
    if (!p.q.empty())
        text += "q = " + value_text(p.q) + "\n";
    if (!p.n.empty())
        text += "n = " + value_text(p.n) + "\n";
    text += "site_type = " + std::to_string(site_type_number(p.settings.run.site_type)) + "\n";
    text += "points_in_xs = " + std::to_string(p.settings.run.n_points_in_xs) + "\n";
    text += "points_between_xs = " + std::to_string(p.settings.run.n_points_between_xs) + "\n";
    text += "depth_step = " + number_text(p.settings.run.depth_step) + "\n";
    text += "params = " + list_of(arma::rowvec(p.settings.run.params.as_row())) + "\n";
    text += std::string("formula = ") +
            (p.settings.run.formula == discharge_formula::manning ? "manning" : "root") + "\n";
    text += std::string("bend_term = ") + (p.settings.run.bend == bend_term::map ? "map" : "river") + "\n";
    if (p.settings.comparison_params)
        text += "[comparison]\nparams = " + list_of(*p.settings.comparison_params) + "\n";
    text += "[dem]\n";
    if (p.settings.dem.cell > 0)
        text += "cell = " + number_text(p.settings.dem.cell) + "\n";
    text += std::string("cells = ") + (p.settings.dem.alignment == cell_alignment::edge ? "edge" : "centre") + "\n";
    if (p.settings.dem.taper)
        text += "taper = " + number_text(*p.settings.dem.taper) + "\n";
    text += std::string("fill = ") + (p.settings.dem.fill == gap_filler::own ? "own" : "gdal") + "\n";
    text += std::string("bed_between = ") + (p.settings.dem.between == bed_between::sections ? "sections" : "channel") + "\n";
    text += "water_tolerance = " + number_text(p.settings.dem.water_tolerance) + "\n";
    return text;
}

project_file read_project_file(const std::string& path)
{
    if (const std::string why = not_a_regular_file(path); !why.empty())
        throw QuendalError("Cannot open the project \"" + path + "\": " + why + ".");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw QuendalError("Cannot open the project \"" + path + "\": it cannot be read.");
    project_file p;
    // Projects saved before the river's bend term existed keep the term they were made with,
    // and those saved before the bed between sections could follow the channel keep the
    // sections' fill: an old project makes the DEM it made before.
    p.settings.run.bend = bend_term::map;
    p.settings.dem.between = bed_between::sections;
    std::string line, section;
    unsigned number = 0;
    bool versioned = false;
    std::vector<double> xs;
    std::vector<std::pair<arma::uword, std::pair<int, deep_source>>> deep;
    while (std::getline(in, line)) {
        ++number;
        const reader r(path, number);
        if (number > 10'000'000 || line.size() > 1'000'000)
            r.fail("the file is too large to be a project");
        if (holds_binary(line))
            r.fail("it holds bytes that are not text (\"" + excerpt(line) +
                   "\"); the file does not look like a Quendal project");
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section == "cross_sections") {
            std::istringstream values(line);
            std::string word;
            int count = 0;
            while (values >> word) {
                xs.push_back(r.number("cross-section point", word, rules::any_finite));
                ++count;
            }
            if (count != 3)
                r.fail("a cross-section point is x y z; this line holds " + std::to_string(count) + " values");
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            r.fail("\"" + excerpt(line) + "\" is not a \"key = value\" line" +
                   (versioned ? "" : "; the file does not look like a Quendal project"));
        const std::string key = trimmed(line.substr(0, equals)), value = value_read(trimmed(line.substr(equals + 1)));
        if (section.empty() && key == "version") {
            const double v = r.number("version", value, rules::count_of_sections);
            if (v > project_file_version)
                p.notes.push_back("The project was written by a later version of Quendal (file version " + value +
                                  "); what this version does not know was left out.");
            versioned = true;
            continue;
        }
        if (section == "deep_banks") {
            deep.push_back({static_cast<arma::uword>(r.number("deep bank's cross-section", key, rules::count_of_sections)),
                            deep_bank_entry(value, r)});
            continue;
        }
        take_key(p, section, key, value, r, path);
    }
    if (!versioned)
        throw QuendalError("Cannot open the project \"" + path + "\": it has no \"version = \" line; is it a Quendal "
                           "project?");
    p.xs_points = arma::reshape(arma::mat(xs), 3, xs.size() / 3).t();
    for (const auto& [number, bank] : deep) {
        if (number < 1 || number > p.xs_points.n_rows / 2)
            throw QuendalError("Cannot open the project \"" + path + "\": its deep bank of cross-section " +
                               std::to_string(number) + " names no cross-section of the project.");
        p.xs_deep_marks = with_deep_bank(p.xs_deep_marks, p.xs_points.n_rows, number - 1, bank.first, bank.second);
    }
    return p;
}
