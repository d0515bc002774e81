#pragma once
// A terrain delivered as many files (LiDAR tiles): a folder of them, a list of them (a text
// file naming one file a line, relative to its own folder), or several paths given at once,
// read as one terrain. Their coordinate systems must agree. With a corridor, only the points
// it keeps are taken, and a LAS or LAZ file whose header extent lies outside it is not read.

#include <string>
#include <vector>

#include "core/reach/corridor.h"
#include "core/io/terrain_reader.h"

// The terrain files of a folder (LAS, LAZ, text points, rasters; sorted by name), of a list,
// or `path` itself. Throws QuendalError for a folder without terrain files or a list naming
// a file that is not there (its line given) or itself. A file a list names again is read once;
// `notes`, when given, gets what was passed over (such a file, a folder's links to nothing).
std::vector<std::string> terrain_sources(const std::string& path, std::vector<std::string>* notes = nullptr);

// The terrain files `paths` stand for, as the terrain's load reads them: one path's
// terrain_sources (with its notes), or several files as they are.
std::vector<std::string> terrain_files_of(const std::vector<std::string>& paths, std::vector<std::string>* notes = nullptr);

// Whether `path` is a list of terrain files: a text whose first line (other than blank lines
// and # comments) names a file that exists.
bool is_terrain_list(const std::string& path);

// Each file's coordinate system against the first one's that gives one: a file whose system
// differs is refused, naming both.
class coordinate_system_check
{
public:
    void add(const std::string& path, const std::string& crs);
    const std::string& crs() const { return crs_; }

private:
    std::string crs_, file_;
};

// The terrain's files named for a message: the first in quotes, then "and the N other
// terrain files" when there are more.
std::string terrain_files_named(const std::vector<std::string>& paths);

// A terrain's note with what finding its files passed over (terrain_sources' notes) before it.
std::string with_source_notes(std::string note, const std::vector<std::string>& source_notes);

// The files as one terrain: their points in the order given, the coordinate system they
// share, a raster's cells only when it is the one file, and a note for the log naming what
// was read (and what the corridor kept). `progress` runs once from 0 to 1 over all files.
terrain_file read_terrain_files(const std::vector<std::string>& paths, const std::vector<int>& las_classes = {},
                                const load_progress& progress = {}, const corridor* within = nullptr,
                                bool keep_flagged = false);

// The terrain a path stands for (a file, a folder or a list of files), through `within` when
// given.
terrain_file read_terrain(const std::string& path, const std::vector<int>& las_classes = {},
                          const load_progress& progress = {}, const corridor* within = nullptr,
                          bool keep_flagged = false);
