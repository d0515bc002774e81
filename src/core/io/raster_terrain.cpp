#include "core/io/raster_terrain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gdal.h>

#include "core/io/between_passes.h"
#include "core/io/gdal_support.h"
#include "core/io/point_files.h"
#include "core/io/terrain_formats.h"
#include "core/memory_check.h"
#include "core/quendal_error.h"

namespace
{
[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw QuendalError("Cannot load \"" + path + "\": " + why + ".");
}

// Closes the dataset and restores GDAL's error handling when the read is over.
struct open_raster
{
    quiet_gdal quiet;
    GDALDatasetH dataset = nullptr;
    ~open_raster()
    {
        if (dataset)
            GDALClose(dataset);
    }
};
} // namespace

bool is_raster_path(const std::string& path)
{
    return terrain_reader_of_extension(lower_extension(path)) == terrain_reader::raster;
}

arma::mat load_raster_points(const std::string& path)
{
    return load_raster_terrain(path).points;
}

terrain_file load_raster_terrain(const std::string& path)
{
    register_gdal();
    open_raster raster;
    raster.dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!raster.dataset)
        fail(path, gdal_reason("GDAL cannot open it"));
    GDALRasterBandH band = GDALGetRasterBand(raster.dataset, 1);
    if (!band)
        fail(path, "the raster has no band of elevations");
    double g[6] = {0, 1, 0, 0, 0, 1};
    GDALGetGeoTransform(raster.dataset, g); // without one, GDAL gives cell coordinates
    terrain_file terrain;
    if (const char* wkt = GDALGetProjectionRef(raster.dataset))
        terrain.crs = wkt;
    int has_no_data = 0;
    const double no_data = GDALGetRasterNoDataValue(band, &has_no_data);
    const int width = GDALGetRasterXSize(raster.dataset);
    const int height = GDALGetRasterYSize(raster.dataset);
    // Each cell becomes a point of 24 bytes: a raster larger than this would not fit in
    // memory, and reading its rows would take hours before saying so.
    constexpr double max_cells = 250e6;
    if (static_cast<double>(width) * height > max_cells)
        fail(path, "it declares " + std::to_string(width) + " x " + std::to_string(height) +
                       " cells; Quendal reads rasters of at most 250 million cells");
    require_memory_for(static_cast<double>(width) * height * 3 * sizeof(double),
                       "Loading \"" + path + "\" (" + std::to_string(width) + " x " + std::to_string(height) + " cells)",
                       "Cut the raster to the reach first.");
    const auto has_data = [&](double z) {
        return !std::isnan(z) && !(has_no_data && z == no_data);
    };

    // Two passes over the rows: count the cells with data, then fill the matrix, so the
    // points are never held twice.
    std::vector<double> row(static_cast<std::size_t>(std::max(width, 0)));
    const auto read_row = [&](int j) {
        if (GDALRasterIO(band, GF_Read, 0, j, width, 1, row.data(), width, 1, GDT_Float64, 0, 0) != CE_None)
            fail(path, gdal_reason("a row of the raster cannot be read"));
    };
    arma::uword count = 0;
    for (int j = 0; j < height; ++j) {
        read_row(j);
        count += static_cast<arma::uword>(std::count_if(row.begin(), row.end(), has_data));
    }
    between_passes(path);
    if (g[2] == 0 && g[4] == 0 && g[1] > 0 && g[5] < 0)
        terrain.grid = raster_geometry{g[0], g[3], g[1], -g[5], width, height};
    arma::mat& points = terrain.points;
    points.set_size(count, 3);
    arma::uword k = 0;
    for (int j = 0; j < height; ++j) {
        read_row(j);
        for (int i = 0; i < width; ++i) {
            if (!has_data(row[static_cast<std::size_t>(i)]))
                continue;
            if (k == count) // more cells with data than the first pass counted
                fail(path, file_changed_while_read());
            const double ci = i + 0.5, cj = j + 0.5; // the cell's centre
            points(k, 0) = g[0] + ci * g[1] + cj * g[2];
            points(k, 1) = g[3] + ci * g[4] + cj * g[5];
            points(k, 2) = row[static_cast<std::size_t>(i)];
            ++k;
        }
    }
    if (k != count)
        fail(path, file_changed_while_read());
    return terrain;
}
