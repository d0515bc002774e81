#include <gtest/gtest.h>

#include "core/io/las_reader.h"
#include "core/io/raster_terrain.h"
#include "core/io/terrain_formats.h"

// The readers pick a file by the table's extensions, whatever their case; a name no format
// has goes to neither (a file that is not there cannot be told LAS by its signature).
TEST(TerrainFormats, TheReadersPickFilesByTheTablesExtensions)
{
    const struct
    {
        const char* path;
        bool raster, las;
    } cases[] = {
        {"/nowhere/a.tif", true, false},  {"/nowhere/a.TIFF", true, false}, {"/nowhere/a.asc", true, false},
        {"/nowhere/a.las", false, true},  {"/nowhere/A.LAZ", false, true},  {"/nowhere/a.xyz", false, false},
        {"/nowhere/a.pts", false, false}, {"/nowhere/a.gpkg", false, false}, {"/nowhere/las", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_raster_path(c.path), c.raster) << c.path;
        EXPECT_EQ(is_las_file(c.path), c.las) << c.path;
    }
}

TEST(TerrainFormats, MessagesNameEachFormatOnce)
{
    EXPECT_EQ(terrain_extension_list(), ".las, .laz, .xyz, .txt, .csv, .pts, .tif, .asc");
    EXPECT_EQ(terrain_families_text(), "points x y z, a LAS or LAZ file or a raster");
    for (const terrain_format& format : terrain_formats())
        EXPECT_EQ(&terrain_format_named(format.name), &format);
    EXPECT_THROW(terrain_format_named("Shapefile"), std::out_of_range);
}
