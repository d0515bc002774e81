/*
 * Builds a QGIS project for a set of results as XML text and packs it into a .qgz, which is a zip
 * holding one .qgs. layers_of lists the layers with their sources and styles, and
 * qgis_project_text writes each one into the layer tree, the layer definitions and the drawing
 * order, tied together by a shared id. write_qgis_project zips that text in GDAL's memory file
 * system and hands the bytes to write_text_file.
 */
#include "core/project/qgis_project.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include "core/io/point_files.h"
#include "core/project/results_styles.h"
#include "core/quendal_error.h"

namespace
{
// Works in one pass, so the ampersands it adds are not escaped again. Single quotes can stay, as
// the attributes filled with this text stand in double quotes.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A file as the project names it: relative to the project's folder where it lies below it.
std::string source_of(const std::string& file, const std::string& project_path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::absolute(project_path, error).parent_path();
    const fs::path target = fs::absolute(file, error).lexically_normal();
    const fs::path relative = target.lexically_relative(folder);
    // An empty path means there is no common root, and a leading .. means the file lies outside
    // the project's folder; both are named in full.
    if (relative.empty() || relative.begin()->string() == "..")
        return target.string();
    return "./" + relative.string();
}

std::string srs_of(const std::string& wkt)
{
    return wkt.empty() ? std::string()
                       : "<srs><spatialrefsys nativeFormat=\"Wkt\"><wkt>" + escaped(wkt) + "</wkt></spatialrefsys></srs>";
}

struct map_layer
{
    std::string id, name, type, geometry, source, provider, style;
};

std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// The DEM coloured from deep blue (the bed) through green to brown (the banks), half
// transparent over its hillshade.
std::string colour_ramp(double low, double high)
{
    // Each stop is a fraction of the way from low to high. With low 240 and high 250, the stop at
    // 0.35 lies at 243.500.
    const struct
    {
        double at;
        const char* colour;
        const char* label;
    } stops[] = {{0, "#08306b", "bed"}, {0.35, "#4292c6", ""}, {0.6, "#74c476", ""}, {0.8, "#d9c27a", ""},
                 {1, "#8c510a", "banks"}};
    std::string items;
    // Only the stops with a label of their own get a word in front, so the legend reads "bed
    // 240.000 m", then "243.500 m".
    for (const auto& s : stops)
        items += "<item alpha=\"255\" value=\"" + number(low + (high - low) * s.at) + "\" label=\"" +
                 (*s.label ? std::string(s.label) + " " : std::string()) + number(low + (high - low) * s.at) +
                 " m\" color=\"" + s.colour + "\"/>";
    return "<pipe><rasterrenderer type=\"singlebandpseudocolor\" band=\"1\" opacity=\"0.6\" alphaBand=\"-1\" "
           "classificationMin=\"" +
           number(low) + "\" classificationMax=\"" + number(high) +
           "\"><rastershader><colorrampshader colorRampType=\"INTERPOLATED\" classificationMode=\"1\" clip=\"0\" "
           "minimumValue=\"" +
           number(low) + "\" maximumValue=\"" + number(high) + "\">" + items +
           "</colorrampshader></rastershader></rasterrenderer></pipe>";
}

std::string hillshade()
{
    return "<pipe><rasterrenderer type=\"hillshade\" band=\"1\" opacity=\"1\" alphaBand=\"-1\" azimuth=\"315\" "
           "angle=\"45\" zfactor=\"1\" multidirection=\"0\"/></pipe>";
}

// A layer's renderer and labels as the style's QML holds them (its root element's content).
std::string style_body(const std::string& qml)
{
    // The first > after "<qgis" ends the root's opening tag, so anything before the root, such as
    // a doctype, is dropped along with it. Both the opening and the closing tag must be in the
    // style.
    const auto open = qml.find('>', qml.find("<qgis"));
    const auto close = qml.rfind("</qgis>");
    return qml.substr(open + 1, close - open - 1);
}

std::vector<map_layer> layers_of(const qgis_project_inputs& in, const std::string& path)
{
    // All four vector layers share this one file, and the part after |layername= picks the table
    // within it.
    const std::string gpkg = source_of(in.gpkg, path);
    std::vector<map_layer> layers = {
        {"channel", "Channel outline", "vector", "Polygon", gpkg + "|layername=channel", "ogr",
         style_body(channel_style())},
        {"thalweg", "Thalweg", "vector", "Line", gpkg + "|layername=thalweg", "ogr", style_body(thalweg_style())},
        {"cross_sections", "Cross-sections", "vector", "Line", gpkg + "|layername=cross_sections", "ogr",
         style_body(cross_section_style())},
        {"bed_points", "Bed points (depth below water)", "vector", "Point", gpkg + "|layername=bed_points", "ogr",
         style_body(depth_style())},
    };
    // Without a DEM there are no raster layers, and low and high go unused.
    if (!in.dem.empty()) {
        const std::string dem = source_of(in.dem, path);
        // The colours come before the hillshade because QGIS draws earlier layers on top, and the
        // half-transparent colours need the relief beneath them.
        layers.push_back({"dem_colour", "Bed and terrain elevation (m)", "raster", "", dem, "gdal",
                          colour_ramp(in.low, in.high)});
        layers.push_back({"dem_hillshade", "Hillshade", "raster", "", dem, "gdal", hillshade()});
    }
    return layers;
}
} // namespace

std::string qgis_project_text(const qgis_project_inputs& in, const std::string& path)
{
    const std::vector<map_layer> layers = layers_of(in, path);
    std::string tree, order, maps;
    for (const map_layer& l : layers) {
        // The same id has to appear in the tree, the order and the layer itself, as QGIS matches
        // the three by it.
        const std::string id = "quendal_" + l.id;
        tree += "<layer-tree-layer id=\"" + id + "\" name=\"" + escaped(l.name) + "\" source=\"" + escaped(l.source) +
                "\" providerKey=\"" + l.provider + "\" checked=\"Qt::Checked\" expanded=\"1\"><customproperties/>"
                "</layer-tree-layer>";
        order += "<layer id=\"" + id + "\"/>";
        maps += "<maplayer type=\"" + l.type + "\"" + (l.geometry.empty() ? "" : " geometry=\"" + l.geometry + "\"") +
                "><id>" + id + "</id><datasource>" + escaped(l.source) + "</datasource><layername>" + escaped(l.name) +
                "</layername>" + srs_of(in.crs_wkt) + "<provider encoding=\"UTF-8\">" + l.provider + "</provider>" +
                l.style + "</maplayer>";
    }
    const std::string crs = in.crs_wkt.empty() ? std::string()
                                               : "<projectCrs><spatialrefsys nativeFormat=\"Wkt\"><wkt>" +
                                                     escaped(in.crs_wkt) + "</wkt></spatialrefsys></projectCrs>";
    return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
           "<qgis projectname=\"Quendal results\" version=\"3.22.0\">"
           "<homePath path=\"\"/><title>Quendal results</title>" +
           crs + "<layer-tree-group><customproperties/>" + tree + "</layer-tree-group><projectlayers>" + maps +
           "</projectlayers><layerorder>" + order +
           "</layerorder><properties><Paths><Absolute type=\"bool\">false</Absolute></Paths>" +
           // QGIS reads the project's coordinate system only where projections are on.
           (in.crs_wkt.empty() ? std::string() : "<SpatialRefSys><ProjectionsEnabled type=\"int\">1</ProjectionsEnabled></SpatialRefSys>") +
           "</properties></qgis>\n";
}

void write_qgis_project(const qgis_project_inputs& in, const std::string& path)
{
    const std::string text = qgis_project_text(in, path);
    // The zip is made in memory, then written as any file: whole or not at all.
    static int serial = 0;
    // The counter gives each call its own name in memory, apart from those of earlier calls.
    const std::string memory = "/vsimem/quendal_project_" + std::to_string(++serial) + ".qgz";
    void* zip = CPLCreateZip(memory.c_str(), nullptr);
    if (!zip)
        throw QuendalError("Cannot make the QGIS project \"" + path + "\": the zip could not be started.");
    // The inner file takes the name of the outer one: results.qgz holds results.qgs.
    const std::string inner = std::filesystem::path(path).stem().string() + ".qgs";
    const bool written = CPLCreateFileInZip(zip, inner.c_str(), nullptr) == CE_None &&
                         CPLWriteFileInZip(zip, text.data(), static_cast<int>(text.size())) == CE_None &&
                         CPLCloseFileInZip(zip) == CE_None;
    // The zip's directory is written on closing, so the bytes are complete only after this.
    CPLCloseZip(zip);
    vsi_l_offset size = 0;
    // FALSE leaves the buffer with the memory file, so the bytes must be copied into zipped before
    // the unlink below frees them.
    GByte* bytes = VSIGetMemFileBuffer(memory.c_str(), &size, FALSE);
    const std::string zipped = written && bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
    VSIUnlink(memory.c_str());
    // Empty stands for a failed step as well as a missing buffer. The test follows the unlink, so
    // the memory file is gone before the throw.
    if (zipped.empty())
        throw QuendalError("Cannot make the QGIS project \"" + path + "\": the zip could not be written.");
    write_text_file(zipped, path);
}
