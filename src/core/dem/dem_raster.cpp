#include "core/dem/dem_raster.h"
#include "core/dem/gap_fill.h"
#include "core/dem/terrain_cells.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include "core/io/file_replacement.h"
#include "core/memory_check.h"
#include "core/model/checks.h"
#include "core/io/gdal_support.h"
#include "core/parallel.h"
#include "core/quendal_error.h"

namespace
{
constexpr double max_cells = 250e6;
// What a cell costs while the DEM is made: the sums (8 bytes) and counts (4) of the terrain
// points, the cells (4), GDAL's copy of them and its fill's two work rasters (12), the
// compressed file in memory (at most 4).
constexpr double dem_bytes_per_cell = 32;

struct dataset_closer
{
    void operator()(void* d) const
    {
        if (d)
            GDALClose(d);
    }
};
using dataset = std::unique_ptr<void, dataset_closer>;

// The cells as a GDAL dataset, without a copy: GDAL reads and writes them where they are.
dataset dataset_over(const dem_raster& dem)
{
    char name[160];
    std::snprintf(name, sizeof name, "MEM:::DATAPOINTER=%p,PIXELS=%d,LINES=%d,BANDS=1,DATATYPE=Float32",
                  static_cast<const void*>(dem.cells.data()), dem.grid.columns, dem.grid.rows);
    dataset d(GDALOpen(name, GA_Update));
    if (!d)
        throw QuendalError("Cannot make the DEM in memory: " + gdal_reason("GDAL refused it") + ".");
    double g[6] = {dem.grid.left, dem.grid.cell_width, 0, dem.grid.top, 0, -dem.grid.cell_height};
    GDALSetGeoTransform(d.get(), g);
    GDALRasterBandH band = GDALGetRasterBand(d.get(), 1);
    GDALSetRasterNoDataValue(band, dem.no_data);
    // What GIS shows in its legend, and the statistics it stretches the colours by.
    GDALSetDescription(band, "bed and terrain elevation");
    GDALSetRasterUnitType(band, "m");
    double low = INFINITY, high = -INFINITY, sum = 0, squares = 0, count = 0;
    for (const float v : dem.cells)
        if (v != static_cast<float>(dem.no_data) && std::isfinite(v)) {
            low = std::min(low, double(v));
            high = std::max(high, double(v));
            sum += v;
            squares += double(v) * v;
            ++count;
        }
    if (count > 0) {
        const double mean = sum / count;
        GDALSetRasterStatistics(band, low, high, mean, std::sqrt(std::max(0.0, squares / count - mean * mean)));
    }
    if (!dem.crs_wkt.empty())
        GDALSetProjection(d.get(), dem.crs_wkt.c_str());
    return d;
}
} // namespace

namespace
{
// Each cell the mean elevation of the terrain points in it, or no_data; whether any cell
// was left without a point.
bool mean_cells(const arma::mat& terrain, dem_raster& dem, const step_progress& steps)
{
    const arma::uword n = terrain.n_cols < 3 ? 0 : terrain.n_rows; // no column to point into
    const unsigned threads = cell_threads(static_cast<double>(n));
    // Batches of a tenth of the points (at least 4 million): their lists cost at most a
    // twentieth of the matrix beside it.
    const arma::uword batch = std::max<arma::uword>(4'000'000, n / 10);
    terrain_sums sums(dem.grid, threads, static_cast<double>(std::min(batch, n)));
    const double* xs = n ? terrain.colptr(0) : nullptr;
    const double* ys = n ? terrain.colptr(1) : nullptr;
    const double* zs = n ? terrain.colptr(2) : nullptr;
    // The calling thread's share tells the watcher how far the batch is every 16,384 points
    // (a dialog hears from its own thread only); a Cancel stops every core at its next look.
    constexpr arma::uword between_looks = arma::uword{1} << 14;
    std::atomic<bool> stop{false};
    for (arma::uword first = 0; first < n; first += batch) {
        const arma::uword size = std::min(batch, n - first);
        sums.add_batch([&](unsigned t, terrain_sums& into) {
            const arma::uword begin = first + size * t / threads, end = first + size * (t + 1) / threads;
            for (arma::uword from = begin; from < end; from += between_looks) {
                if (from > begin) {
                    if (stop.load(std::memory_order_relaxed))
                        return;
                    const double done = static_cast<double>(first + (from - begin) * threads) / static_cast<double>(n);
                    if (t == 0 && !steps.may_go_on(0.9 * std::min(done, 1.0))) {
                        stop.store(true);
                        return;
                    }
                }
                for (arma::uword i = from, to = std::min(from + between_looks, end); i < to; ++i)
                    into.add(t, xs[i], ys[i], zs[i]);
            }
        });
        if (stop)
            throw job_cancelled();
        steps.report(0.9 * static_cast<double>(first + size) / static_cast<double>(n));
    }
    return sums.means(dem.cells, dem.no_data);
}

// GDAL's progress callback: how far the step is, and whether to go on.
int CPL_STDCALL gdal_progress(double fraction, const char*, void* steps)
{
    return static_cast<const step_progress*>(steps)->may_go_on(fraction) ? TRUE : FALSE;
}

// Cells without points but with data within two cells take a value from their
// neighbours (GDAL's fill of gaps).
constexpr double gap_search_cells = 2;

// Fills the gaps of `band`, whole rows of the DEM's width. False when GDAL failed or was
// stopped by `progress`.
bool fill_band(std::vector<float>& band, const dem_raster& dem, GDALProgressFunc progress, void* progress_data)
{
    dem_raster part;
    part.grid = dem.grid;
    part.grid.rows = static_cast<int>(band.size() / static_cast<std::size_t>(dem.grid.columns));
    part.no_data = dem.no_data;
    part.cells.swap(band);
    const dataset d = dataset_over(part);
    // The fill's work rasters stay in memory: never files in the current folder, where the
    // user may not write and from where a stopped run could not remove them.
    const char* fill_options[] = {"TEMP_FILE_DRIVER=MEM", nullptr};
    const CPLErr filled = GDALFillNodata(GDALGetRasterBand(d.get(), 1), nullptr, gap_search_cells, 0, 0,
                                         const_cast<char**>(fill_options), progress, progress_data);
    part.cells.swap(band);
    return filled == CE_None;
}

// GDAL's fill works on bands of rows, one a core: a cell's value comes only from cells within
// the search distance, so each band is filled with a margin of rows around it, and only its
// own rows are kept. Bands without a gap are left alone. Ours (gap_fill.h) fills every row
// on its own.
void fill_gaps(dem_raster& dem, const step_progress& steps, gap_filler filler)
{
    if (filler == gap_filler::own) {
        fill_gaps_within(dem, gap_search_cells, steps);
        return;
    }
    register_gdal();
    const quiet_gdal quiet;
    const std::size_t width = static_cast<std::size_t>(dem.grid.columns);
    const int rows = dem.grid.rows;
    const int bands = static_cast<int>(threads_for(static_cast<double>(rows) * width >= 1e6));
    const int halo = 8; // rows: well beyond the search distance
    struct band_work
    {
        int first = 0, last = 0, from = 0;
        std::vector<float> cells;
    };
    std::vector<band_work> work(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        band_work& w = work[static_cast<std::size_t>(b)];
        w.first = rows * b / bands;
        w.last = rows * (b + 1) / bands;
        const auto own = dem.cells.begin() + static_cast<std::ptrdiff_t>(w.first * width);
        const auto own_end = dem.cells.begin() + static_cast<std::ptrdiff_t>(w.last * width);
        if (std::find(own, own_end, dem.no_data) == own_end)
            continue; // no gap: nothing to fill
        w.from = std::max(0, w.first - halo);
        const int to = std::min(rows, w.last + halo);
        w.cells.assign(dem.cells.begin() + static_cast<std::ptrdiff_t>(w.from * width),
                       dem.cells.begin() + static_cast<std::ptrdiff_t>(to * width));
    }
    // The first band reports (on the calling thread, where the watcher lives); the others
    // stop when it is told to.
    struct watch
    {
        const step_progress* steps; // the first band's only
        std::atomic<bool>* stop;
    };
    std::atomic<bool> stop{false};
    const auto check = [](double fraction, const char*, void* data) -> int {
        const watch* w = static_cast<const watch*>(data);
        if (w->steps && !w->steps->may_go_on(fraction))
            *w->stop = true;
        return !*w->stop;
    };
    std::atomic<bool> failed{false};
    in_parallel(work.size(), [&](std::size_t b) {
        band_work& w = work[b];
        watch watching{b == 0 ? &steps : nullptr, &stop};
        if (!w.cells.empty() && !fill_band(w.cells, dem, check, &watching))
            failed = true;
    });
    if (stop || steps.cancelled())
        throw job_cancelled();
    if (failed)
        throw QuendalError("Cannot fill the gaps of the DEM: " + gdal_reason("GDAL refused it") + ".");
    for (const band_work& w : work)
        if (!w.cells.empty())
            std::copy(w.cells.begin() + static_cast<std::ptrdiff_t>((w.first - w.from) * width),
                      w.cells.begin() + static_cast<std::ptrdiff_t>((w.last - w.from) * width),
                      dem.cells.begin() + static_cast<std::ptrdiff_t>(w.first * width));
}
} // namespace

namespace
{
std::string count_text(double n)
{
    return std::isfinite(n) && n < 1e18 ? std::to_string(static_cast<long long>(n)) : "countless";
}
} // namespace

raster_geometry grid_for_extent(double min_x, double max_x, double min_y, double max_y, double cell,
                                const std::string& field, double edge_x, double edge_y)
{
    if (!std::isfinite(cell) || !(cell > 0))
        throw input_refused(field + ": the cell size must be a number of metres above 0.");
    raster_geometry g;
    g.cell_width = g.cell_height = cell;
    // The left edge at or left of the westernmost point; the top edge at or above the
    // northernmost (a point on it falls in the first row, so no row is empty).
    g.left = edge_x + std::floor((min_x - edge_x) / cell) * cell;
    g.top = edge_y + std::ceil((max_y - edge_y) / cell) * cell;
    // Counted in doubles: an extent of the largest numbers, or a cell of 1e-300, overflows
    // any integer, and is refused before anything is allocated.
    const double columns = std::floor((max_x - g.left) / cell) + 1;
    const double rows = std::floor((g.top - min_y) / cell) + 1;
    const double cells = columns * rows;
    if (!(cells <= max_cells))
        throw input_refused(field + ": cells of " + checks::num(cell) + " m over this terrain make " +
                            count_text(columns) + " x " + count_text(rows) +
                            " cells; a DEM has at most 250 million. Choose larger cells.");
    // Cells finer than a billionth of the coordinates have edges the coordinates cannot tell apart.
    const double largest = std::max({std::fabs(min_x), std::fabs(max_x), std::fabs(min_y), std::fabs(max_y)});
    if (!(columns >= 1 && rows >= 1 && g.left <= min_x && g.top >= max_y && cell >= 1e-9 * largest))
        throw input_refused(field + ": cells of " + checks::num(cell) + " m are too small for coordinates as large as " +
                            "this terrain's (x about " + checks::num(max_x) + "); choose larger cells.");
    require_memory_for(cells * dem_bytes_per_cell, "A DEM of " + count_text(columns) + " x " + count_text(rows) + " cells",
                       "Choose larger cells.");
    g.columns = static_cast<int>(columns);
    g.rows = static_cast<int>(rows);
    return g;
}

std::optional<std::pair<double, double>> lattice_offset(const arma::mat& terrain, double cell)
{
    if (terrain.n_rows < 4 || terrain.n_cols < 2 || !(cell > 0))
        return std::nullopt;
    const arma::uword step = std::max<arma::uword>(1, terrain.n_rows / 4096);
    double offset[2] = {NAN, NAN};
    const double tolerance = 1e-6 * cell;
    for (int axis = 0; axis < 2; ++axis)
        for (arma::uword i = 0; i < terrain.n_rows; i += step) {
            const double v = terrain(i, static_cast<arma::uword>(axis));
            if (!std::isfinite(v))
                continue;
            const double r = v - std::floor(v / cell) * cell;
            if (std::isnan(offset[axis])) {
                offset[axis] = r;
                continue;
            }
            const double d = std::fabs(r - offset[axis]);
            if (std::min(d, cell - d) > tolerance)
                return std::nullopt;
        }
    if (std::isnan(offset[0]) || std::isnan(offset[1]))
        return std::nullopt;
    return std::pair{offset[0], offset[1]};
}

std::optional<terrain_lattice> lattice_under(const arma::mat& terrain, double cell)
{
    // The widest spacing that divides the cell; at most 8 points a cell's side, beyond which
    // any rounding of the coordinates (to centimetres) would pass for a lattice.
    for (int m = 1; m <= 8; ++m)
        if (const auto offset = lattice_offset(terrain, cell / m))
            return terrain_lattice{cell / m, offset->first, offset->second};
    return std::nullopt;
}

namespace
{
struct terrain_extent
{
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    double points = 0; // with finite x, y and an elevation
};

// The extent of the points with finite x, y and an elevation, each core taking a share.
terrain_extent extent_of(const arma::mat& terrain)
{
    if (terrain.n_rows == 0 || terrain.n_cols < 3)
        return {};
    const double* xs = terrain.colptr(0);
    const double* ys = terrain.colptr(1);
    const double* zs = terrain.colptr(2);
    const arma::uword n = terrain.n_rows;
    const unsigned shares = threads_for(n >= 1'000'000);
    std::vector<terrain_extent> part(shares);
    in_parallel(shares, [&](std::size_t s) {
        terrain_extent& e = part[s];
        for (arma::uword i = n * s / shares, end = n * (s + 1) / shares; i < end; ++i) {
            const double x = xs[i], y = ys[i];
            if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(zs[i]))
                continue;
            e.min_x = std::min(e.min_x, x);
            e.max_x = std::max(e.max_x, x);
            e.min_y = std::min(e.min_y, y);
            e.max_y = std::max(e.max_y, y);
            ++e.points;
        }
    });
    terrain_extent all;
    for (const terrain_extent& e : part) {
        all.min_x = std::min(all.min_x, e.min_x);
        all.max_x = std::max(all.max_x, e.max_x);
        all.min_y = std::min(all.min_y, e.min_y);
        all.max_y = std::max(all.max_y, e.max_y);
        all.points += e.points;
    }
    return all;
}
} // namespace

raster_geometry grid_over(const arma::mat& terrain, double cell, const std::string& field, cell_alignment align)
{
    if (!std::isfinite(cell) || !(cell > 0))
        throw input_refused(field + ": the cell size must be a number of metres above 0.");
    const terrain_extent e = extent_of(terrain);
    std::optional<terrain_lattice> lattice;
    if (align != cell_alignment::edge && e.min_x <= e.max_x)
        lattice = lattice_under(terrain, cell);
    return grid_for_points(e.min_x, e.max_x, e.min_y, e.max_y, e.points, lattice, cell, field);
}

raster_geometry grid_for_points(double min_x, double max_x, double min_y, double max_y, double points,
                                const std::optional<terrain_lattice>& lattice, double cell, const std::string& field)
{
    if (!std::isfinite(cell) || !(cell > 0))
        throw input_refused(field + ": the cell size must be a number of metres above 0.");
    if (!(min_x <= max_x))
        throw input_refused("The terrain holds no point with an elevation: there is nothing to make a DEM of.");
    double edge_x = 0, edge_y = 0;
    if (lattice) {
        // Edges halfway between the lattice's points: a cell of m spacings holds m x m
        // points whose centroid is its centre.
        edge_x = lattice->offset_x - lattice->spacing / 2;
        edge_y = lattice->offset_y - lattice->spacing / 2;
    }
    const raster_geometry g = grid_for_extent(min_x, max_x, min_y, max_y, cell, field, edge_x, edge_y);
    // A grid far finer than its points is almost all gaps, and only costs time and memory.
    const double cells = static_cast<double>(g.columns) * g.rows;
    if (cells > 100 * points)
        throw input_refused(field + ": cells of " + checks::num(cell) + " m over this terrain make " +
                            count_text(g.columns) + " x " + count_text(g.rows) + " cells for " + count_text(points) +
                            " terrain points, more than 100 cells a point: the DEM would be almost all "
                            "gaps. Choose larger cells (about " +
                            checks::num(cell * std::ceil(std::sqrt(cells / points))) + " m gives a point a cell).");
    return g;
}

dem_raster terrain_cells(const arma::mat& terrain, const raster_geometry& grid, float no_data, step_progress steps,
                         gap_filler fill)
{
    dem_raster dem;
    dem.grid = grid;
    dem.no_data = no_data;
    steps.begin("cells");
    const bool any_gap = mean_cells(terrain, dem, steps);
    steps.finish();
    steps.begin("gaps");
    if (any_gap)
        fill_gaps(dem, steps, fill);
    steps.finish();
    return dem;
}

dem_raster terrain_cells_of_means(std::vector<float> means, const raster_geometry& grid, float no_data,
                                  step_progress steps, gap_filler fill)
{
    dem_raster dem;
    dem.grid = grid;
    dem.no_data = no_data;
    steps.begin("cells");
    bool any_gap = false;
    for (float& v : means)
        if (std::isnan(v)) {
            v = no_data;
            any_gap = true;
        }
    dem.cells = std::move(means);
    steps.finish();
    steps.begin("gaps");
    if (any_gap)
        fill_gaps(dem, steps, fill);
    steps.finish();
    return dem;
}

namespace
{
bool holds_elevation(const arma::mat& points, float value)
{
    if (points.n_rows == 0 || points.n_cols < 3)
        return false;
    const double* z = points.colptr(2);
    return std::any_of(z, z + points.n_rows, [value](double e) { return static_cast<float>(e) == value; });
}
} // namespace

float no_data_for(const arma::mat& terrain, const arma::mat& site)
{
    if (!holds_elevation(terrain, dem_raster::default_no_data) && !holds_elevation(site, dem_raster::default_no_data))
        return dem_raster::default_no_data;
    const float lowest = -std::numeric_limits<float>::max();
    if (holds_elevation(terrain, lowest) || holds_elevation(site, lowest))
        throw input_refused("The elevations hold both -9999 and the lowest Float32 value; no value is left to mark "
                            "the DEM's cells without data.");
    return lowest;
}

void require_float32_elevations(const arma::mat& points, const std::string& what)
{
    if (points.n_rows == 0 || points.n_cols < 3)
        return;
    const double limit = std::numeric_limits<float>::max();
    const double* zs = points.colptr(2);
    for (arma::uword i = 0; i < points.n_rows; ++i) {
        const double z = zs[i];
        if (std::isfinite(z) && std::fabs(z) > limit)
            throw input_refused(what + " point " + std::to_string(i + 1) + " (x = " + checks::num(points(i, 0)) +
                                ", y = " + checks::num(points(i, 1)) + ") has the elevation " + checks::num(z) +
                                ", which a Float32 DEM cannot hold.");
    }
}

std::string crs_wkt_of(const std::string& text, const std::string& field)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::string input = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (input.find_first_not_of("0123456789") == std::string::npos)
        input = "EPSG:" + input;
    const quiet_gdal quiet;
    OGRSpatialReference srs;
    char* wkt = nullptr;
    if (srs.SetFromUserInput(input.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE ||
        srs.exportToWkt(&wkt) != OGRERR_NONE || !wkt) {
        CPLFree(wkt);
        throw input_refused(field + ": \"" + input + "\" is not a coordinate system; give an EPSG code such as 5514 or EPSG:32633, or WKT.");
    }
    std::string result = wkt;
    CPLFree(wkt);
    return result;
}

std::string crs_as_typed(const std::string& text)
{
    const quiet_gdal quiet;
    OGRSpatialReference srs;
    if (text.empty() || srs.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
                            OGRERR_NONE)
        return text;
    // A WKT written without its authority may still be EPSG's; GDAL tells which.
    if (!srs.GetAuthorityCode(nullptr))
        srs.AutoIdentifyEPSG();
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    if (authority && code && std::string(authority) == "EPSG")
        return std::string("EPSG:") + code;
    return text;
}

void write_dem(const dem_raster& dem, const std::string& path, dem_format format, step_progress steps)
{
    steps.begin("GeoTIFF");
    register_gdal();
    file_replacement out(path); // refuses an unwritable place before any work
    static std::atomic<int> serial{0};
    const std::string memory_file = "/vsimem/quendal_dem_" + std::to_string(++serial) + ".tif";
    {
        const quiet_gdal quiet;
        const dataset source = dataset_over(dem);
        // The tiles are compressed on every core.
        const char* gtiff_options[] = {"TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3", "BIGTIFF=IF_SAFER",
                                       "NUM_THREADS=ALL_CPUS", nullptr};
        const char* cog_options[] = {"COMPRESS=DEFLATE", "PREDICTOR=YES", "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS",
                                     nullptr};
        const bool cog = format == dem_format::cog;
        GDALDriverH driver = GDALGetDriverByName(cog ? "COG" : "GTiff");
        dataset copy(driver ? GDALCreateCopy(driver, memory_file.c_str(), source.get(), FALSE,
                                             const_cast<char**>(cog ? cog_options : gtiff_options), gdal_progress,
                                             &steps)
                            : nullptr);
        if (!copy) {
            VSIUnlink(memory_file.c_str());
            if (steps.cancelled())
                throw job_cancelled();
            throw QuendalError("Cannot write \"" + path + "\": " + gdal_reason("GDAL cannot make the GeoTIFF") + ".");
        }
    }
    // GDAL may finish the copy although its last call was cancelled.
    if (steps.cancelled()) {
        VSIUnlink(memory_file.c_str());
        throw job_cancelled();
    }
    vsi_l_offset size = 0;
    GByte* bytes = VSIGetMemFileBuffer(memory_file.c_str(), &size, FALSE);
    errno = 0;
    const bool written = bytes && std::fwrite(bytes, 1, size, out.stream()) == size;
    const int error = errno;
    VSIUnlink(memory_file.c_str());
    if (!written)
        throw QuendalError("Cannot write \"" + path + "\": " +
                           (error ? std::strerror(error) : "the disk refused the data (is it full?)") + ".");
    // A Cancel up to the moment the file would replace the old one is still honoured.
    steps.report(1);
    out.commit();
    steps.finish();
}
