#include "core/io/terrain_sources.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <ogr_spatialref.h>
#include <sys/stat.h>

#include "core/io/file_stamp.h"
#include "core/io/gdal_support.h"
#include "core/io/las_reader.h"
#include "core/matrix_memory.h"
#include "core/memory_check.h"
#include "core/io/open_file.h"
#include "core/io/point_files.h"
#include "core/io/raster_terrain.h"
#include "core/io/terrain_formats.h"
#include "core/quendal_error.h"

namespace fs = std::filesystem;

namespace
{
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw QuendalError("Cannot load \"" + path + "\": " + why + ".");
}

std::string trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The named lines of a list: (line number, path relative to the list's folder resolved).
std::vector<std::pair<unsigned long, std::string>> list_lines(const std::string& path, std::size_t most_lines)
{
    std::ifstream in(path);
    std::vector<std::pair<unsigned long, std::string>> lines;
    std::string line;
    const fs::path folder = fs::path(path).parent_path();
    for (unsigned long number = 1; lines.size() < most_lines && std::getline(in, line); ++number) {
        const std::string name = trimmed(line);
        if (name.empty() || name[0] == '#')
            continue;
        const fs::path p(name);
        lines.emplace_back(number, (p.is_absolute() || folder.empty() ? p : folder / p).string());
    }
    return lines;
}

bool same_coordinate_system(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    register_gdal();
    const quiet_gdal quiet;
    OGRSpatialReference first, second;
    return first.SetFromUserInput(a.c_str()) == OGRERR_NONE && second.SetFromUserInput(b.c_str()) == OGRERR_NONE &&
           first.IsSame(&second);
}

std::string metres(double d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

std::string point_count(arma::uword n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}
} // namespace

bool is_terrain_list(const std::string& path)
{
    if (is_las_file(path) || is_raster_path(path) || !not_a_regular_file(path).empty())
        return false;
    // Only the file's start is looked at: a big terrain of points (or a binary file without
    // a line end) is not read through to decide.
    std::ifstream in(path, std::ios::binary);
    std::string start(4096, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    const bool whole = start.size() < 4096; // else the last line may be cut
    std::istringstream lines(start);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string name = trimmed(line);
        if (name.empty() || name[0] == '#')
            continue;
        const fs::path p(name);
        const fs::path folder = fs::path(path).parent_path();
        std::error_code error;
        return (lines.good() || whole) && fs::is_regular_file(p.is_absolute() || folder.empty() ? p : folder / p, error);
    }
    return false;
}

namespace
{
// "a, b, c and 4 more": a few names of many.
std::string some_of(const std::vector<std::string>& names)
{
    constexpr std::size_t shown = 5;
    std::string text;
    for (std::size_t k = 0; k < names.size() && k < shown; ++k)
        text += (k ? ", \"" : "\"") + names[k] + "\"";
    if (names.size() > shown)
        text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// What an entry of a folder is, when it is passed over though it may have been meant as a
// tile: a link to nothing, a link to a folder (perhaps the folder itself), a pipe or device.
std::string passed_over(const fs::directory_entry& entry)
{
    std::error_code error;
    if (entry.is_symlink(error)) {
        if (!fs::exists(entry.status(error)))
            return "a link to nothing";
        if (entry.is_directory(error))
            return "a link to a folder";
    }
    if (entry.is_directory(error) || entry.is_regular_file(error))
        return {};
    return "not a regular file";
}
} // namespace

std::vector<std::string> terrain_sources(const std::string& path, std::vector<std::string>* notes)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<std::string> files;
        std::map<std::string, std::vector<std::string>> skipped; // what each entry is: their names
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            if (entry.is_regular_file(error) && terrain_reader_of_extension(lower_extension(entry.path().string())) &&
                !is_terrain_list(entry.path().string())) // a list kept beside its tiles
                files.push_back(entry.path().string());
            else if (const std::string what = passed_over(entry); !what.empty())
                skipped[what].push_back(entry.path().filename().string());
        }
        if (files.empty())
            refuse(path, "the folder holds no terrain files (" + terrain_extension_list() + ")" +
                             (skipped.empty() ? "" : "; it holds entries that are not files, passed over"));
        std::sort(files.begin(), files.end());
        if (notes)
            for (auto& [what, names] : skipped) {
                std::sort(names.begin(), names.end());
                notes->push_back("In the folder \"" + path + "\", passed over as " + what + ": " + some_of(names));
            }
        return files;
    }
    if (!is_terrain_list(path))
        return {path};
    struct stat list_info {};
    const bool list_known = ::stat(path.c_str(), &list_info) == 0;
    std::vector<std::string> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::size_t repeated = 0;
    unsigned long first_repeat = 0;
    for (const auto& [line, file] : list_lines(path, SIZE_MAX)) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            refuse(path, "line " + std::to_string(line) + " names \"" + file + "\", which is not a file");
        if (list_known && info.st_dev == list_info.st_dev && info.st_ino == list_info.st_ino)
            refuse(path, "line " + std::to_string(line) + " names \"" + file + "\", the list itself; a list names "
                                                                                    "terrain files");
        // A tile named twice is read once: its points twice would weigh the fit and the memory.
        if (!seen.insert({info.st_dev, info.st_ino}).second) {
            if (!repeated++)
                first_repeat = line;
            continue;
        }
        files.push_back(file);
    }
    if (repeated && notes)
        notes->push_back("The list \"" + path + "\" names " + std::to_string(repeated) + " file" +
                         (repeated == 1 ? "" : "s") + " again (the first at line " + std::to_string(first_repeat) +
                         "); each file is read once");
    return files;
}

namespace
{
// One file of a terrain of several, as the gathering goes.
struct source
{
    std::string path;
    double weight = 1;          // its share of the progress: its bytes
    bool skipped = false;       // wholly outside the corridor
    bool las = false;           // read into the gathered matrix
    terrain_file read;          // another file, read first
};

} // namespace

std::vector<std::string> terrain_files_of(const std::vector<std::string>& paths, std::vector<std::string>* notes)
{
    return paths.size() == 1 ? terrain_sources(paths.front(), notes) : paths;
}

void coordinate_system_check::add(const std::string& path, const std::string& crs)
{
    if (crs.empty())
        return;
    if (crs_.empty()) {
        crs_ = crs;
        file_ = path;
    } else if (!same_coordinate_system(crs_, crs)) {
        refuse(path, "its coordinate system differs from that of \"" + file_ + "\"; the files of one terrain must share one");
    }
}

std::string terrain_files_named(const std::vector<std::string>& paths)
{
    const std::string first = "\"" + paths.front() + "\"";
    return paths.size() == 1 ? first : first + " and the " + std::to_string(paths.size() - 1) + " other terrain files";
}

std::string with_source_notes(std::string note, const std::vector<std::string>& source_notes)
{
    for (const std::string& n : source_notes)
        note = n + (note.empty() ? "" : "\n") + note;
    return note;
}

terrain_file read_terrain_files(const std::vector<std::string>& paths, const std::vector<int>& las_classes,
                                const load_progress& progress, const corridor* within, bool keep_flagged)
{
    // The files other than LAS are read first, as only then is their number of points known;
    // then one matrix with room for every point is filled in the files' order, the LAS files
    // written straight into it: no file's points are held twice, nor the whole terrain.
    std::vector<source> sources;
    double total = 0;
    for (const std::string& p : paths) {
        source s;
        s.path = p;
        std::error_code error;
        const auto size = fs::file_size(p, error);
        s.weight = error ? 1.0 : static_cast<double>(size) + 1;
        total += s.weight;
        const auto extent = within ? las_header_extent(p) : std::nullopt;
        s.skipped = extent && !within->touches(*extent); // a tile wholly outside is not read
        s.las = !s.skipped && is_las_file(p);
        sources.push_back(std::move(s));
    }
    double done = 0;
    const auto progress_of = [&](const source& s) {
        const double before = done;
        return [&, before, weight = s.weight](double f) { return !progress || progress((before + f * weight) / total); };
    };
    arma::uword room = 0;
    for (source& s : sources) {
        if (s.skipped) {
            done += s.weight;
        } else if (s.las) {
            room += las_point_count(s.path); // the most it can give
        } else {
            s.read = read_terrain_file(s.path, las_classes, progress_of(s), within, keep_flagged);
            done += s.weight;
            room += s.read.points.n_rows;
        }
    }
    terrain_file result;
    const bool one_read = sources.size() == 1 && !sources.front().skipped && !sources.front().las;
    if (one_read && sources.front().read.points.n_cols == 3)
        result.points = std::move(sources.front().read.points); // one file read whole: it is the terrain
    else {
        // Without a corridor every row is written: the machine must hold them all.
        if (!within)
            require_memory_for(static_cast<double>(room) * 3 * sizeof(double),
                               "The terrain's " + point_count(room) + " points",
                               "Give fewer files, or --corridor to keep only the points near the cross-sections.");
        result.points = untouched_matrix(room, 3);
    }
    if (!within) // every row will be written: fewer, larger pages fault in faster
        ask_for_huge_pages(result.points.memptr(), result.points.n_elem * sizeof(double));
    coordinate_system_check systems;
    std::string notes;
    arma::uword at = 0, read = 0;
    for (source& s : sources) {
        if (s.skipped)
            continue;
        std::string note;
        if (s.las) {
            const unchanged_while_read same(s.path);
            las_points cloud = load_las_points_into(s.path, result.points, at, las_classes, progress_of(s),
                                                    keep_flagged, within);
            same.check();
            done += s.weight;
            require_las_points(s.path, cloud);
            refuse_infinite_values(s.path, result.points, at, cloud.taken, 0);
            systems.add(s.path, cloud.crs);
            at += cloud.taken;
            read += cloud.taken + cloud.outside;
            note = cloud.note;
        } else {
            systems.add(s.path, s.read.crs);
            const arma::uword rows = one_read ? result.points.n_rows : s.read.points.n_rows;
            if (rows && !one_read)
                result.points.rows(at, at + rows - 1) = s.read.points.cols(0, 2);
            at += rows;
            read += s.read.points_read;
            note = s.read.note;
            if (paths.size() == 1)
                result.grid = s.read.grid;
            s.read.points.reset();
        }
        if (!note.empty())
            notes += (notes.empty() ? "" : "\n") + note;
    }
    keep_first_rows(result.points, at);
    result.crs = systems.crs();
    std::string note = paths.size() > 1 ? std::to_string(paths.size()) + " terrain files" : std::string();
    if (within) {
        const auto skipped = std::count_if(sources.begin(), sources.end(), [](const source& s) { return s.skipped; });
        note += std::string(note.empty() ? "" : "; ") + "corridor of " + metres(within->distance()) + " m: kept " +
                point_count(at) + " of " + point_count(read) + " points read";
        if (skipped)
            note += "; " + std::to_string(skipped) + " of " + std::to_string(paths.size()) +
                    " files lie outside it and were not read";
        if (at == 0)
            throw QuendalError("Cannot load the terrain: no point of " +
                               (paths.size() == 1 ? "\"" + paths.front() + "\"" : "its " + std::to_string(paths.size()) + " files") +
                               " lies within " + metres(within->distance()) + " m of the cross-sections' outline.");
    }
    result.note = notes + (notes.empty() || note.empty() ? "" : "\n") + note;
    return result;
}

terrain_file read_terrain(const std::string& path, const std::vector<int>& las_classes, const load_progress& progress,
                          const corridor* within, bool keep_flagged)
{
    std::vector<std::string> notes;
    const std::vector<std::string> sources = terrain_sources(path, &notes);
    if (sources.size() == 1 && sources.front() == path && !within)
        return read_terrain_file(path, las_classes, progress, nullptr, keep_flagged);
    terrain_file result = read_terrain_files(sources, las_classes, progress, within, keep_flagged);
    result.note = with_source_notes(std::move(result.note), notes);
    return result;
}
