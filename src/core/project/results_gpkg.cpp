#include "core/project/results_gpkg.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/dem/channel.h"
#include "core/io/gdal_support.h"
#include "core/io/vector_output.h"
#include "core/quendal_error.h"
#include "core/view/site_depths.h"

namespace
{
OGRLayer& new_layer(GDALDataset& d, const char* name, const OGRSpatialReference* srs, OGRwkbGeometryType type,
                    const std::vector<std::pair<const char*, OGRFieldType>>& fields)
{
    OGRLayer* layer = d.CreateLayer(name, const_cast<OGRSpatialReference*>(srs), type, nullptr);
    if (!layer)
        throw QuendalError(std::string("Cannot make the layer ") + name + ": " + gdal_reason("GDAL refused it") + ".");
    for (const auto& [field, kind] : fields) {
        OGRFieldDefn defn(field, kind);
        if (layer->CreateField(&defn) != OGRERR_NONE)
            throw QuendalError(std::string("Cannot make the field ") + field + ": " + gdal_reason("GDAL refused it") + ".");
    }
    return *layer;
}

void add(OGRLayer& layer, OGRFeature& feature)
{
    if (layer.CreateFeature(&feature) != OGRERR_NONE)
        throw QuendalError(std::string("Cannot write to the layer ") + layer.GetName() + ": " +
                           gdal_reason("GDAL refused a feature") + ".");
}

void set_number(OGRFeature& f, const char* field, double value)
{
    if (std::isfinite(value))
        f.SetField(field, value);
    else
        f.SetFieldNull(f.GetFieldIndex(field));
}

// The report's numbers a cross-section line carries, by field.
const std::pair<const char*, double hydraulic_line::*> report_fields[] = {
    {"distance", &hydraulic_line::distance},     {"water_level", &hydraulic_line::water_level},
    {"slope", &hydraulic_line::slope},           {"width", &hydraulic_line::width},
    {"area", &hydraulic_line::area},             {"q", &hydraulic_line::q_run_formula},
    {"perimeter", &hydraulic_line::perimeter},   {"hydraulic_radius", &hydraulic_line::radius},
    {"mean_depth", &hydraulic_line::mean_depth}, {"max_depth", &hydraulic_line::max_depth},
    {"velocity", &hydraulic_line::velocity},     {"froude", &hydraulic_line::froude},
    {"q_manning", &hydraulic_line::q_manning}};

void write_cross_sections(GDALDataset& d, const project& p, const OGRSpatialReference* srs)
{
    std::vector<std::pair<const char*, OGRFieldType>> fields{{"number", OFTInteger}};
    for (const auto& [name, member] : report_fields)
        fields.emplace_back(name, OFTReal);
    fields.emplace_back("verdict", OFTString);
    OGRLayer& layer = new_layer(d, "cross_sections", srs, wkbLineString, fields);
    int k = 0;
    for (const hydraulic_line& h : p.hydraulic_report()) {
        if (!h.cross_section)
            continue;
        const arma::uword first = 2 * static_cast<arma::uword>(k), second = first + 1;
        ++k;
        if (second >= p.xs_points.n_rows)
            break;
        OGRFeature f(layer.GetLayerDefn());
        f.SetField("number", k);
        for (const auto& [name, member] : report_fields)
            set_number(f, name, h.*member);
        f.SetField("verdict", h.verdict.c_str());
        OGRLineString line;
        line.addPoint(p.xs_points(first, 0), p.xs_points(first, 1));
        line.addPoint(p.xs_points(second, 0), p.xs_points(second, 1));
        f.SetGeometry(&line);
        add(layer, f);
    }
}

void write_channel(GDALDataset& d, const project& p, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "channel", srs, wkbPolygon, {{"cross_sections", OFTInteger}});
    const arma::mat outline =
        channel_outline(p.finished_sections(), p.site_points, *p.run_site_type, p.run_points_between);
    if (outline.n_rows < 3)
        return;
    OGRLinearRing ring;
    for (arma::uword i = 0; i < outline.n_rows; ++i)
        ring.addPoint(outline(i, 0), outline(i, 1));
    ring.closeRings();
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRFeature f(layer.GetLayerDefn());
    f.SetField("cross_sections", static_cast<int>(p.xs_points.n_rows / 2));
    f.SetGeometry(&polygon);
    add(layer, f);
}

void write_site(GDALDataset& d, const project& p, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "site", srs, wkbPoint25D, {{"depth", OFTReal}, {"z", OFTReal}});
    const arma::vec depth = depths_below_water(p.site_points, p.xs_table);
    d.StartTransaction();
    for (arma::uword i = 0; i < p.site_points.n_rows; ++i) {
        OGRFeature f(layer.GetLayerDefn());
        set_number(f, "depth", depth(i));
        set_number(f, "z", p.site_points(i, 2));
        OGRPoint point(p.site_points(i, 0), p.site_points(i, 1), p.site_points(i, 2));
        f.SetGeometry(&point);
        add(layer, f);
    }
    d.CommitTransaction();
}

// The deepest point of each finished cross-section, joined from the first (upstream).
void write_thalweg(GDALDataset& d, const project& p, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "thalweg", srs, wkbLineString25D, {{"points", OFTInteger}});
    const arma::cube& sections = p.finished_sections();
    OGRLineString line;
    for (arma::uword k = 0; k < sections.n_slices; ++k) {
        const arma::mat slice = sections.slice(k);
        if (slice.n_rows == 0 || slice.n_cols < 3)
            continue;
        const arma::uword deepest = slice.col(2).index_min();
        line.addPoint(slice(deepest, 0), slice(deepest, 1), slice(deepest, 2));
    }
    if (line.getNumPoints() < 2)
        return;
    OGRFeature f(layer.GetLayerDefn());
    f.SetField("points", line.getNumPoints());
    f.SetGeometry(&line);
    add(layer, f);
}

// QGIS's style of the site: its points coloured by depth, from light blue to dark blue.
std::string depth_style()
{
    const double bounds[] = {0, 0.25, 0.5, 1, 1.5, 2, 3, 1000};
    const char* colours[] = {"222,235,247", "198,219,239", "158,202,225", "107,174,214",
                             "66,146,198",  "33,113,181",  "8,69,148"};
    std::string ranges, symbols;
    for (int k = 0; k < 7; ++k) {
        char range[200], symbol[600];
        std::snprintf(range, sizeof range,
                      "<range lower=\"%g\" upper=\"%g\" symbol=\"%d\" label=\"%s\" render=\"true\"/>", bounds[k],
                      bounds[k + 1], k,
                      (k == 6 ? ">= 3 m" : (std::to_string(bounds[k]).substr(0, 4) + " - " +
                                            std::to_string(bounds[k + 1]).substr(0, 4) + " m"))
                          .c_str());
        std::snprintf(symbol, sizeof symbol,
                      "<symbol type=\"marker\" name=\"%d\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">"
                      "<layer class=\"SimpleMarker\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">"
                      "<Option type=\"QString\" name=\"color\" value=\"%s,255\"/>"
                      "<Option type=\"QString\" name=\"name\" value=\"circle\"/>"
                      "<Option type=\"QString\" name=\"outline_style\" value=\"no\"/>"
                      "<Option type=\"QString\" name=\"size\" value=\"1.4\"/>"
                      "<Option type=\"QString\" name=\"size_unit\" value=\"MM\"/>"
                      "</Option></layer></symbol>",
                      k, colours[k]);
        ranges += range;
        symbols += symbol;
    }
    return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>"
           "<qgis version=\"3.28.0\" styleCategories=\"Symbology\">"
           "<renderer-v2 type=\"graduatedSymbol\" attr=\"depth\" graduatedMethod=\"GraduatedColor\" "
           "symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\"><ranges>" +
           ranges + "</ranges><symbols>" + symbols + "</symbols></renderer-v2></qgis>";
}

// The style as QGIS keeps styles in a GeoPackage: a row of its table "layer_styles", the
// default of the layer "site".
void write_style(GDALDataset& d)
{
    OGRLayer& styles = new_layer(d, "layer_styles", nullptr, wkbNone,
                                 {{"f_table_catalog", OFTString}, {"f_table_schema", OFTString},
                                  {"f_table_name", OFTString}, {"f_geometry_column", OFTString},
                                  {"styleName", OFTString}, {"styleQML", OFTString}, {"styleSLD", OFTString},
                                  {"useAsDefault", OFTInteger}, {"description", OFTString}, {"owner", OFTString},
                                  {"ui", OFTString}, {"update_time", OFTDateTime}});
    OGRFeature f(styles.GetLayerDefn());
    f.SetField("f_table_catalog", "");
    f.SetField("f_table_schema", "");
    f.SetField("f_table_name", "site");
    f.SetField("f_geometry_column", "geom");
    f.SetField("styleName", "depth");
    f.SetField("styleQML", depth_style().c_str());
    f.SetField("styleSLD", "");
    f.SetField("useAsDefault", 1);
    f.SetField("description", "The site's bed points coloured by their depth below the water level");
    f.SetField("owner", "");
    f.SetField("ui", "");
    add(styles, f);
}
} // namespace

void write_results_gpkg(const project& p, const std::string& path)
{
    if (!p.run_site_type || p.site_points.n_rows == 0)
        throw input_refused("There are no results to save yet: press RUN first.");
    const auto srs = spatial_reference(p.results_crs());
    write_vector_file(path, "Save results", [&](GDALDataset& d) {
        write_cross_sections(d, p, srs.get());
        write_channel(d, p, srs.get());
        write_site(d, p, srs.get());
        write_thalweg(d, p, srs.get());
        write_style(d);
    });
}
