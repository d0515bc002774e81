#include "core/io/vector_output.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "core/io/file_replacement.h"
#include "core/io/gdal_support.h"
#include "core/io/point_files.h"
#include "core/quendal_error.h"

const char* vector_driver_for(const std::string& path, const std::string& what)
{
    const std::string ext = lower_extension(path);
    if (ext == "gpkg")
        return "GPKG";
    if (ext == "shp")
        return "ESRI Shapefile";
    if (ext == "geojson" || ext == "json")
        return "GeoJSON";
    throw input_refused(what + ": \"" + path + "\" is not a vector file Quendal writes; end its name in .gpkg, .shp or .geojson.");
}

std::unique_ptr<OGRSpatialReference> spatial_reference(const std::string& text)
{
    if (text.empty())
        return nullptr;
    auto srs = std::make_unique<OGRSpatialReference>();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const quiet_gdal quiet;
    // A bare number is an EPSG code, as the settings and --crs take it.
    const std::string input = text.find_first_not_of("0123456789") == std::string::npos ? "EPSG:" + text : text;
    if (srs->SetFromUserInput(input.c_str()) != OGRERR_NONE)
        return nullptr;
    return srs;
}

namespace
{
std::string base_of(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
}
} // namespace

void write_vector_file(const std::string& path, const std::string& what, const std::function<void(GDALDataset&)>& fill)
{
    register_gdal();
    const char* driver_name = vector_driver_for(path, what);
    static std::atomic<int> serial{0};
    const std::string folder = "/vsimem/quendal_vector_" + std::to_string(++serial);
    const std::string ext = lower_extension(path);
    const std::string made = folder + "/made." + ext;
    struct remove_folder
    {
        std::string folder;
        ~remove_folder() { VSIRmdirRecursive(folder.c_str()); }
    } cleanup{folder};
    {
        const quiet_gdal quiet;
        VSIMkdir(folder.c_str(), 0755);
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
        std::unique_ptr<GDALDataset> d(driver ? driver->Create(made.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
        if (!d)
            throw QuendalError("Cannot write \"" + path + "\": " + gdal_reason("GDAL cannot make the file") + ".");
        fill(*d);
        CPLErrorReset();
        d.reset(); // closed: every file complete
        if (CPLGetLastErrorType() >= CE_Failure)
            throw QuendalError("Cannot write \"" + path + "\": " + gdal_reason("GDAL cannot finish the file") + ".");
    }
    // Every file made (a Shapefile's .shp, .shx, .dbf, .prj, .cpg) replaces its target at once.
    char** names = VSIReadDir(folder.c_str());
    std::vector<std::string> parts;
    for (char** n = names; n && *n; ++n)
        if (ext == "shp" ? std::strcmp(*n, ".") != 0 && std::strcmp(*n, "..") != 0
                         : std::strcmp(*n, ("made." + ext).c_str()) == 0)
            parts.emplace_back(*n);
    CSLDestroy(names);
    std::vector<std::unique_ptr<file_replacement>> outs;
    for (const std::string& part : parts) {
        const std::string target = ext == "shp" ? base_of(path) + part.substr(part.find_last_of('.')) : path;
        outs.push_back(std::make_unique<file_replacement>(target));
        vsi_l_offset size = 0;
        GByte* bytes = VSIGetMemFileBuffer((folder + "/" + part).c_str(), &size, FALSE);
        errno = 0;
        if (!bytes || std::fwrite(bytes, 1, size, outs.back()->stream()) != size)
            throw QuendalError("Cannot write \"" + target + "\": " +
                               (errno ? std::strerror(errno) : "the disk refused the data (is it full?)") + ".");
    }
    for (const auto& out : outs)
        out->commit();
}
