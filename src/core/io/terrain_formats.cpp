/*
 * Keeps two fixed tables, the formats and the reader families, and answers every lookup by
 * scanning them in order. Each table is built on the first call for it and lives until the program
 * ends, so the references handed out stay valid. The order of the rows reaches users, as the
 * extension list and the help text are joined in it. A new reader needs a row in both tables, or
 * asking for its family throws.
 */
#include "core/io/terrain_formats.h"

#include <stdexcept>

const std::vector<terrain_format>& terrain_formats()
{
    static const std::vector<terrain_format> formats{
        {"LAS", {"las"}, terrain_reader::las, true},
        {"LAZ", {"laz"}, terrain_reader::las, true},
        {"x y z points", {"xyz"}, terrain_reader::text_points},
        {"Text points", {"txt"}, terrain_reader::text_points},
        {"CSV points", {"csv"}, terrain_reader::text_points},
        {"PTS points", {"pts"}, terrain_reader::text_points},
        {"GeoTIFF", {"tif", "tiff"}, terrain_reader::raster},
        {"ESRI ASCII grid", {"asc"}, terrain_reader::raster},
    };
    return formats;
}

const std::vector<terrain_family>& terrain_families()
{
    static const std::vector<terrain_family> families{
        {terrain_reader::text_points, "Terrain points", "points x y z"},
        {terrain_reader::las, "LiDAR point clouds", "a LAS or LAZ file"},
        {terrain_reader::raster, "Terrain rasters", "a raster"},
    };
    return families;
}

const terrain_format& terrain_format_named(const std::string& name)
{
    for (const terrain_format& format : terrain_formats())
        if (format.name == name)
            return format;
    throw std::out_of_range("no terrain format is named " + name);
}

const terrain_family& terrain_family_of(terrain_reader reader)
{
    for (const terrain_family& family : terrain_families())
        if (family.reader == reader)
            return family;
    throw std::out_of_range("a terrain reader without a family");
}

std::optional<terrain_reader> terrain_reader_of_extension(const std::string& ext)
{
    // The match is exact, so "tiff" finds the raster reader through the second extension of its
    // row, while "TIFF" or ".tiff" finds none.
    for (const terrain_format& format : terrain_formats())
        for (const std::string& known : format.extensions)
            if (ext == known)
                return format.reader;
    return std::nullopt;
}

std::string terrain_extension_list()
{
    std::string text;
    // Takes the first extension unasked, so a row of the table must never have an empty extension
    // list.
    for (const terrain_format& format : terrain_formats())
        text += (text.empty() ? "." : ", .") + format.extensions.front();
    return text;
}

std::string terrain_families_text()
{
    const auto& families = terrain_families();
    std::string text;
    for (std::size_t k = 0; k < families.size(); ++k)
        text += (k == 0 ? "" : k + 1 == families.size() ? " or " : ", ") + families[k].help;
    return text;
}
