#include "core/project/results_gpkg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "core/dem/channel.h"
#include "core/io/gdal_support.h"
#include "core/io/vector_output.h"
#include "core/quendal_error.h"
#include "core/project/results_styles.h"
#include "core/view/site_depths.h"

namespace
{
OGRLayer& new_layer(GDALDataset& d, const char* name, const OGRSpatialReference* srs, OGRwkbGeometryType type,
                    const std::vector<std::pair<const char*, OGRFieldType>>& fields, const std::string& description = {})
{
    CPLStringList options;
    if (!description.empty())
        options.SetNameValue("DESCRIPTION", description.c_str()); // what GIS shows as the layer's abstract
    OGRLayer* layer = d.CreateLayer(name, const_cast<OGRSpatialReference*>(srs), type, options.List());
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

// The report's numbers a cross-section line carries, by field: the report's own names and
// units, as its CSV has them.
const std::pair<const char*, double hydraulic_line::*> report_fields[] = {
    {"distance_m", &hydraulic_line::distance},
    {"water_level_m", &hydraulic_line::water_level},
    {"slope", &hydraulic_line::slope},
    {"width_m", &hydraulic_line::width},
    {"area_m2", &hydraulic_line::area},
    {"wetted_perimeter_m", &hydraulic_line::perimeter},
    {"hydraulic_radius_m", &hydraulic_line::radius},
    {"mean_depth_m", &hydraulic_line::mean_depth},
    {"max_depth_m", &hydraulic_line::max_depth},
    {"mean_velocity_m_s", &hydraulic_line::velocity},
    {"froude", &hydraulic_line::froude},
    {"q_run_formula_m3_s", &hydraulic_line::q_run_formula},
    {"q_manning_m3_s", &hydraulic_line::q_manning},
    {"dem_q_run_formula_m3_s", &hydraulic_line::dem_q_run_formula},
    {"dem_q_manning_m3_s", &hydraulic_line::dem_q_manning},
    {"dem_q_ratio", &hydraulic_line::dem_ratio}};

void write_cross_sections(GDALDataset& d, const project& p, const std::vector<hydraulic_line>& report,
                          const OGRSpatialReference* srs)
{
    std::vector<std::pair<const char*, OGRFieldType>> fields{{"number", OFTInteger}};
    for (const auto& [name, member] : report_fields)
        fields.emplace_back(name, OFTReal);
    fields.emplace_back("verdict", OFTString);
    fields.emplace_back("deep_bank", OFTInteger);
    fields.emplace_back("deep_bank_from", OFTString);
    // The input layer's own fields follow, renamed input_NAME where ours has the name.
    std::vector<std::string> carried;
    for (const auto& [name, kind] : p.xs_fields) {
        const bool taken = std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return name == f.first; });
        carried.push_back(taken ? "input_" + name : name);
    }
    for (std::size_t i = 0; i < carried.size(); ++i)
        fields.emplace_back(carried[i].c_str(), p.xs_fields[i].second == 'i'   ? OFTInteger64
                                                : p.xs_fields[i].second == 'r' ? OFTReal
                                                                               : OFTString);
    OGRLayer& layer = new_layer(d, "cross_sections", srs, wkbLineString25D, fields,
                                "The cross-sections from bank 1 to bank 2 with the bank elevations used, and the "
                                "hydraulic report of each");
    int k = 0;
    for (const hydraulic_line& h : report) {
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
        if (h.deep_bank)
            f.SetField("deep_bank", h.deep_bank);
        const std::size_t section = static_cast<std::size_t>(k - 1);
        for (std::size_t i = 0; i < carried.size() && section < p.xs_field_values.size(); ++i)
            if (i < p.xs_field_values[section].size() && !p.xs_field_values[section][i].empty())
                f.SetField(carried[i].c_str(), p.xs_field_values[section][i].c_str());
        f.SetField("deep_bank_from", h.deep_bank_from.c_str());
        // With the banks' elevations: read back, the lines give the same cross-sections.
        OGRLineString line;
        line.addPoint(p.xs_points(first, 0), p.xs_points(first, 1), p.xs_points(first, 2));
        line.addPoint(p.xs_points(second, 0), p.xs_points(second, 1), p.xs_points(second, 2));
        f.SetGeometry(&line);
        add(layer, f);
    }
}

void write_channel(GDALDataset& d, const project& p, const OGRSpatialReference* srs, const channel_followed* channel)
{
    OGRLayer& layer = new_layer(d, "channel", srs, wkbPolygon, {{"cross_sections", OFTInteger}},
                                channel ? "The channel's outline the bed between the cross-sections followed: the "
                                          "water the terrain shows, or the banks given"
                                        : "The channel's outline: the area whose bed the DEM carries");
    const arma::mat outline =
        channel ? channel->outline
                : channel_outline(p.finished_sections(), p.site_points, *p.run_site_type, p.run_points_between);
    if (outline.n_rows < 3)
        return;
    const OGRPolygon polygon = polygon_of(outline);
    OGRFeature f(layer.GetLayerDefn());
    f.SetField("cross_sections", static_cast<int>(p.xs_points.n_rows / 2));
    f.SetGeometry(&polygon);
    add(layer, f);
}

void write_centre_line(GDALDataset& d, const channel_followed& channel, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "centre_line", srs, wkbLineString, {},
                                "The centre line the bed between the cross-sections followed, upstream first");
    if (channel.centreline.n_rows < 2)
        return;
    OGRLineString line;
    for (arma::uword i = 0; i < channel.centreline.n_rows; ++i)
        line.addPoint(channel.centreline(i, 0), channel.centreline(i, 1));
    OGRFeature f(layer.GetLayerDefn());
    f.SetGeometry(&line);
    add(layer, f);
}

// The report's fill lines as lines across the channel with their hydraulics.
void write_fill_lines(GDALDataset& d, const std::vector<hydraulic_line>& report, const OGRSpatialReference* srs)
{
    std::vector<std::pair<const char*, OGRFieldType>> fields{{"line", OFTString}};
    for (const auto& [name, member] : report_fields)
        fields.emplace_back(name, OFTReal);
    fields.emplace_back("verdict", OFTString);
    OGRLayer& layer = new_layer(d, "fill_lines", srs, wkbLineString, fields,
                                "The hydraulic report's lines between the cross-sections, from bank 1 to bank 2");
    for (const hydraulic_line& h : report) {
        if (h.cross_section || h.plan.n_rows < 2)
            continue;
        OGRFeature f(layer.GetLayerDefn());
        f.SetField("line", h.name.c_str());
        for (const auto& [name, member] : report_fields)
            set_number(f, name, h.*member);
        f.SetField("verdict", h.verdict.c_str());
        OGRLineString line;
        for (arma::uword i = 0; i < h.plan.n_rows; ++i)
            line.addPoint(h.plan(i, 0), h.plan(i, 1));
        f.SetGeometry(&line);
        add(layer, f);
    }
}

// The water level over each site point and the thalweg, as the report has them: a fill
// point lies on its fill line (whose level lies between its two cross-sections'), a
// cross-section's point on that section.
struct along_reach
{
    arma::vec level;  // per site point; NaN where the point is on no line of the report
    arma::mat thalweg; // rows x, y, z: the deepest point of each line, upstream first
};

along_reach levels_along_reach(const project& p, const std::vector<hydraulic_line>& report)
{
    const auto key = [](double x, double y) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return a * 0x9E3779B97F4A7C15ull ^ b;
    };
    std::unordered_multimap<std::uint64_t, arma::uword> rows;
    rows.reserve(p.site_points.n_rows);
    for (arma::uword i = 0; i < p.site_points.n_rows; ++i)
        rows.emplace(key(p.site_points(i, 0), p.site_points(i, 1)), i);
    const auto row_of = [&](double x, double y) -> std::optional<arma::uword> {
        const auto [from, to] = rows.equal_range(key(x, y));
        for (auto it = from; it != to; ++it)
            if (p.site_points(it->second, 0) == x && p.site_points(it->second, 1) == y)
                return it->second;
        return std::nullopt;
    };
    along_reach r;
    r.level.set_size(p.site_points.n_rows);
    r.level.fill(arma::datum::nan);
    std::vector<arma::rowvec> deepest;
    const arma::cube& sections = p.finished_sections();
    arma::uword section = 0;
    for (const hydraulic_line& line : report) {
        arma::mat plan = line.plan;
        if (line.cross_section && section < sections.n_slices)
            plan = sections.slice(section++).cols(0, 1);
        std::optional<arma::uword> lowest;
        for (arma::uword j = 0; j < plan.n_rows; ++j)
            if (const auto i = row_of(plan(j, 0), plan(j, 1))) {
                r.level(*i) = line.water_level;
                if (!lowest || p.site_points(*i, 2) < p.site_points(*lowest, 2))
                    lowest = *i;
            }
        if (lowest)
            deepest.push_back(p.site_points.row(*lowest).cols(0, 2));
    }
    r.thalweg.set_size(deepest.size(), 3);
    for (std::size_t k = 0; k < deepest.size(); ++k)
        r.thalweg.row(k) = deepest[k];
    return r;
}

void write_bed_points(GDALDataset& d, const project& p, const along_reach& reach, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "bed_points", srs, wkbPoint25D, {{"depth_m", OFTReal}, {"z_m", OFTReal}},
                                "The modelled bed's points with their depth below the water surface, interpolated "
                                "along the reach between the cross-sections' levels");
    const arma::vec nearest = depths_below_water(p.site_points, p.xs_table); // for points on no line
    d.StartTransaction();
    for (arma::uword i = 0; i < p.site_points.n_rows; ++i) {
        OGRFeature f(layer.GetLayerDefn());
        const double depth = std::isnan(reach.level(i)) ? nearest(i) : reach.level(i) - p.site_points(i, 2);
        set_number(f, "depth_m", depth);
        set_number(f, "z_m", p.site_points(i, 2));
        OGRPoint point(p.site_points(i, 0), p.site_points(i, 1), p.site_points(i, 2));
        f.SetGeometry(&point);
        add(layer, f);
    }
    d.CommitTransaction();
}

// The deepest point of every cross-section and fill line, joined from the first (upstream).
void write_thalweg(GDALDataset& d, const along_reach& reach, const OGRSpatialReference* srs)
{
    OGRLayer& layer = new_layer(d, "thalweg", srs, wkbLineString25D, {{"points", OFTInteger}},
                                "The deepest point of every cross-section and fill line, joined from upstream");
    OGRLineString line;
    for (arma::uword k = 0; k < reach.thalweg.n_rows; ++k)
        line.addPoint(reach.thalweg(k, 0), reach.thalweg(k, 1), reach.thalweg(k, 2));
    if (line.getNumPoints() < 2)
        return;
    OGRFeature f(layer.GetLayerDefn());
    f.SetField("points", line.getNumPoints());
    f.SetGeometry(&line);
    add(layer, f);
}

// QGIS keeps a layer's styles in a GeoPackage's table "layer_styles": each layer's row here
// is its default, so the layers open readable.
void write_styles(GDALDataset& d, bool channel_followed)
{
    OGRLayer& styles = new_layer(d, "layer_styles", nullptr, wkbNone,
                                 {{"f_table_catalog", OFTString}, {"f_table_schema", OFTString},
                                  {"f_table_name", OFTString}, {"f_geometry_column", OFTString},
                                  {"styleName", OFTString}, {"styleQML", OFTString}, {"styleSLD", OFTString},
                                  {"useAsDefault", OFTInteger}, {"description", OFTString}, {"owner", OFTString},
                                  {"ui", OFTString}, {"update_time", OFTDateTime}});
    const struct
    {
        const char* layer;
        const char* name;
        std::string qml;
        const char* description;
    } rows[] = {
        {"bed_points", "depth", depth_style(), "The bed points coloured by their depth below the water surface"},
        {"cross_sections", "cross-sections", cross_section_style(), "The cross-sections in red, labelled by number"},
        {"channel", "outline", channel_style(), "The channel's outline, without fill"},
        {"thalweg", "thalweg", thalweg_style(), "The thalweg as a yellow line"},
        {"fill_lines", "fill lines", fill_line_style(), "The report's fill lines as thin grey lines"},
        {"centre_line", "centre line", centre_line_style(), "The centre line as a thin blue line"},
    };
    for (const auto& r : rows) {
        if (!channel_followed && (std::string(r.layer) == "centre_line" || std::string(r.layer) == "fill_lines"))
            continue;
        OGRFeature f(styles.GetLayerDefn());
        f.SetField("f_table_catalog", "");
        f.SetField("f_table_schema", "");
        f.SetField("f_table_name", r.layer);
        f.SetField("f_geometry_column", "geom");
        f.SetField("styleName", r.name);
        f.SetField("styleQML", r.qml.c_str());
        f.SetField("styleSLD", "");
        f.SetField("useAsDefault", 1);
        f.SetField("description", r.description);
        f.SetField("owner", "");
        f.SetField("ui", "");
        add(styles, f);
    }
}
} // namespace

void write_results_gpkg(const project& p, const std::string& path)
{
    write_results_gpkg(p, path, p.hydraulic_report());
}

qgis_project_inputs qgis_project_of(const project& p, const std::string& gpkg, const std::string& dem)
{
    qgis_project_inputs in{gpkg, dem, {}, 0, 0};
    if (const auto srs = spatial_reference(p.results_crs())) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt)
            in.crs_wkt = wkt;
        CPLFree(wkt);
    }
    const arma::vec beds = p.site_points.n_rows ? arma::vec(p.site_points.col(2)) : arma::vec();
    const arma::vec banks = p.xs_points.n_rows ? arma::vec(p.xs_points.col(2)) : arma::vec();
    const arma::vec both = arma::join_cols(beds.elem(arma::find_finite(beds)), banks.elem(arma::find_finite(banks)));
    if (both.n_elem) {
        in.low = both.min();
        in.high = std::max(both.max(), in.low + 1);
    }
    return in;
}

void write_results_gpkg(const project& p, const std::string& path, const std::vector<hydraulic_line>& report)
{
    write_results_gpkg(p, path, report, nullptr);
}

void write_results_gpkg(const project& p, const std::string& path, const std::vector<hydraulic_line>& report,
                        const channel_followed* channel)
{
    if (!p.run_site_type || p.site_points.n_rows == 0)
        throw input_refused("There are no results to save yet: press RUN first.");
    // Without a known system the coordinates are still metres on a plane: the GeoPackage's
    // undefined Cartesian system, not its undefined geographic one (degrees, latitude first).
    const std::string crs = p.results_crs();
    const auto srs = spatial_reference(crs.empty() ? std::string("LOCAL_CS[\"Undefined Cartesian SRS\"]") : crs);
    write_vector_file(path, "Save results", [&](GDALDataset& d) {
        write_cross_sections(d, p, report, srs.get());
        write_channel(d, p, srs.get(), channel);
        // The site's points lie on the RUN's own lines, also when the DEM's fill lines followed the channel.
        const along_reach reach = levels_along_reach(p, channel ? p.hydraulic_report() : report);
        write_bed_points(d, p, reach, srs.get());
        write_thalweg(d, reach, srs.get());
        if (channel) {
            write_fill_lines(d, report, srs.get());
            write_centre_line(d, *channel, srs.get());
        }
        write_styles(d, channel != nullptr);
    });
}
