#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <gdal.h>

#include "core/io/raster_terrain.h"
#include "core/io/terrain_reader.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace
{
class Rasters : public testing::Test
{
protected:
    void SetUp() override { GDALAllRegister(); }
    std::string path(const std::string& name) const { return folder_.path(name); }

    TempFolder folder_;
};

// Cell centres of a 3 x 2 raster whose top-left corner is (1000, 5000), cells 2 m wide,
// with the middle cell of the bottom row empty.
const arma::mat expected{{1001, 4999, 1}, {1003, 4999, 2}, {1005, 4999, 3}, {1001, 4997, 4}, {1005, 4997, 6}};
} // namespace

namespace
{
// Writes the raster of `expected` with the GDAL driver named (through an in-memory copy for
// drivers that only copy, as the ASCII grid's does).
void write_raster(const char* driver, const std::string& file)
{
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 3, 2, 1, GDT_Float32, nullptr);
    ASSERT_NE(mem, nullptr);
    double transform[6] = {1000, 2, 0, 5000, 0, -2};
    GDALSetGeoTransform(mem, transform);
    GDALRasterBandH band = GDALGetRasterBand(mem, 1);
    GDALSetRasterNoDataValue(band, -9999);
    float cells[6] = {1, 2, 3, 4, -9999, 6};
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 3, 2, cells, 3, 2, GDT_Float32, 0, 0), CE_None);
    GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName(driver), file.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    GDALClose(copy);
    GDALClose(mem);
}
} // namespace

TEST_F(Rasters, GeoTiffsAndAsciiGridsGiveACentrePerCellWithData)
{
    for (const auto& [driver, name] : {std::pair{"GTiff", "dmt.tif"}, std::pair{"AAIGrid", "dmt.asc"}}) {
        write_raster(driver, path(name));
        EXPECT_TRUE(arma::approx_equal(load_terrain_file(path(name)), expected, "absdiff", 0)) << name;
    }
}

TEST_F(Rasters, AFileGdalCannotOpenSaysWhy)
{
    const std::string file = path("broken.tif");
    std::ofstream(file) << "not a raster\n";
    const std::string message = refusal_of([&] { load_terrain_file(file); });
    EXPECT_EQ(message.rfind("Cannot load \"" + file + "\": ", 0), 0u) << message;
    EXPECT_GT(message.size(), file.size() + 20);
}

TEST(RasterPaths, ByExtension)
{
    EXPECT_TRUE(is_raster_path("a/b.TIF"));
    EXPECT_TRUE(is_raster_path("dmt.tiff"));
    EXPECT_TRUE(is_raster_path("dmt.asc"));
    EXPECT_FALSE(is_raster_path("dmt.xyz"));
    EXPECT_FALSE(is_raster_path("tif/dmt"));
}

TEST_F(Rasters, AHugeDeclaredSizeIsRefusedAtOnce)
{
    // 100000 x 100000 cells in a small sparse file.
    const std::string file = path("huge.tif");
    const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
    GDALDatasetH huge = GDALCreate(GDALGetDriverByName("GTiff"), file.c_str(), 100000, 100000, 1, GDT_Float32,
                                   const_cast<char**>(options));
    ASSERT_NE(huge, nullptr);
    GDALClose(huge);
    EXPECT_NE(refusal_of([&] { load_terrain_file(file); })
                  .find("it declares 100000 x 100000 cells; Quendal reads rasters of at most 250 million cells"),
              std::string::npos);
}
