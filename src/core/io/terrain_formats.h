#pragma once
// The one list of the terrain formats Quendal reads: each format's name for users, its
// extensions and the reader that reads it. The folder scan, the readers' choice by name,
// the window's file dialogs and the batch command's help all come from it.

#include <optional>
#include <string>
#include <vector>

enum class terrain_reader
{
    text_points, // x y z lines, separated text, Armadillo's formats
    las,         // LAS, compressed or not
    raster,      // a raster through GDAL
};

struct terrain_format
{
    std::string name;                    // for users
    std::vector<std::string> extensions; // lower case, without the dot; the first is the one messages name
    terrain_reader reader;
    bool capitals_too = false; // deliveries often name these files in capitals (TILE.LAS), which a dialog must match
};

// What each reader reads, for users: its file dialog entry and the words of --dmt's help.
struct terrain_family
{
    terrain_reader reader;
    std::string name; // "Terrain rasters"
    std::string help; // "a raster"
};

// In the order messages name them.
const std::vector<terrain_format>& terrain_formats();

// In the order --dmt's help names them.
const std::vector<terrain_family>& terrain_families();

// The format named so (see terrain_formats); throws std::out_of_range for another name.
const terrain_format& terrain_format_named(const std::string& name);

const terrain_family& terrain_family_of(terrain_reader reader);

// The reader of a file by its extension (lower case, as lower_extension gives it); none
// for an extension no terrain format has.
std::optional<terrain_reader> terrain_reader_of_extension(const std::string& ext);

// Each format's first extension with its dot: ".las, .laz, ...".
std::string terrain_extension_list();

// What --dmt reads, for its help: "points x y z, a LAS or LAZ file or a raster".
std::string terrain_families_text();
