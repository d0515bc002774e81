#include "core/io/vector_sections.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "core/io/gdal_support.h"
#include "core/io/point_files.h"
#include "core/io/vector_output.h"
#include "core/quendal_error.h"
#include "core/reach/section_order.h"

namespace
{
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw input_refused("Cannot load \"" + path + "\": " + why + ".");
}

struct dataset_closer
{
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using vector_dataset = std::unique_ptr<GDALDataset, dataset_closer>;

vector_dataset open_vector(const std::string& path)
{
    register_gdal();
    const quiet_gdal quiet;
    vector_dataset d(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!d)
        throw QuendalError("Cannot load \"" + path + "\": " + gdal_reason("it is not a vector file GDAL can read") + ".");
    // A GeoPackage's layer may be a view that calls itself: GDAL reads it without end (even to
    // learn its coordinate system), so such a view is refused before any layer is looked at.
    if (d->GetDriver() && std::string(d->GetDriver()->GetDescription()) == "GPKG") {
        OGRLayer* views = d->ExecuteSQL("SELECT m.name FROM sqlite_master m JOIN gpkg_contents c ON c.table_name = m.name "
                                        "WHERE m.type = 'view' AND lower(m.sql) LIKE '%recursive%' LIMIT 1",
                                        nullptr, nullptr);
        std::string name;
        if (views) {
            if (const std::unique_ptr<OGRFeature> row(views->GetNextFeature()); row)
                name = row->GetFieldAsString(0);
            d->ReleaseResultSet(views);
        }
        if (!name.empty())
            throw input_refused("Cannot load \"" + path + "\": its layer \"" + name +
                                "\" is a view that calls itself (WITH RECURSIVE), which may give features without end; "
                                "Quendal reads tables and plain views.");
    }
    return d;
}

bool is_line(OGRwkbGeometryType type)
{
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return flat == wkbLineString || flat == wkbMultiLineString;
}

// A layer holds lines when it says so, or, saying nothing (DXF, GeoJSON), has a line.
bool holds_lines(OGRLayer& layer)
{
    if (is_line(layer.GetGeomType()))
        return true;
    if (wkbFlatten(layer.GetGeomType()) != wkbUnknown)
        return false;
    layer.ResetReading();
    for (auto& feature : layer)
        if (const OGRGeometry* g = feature->GetGeometryRef(); g && is_line(g->getGeometryType()))
            return true;
    return false;
}

std::vector<std::string> line_layers_of(GDALDataset& d)
{
    std::vector<std::string> names;
    for (OGRLayer* layer : d.GetLayers())
        if (holds_lines(*layer))
            names.emplace_back(layer->GetName());
    return names;
}

OGRLayer& chosen_layer(GDALDataset& d, const std::string& path, const std::string& name)
{
    if (!name.empty()) {
        OGRLayer* layer = d.GetLayerByName(name.c_str());
        if (!layer)
            refuse(path, "it has no layer \"" + name + "\"");
        return *layer;
    }
    const std::vector<std::string> names = line_layers_of(d);
    if (names.empty())
        refuse(path, "it holds no lines");
    if (names.size() > 1) {
        std::string list;
        for (const std::string& n : names)
            list += (list.empty() ? "\"" : ", \"") + n + "\"";
        refuse(path, "it holds several layers of lines (" + list + "); choose one (--layer NAME)");
    }
    return *d.GetLayerByName(names.front().c_str());
}

std::string geometry_name(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
        return "a point";
    case wkbPolygon:
    case wkbMultiPolygon:
        return "a polygon";
    default:
        return std::string("a ") + OGRGeometryTypeToName(type);
    }
}

// The one line of a feature: refused when it is anything else.
const OGRLineString& the_line(const OGRFeature& feature, const std::string& where)
{
    const OGRGeometry* g = feature.GetGeometryRef();
    if (!g)
        throw input_refused(where + " has no geometry; each cross-section is a line.");
    if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString) {
        const auto* parts = g->toMultiLineString();
        if (parts->getNumGeometries() != 1)
            throw input_refused(where + " is a line of " + std::to_string(parts->getNumGeometries()) +
                                " parts; each cross-section is one line.");
        return *parts->getGeometryRef(0);
    }
    if (wkbFlatten(g->getGeometryType()) != wkbLineString)
        throw input_refused(where + " is " + geometry_name(g->getGeometryType()) + "; each cross-section is a line.");
    return *g->toLineString();
}

std::string name_of(const OGRSpatialReference& srs)
{
    const char* name = srs.GetName();
    const char* code = srs.GetAuthorityCode(nullptr);
    std::string text = name ? name : "unnamed";
    if (code && srs.GetAuthorityName(nullptr))
        text += std::string(" (") + srs.GetAuthorityName(nullptr) + ":" + code + ")";
    return text;
}

// The first line of `file`; `more` tells whether the layer holds another after it.
arma::mat guide_line(const std::string& file, const std::string& layer_name, const std::string& target, bool reproject,
                     const std::string& what, bool* more = nullptr)
{
    const vector_dataset d = open_vector(file);
    const quiet_gdal quiet; // the reasons come in our refusals, not as GDAL's lines before them
    OGRLayer& layer = chosen_layer(*d, file, layer_name);
    layer.ResetReading();
    const std::unique_ptr<OGRFeature> feature(layer.GetNextFeature());
    if (!feature)
        refuse(file, "its layer \"" + std::string(layer.GetName()) + "\" holds no feature");
    if (more)
        *more = std::unique_ptr<OGRFeature>(layer.GetNextFeature()) != nullptr;
    std::unique_ptr<OGRLineString> centre(the_line(*feature, what + " in \"" + file + "\"").clone());
    const auto to = spatial_reference(target);
    if (const OGRSpatialReference* from = layer.GetSpatialRef(); from && to && !from->IsSame(to.get())) {
        if (!reproject)
            refuse(file, "its coordinate system, " + name_of(*from) + ", is not the terrain's, " + name_of(*to) +
                             " (--reproject converts it)");
        OGRSpatialReference source(*from);
        source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        centre->assignSpatialReference(&source);
        if (centre->transformTo(to.get()) != OGRERR_NONE)
            refuse(file, "its line cannot be converted to the terrain's coordinate system");
    }
    arma::mat vertices(static_cast<arma::uword>(centre->getNumPoints()), 2);
    for (int i = 0; i < centre->getNumPoints(); ++i)
        vertices.row(static_cast<arma::uword>(i)) = arma::rowvec{centre->getX(i), centre->getY(i)};
    return vertices;
}

void order_along_centreline(std::vector<section_line>& sections, const std::string& file, const std::string& layer,
                            const std::string& target,
                            bool reproject, std::vector<std::string>& log)
{
    bool more = false;
    const arma::mat vertices = guide_line(file, layer, target, reproject, "The centre line", &more);
    if (more)
        log.push_back("The centre line in \"" + file + "\" is its first line; the lines after it are not used");
    for (section_line& s : sections) {
        const auto along = crossing_along(vertices, s);
        if (!along)
            throw input_refused(s.where + " does not cross the centre line in \"" + file + "\".");
        s.order = *along;
    }
    sort_by_order(sections);
    log.push_back("Cross-sections ordered along the centre line in \"" + file + "\", from its first vertex (upstream)");
}

} // namespace

bool is_vector_file(const std::string& path)
{
    const std::string ext = lower_extension(path);
    return ext == "gpkg" || ext == "shp" || ext == "geojson" || ext == "json" || ext == "fgb" || ext == "dxf" ||
           ext == "kml";
}

std::vector<std::string> line_layers(const std::string& path)
{
    const vector_dataset d = open_vector(path);
    return line_layers_of(*d);
}

std::vector<std::string> numeric_fields(const std::string& path, const std::string& layer_name)
{
    const vector_dataset d = open_vector(path);
    OGRLayer& layer = chosen_layer(*d, path, layer_name);
    std::vector<std::string> names;
    const OGRFeatureDefn* fields = layer.GetLayerDefn();
    for (int i = 0; i < fields->GetFieldCount(); ++i) {
        const OGRFieldType type = fields->GetFieldDefn(i)->GetType();
        if (type == OFTInteger || type == OFTInteger64 || type == OFTReal)
            names.emplace_back(fields->GetFieldDefn(i)->GetNameRef());
    }
    return names;
}

namespace
{
// The converter into the terrain's coordinate system: none when both are the same or either
// is unknown; refused when they differ and converting was not asked for.
std::unique_ptr<OGRCoordinateTransformation> converter(const OGRLayer& layer, const std::string& path,
                                                       const vector_section_options& options,
                                                       std::vector<std::string>& log)
{
    const OGRSpatialReference* from = const_cast<OGRLayer&>(layer).GetSpatialRef();
    const auto to = spatial_reference(options.target_crs);
    if (!from || !to || from->IsSame(to.get()))
        return nullptr;
    if (!options.reproject)
        refuse(path, "its cross-sections are in " + name_of(*from) + ", the terrain in " + name_of(*to) +
                         "; Quendal does not convert coordinates unasked (--reproject converts them)");
    OGRSpatialReference source(*from);
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&source, to.get()));
    if (!t)
        refuse(path, "its coordinate system, " + name_of(*from) + ", cannot be converted to the terrain's");
    log.push_back("Cross-sections converted from " + name_of(*from) + " to " + name_of(*to));
    return t;
}

int order_field_index(OGRLayer& layer, const std::string& path, const std::string& name)
{
    if (name.empty())
        return -1;
    const int index = layer.GetLayerDefn()->GetFieldIndex(name.c_str());
    if (index < 0)
        refuse(path, "its layer \"" + std::string(layer.GetName()) + "\" has no field \"" + name + "\"");
    const OGRFieldType type = layer.GetLayerDefn()->GetFieldDefn(index)->GetType();
    if (type != OFTInteger && type != OFTInteger64 && type != OFTReal)
        refuse(path, "its field \"" + name + "\" does not hold numbers; the order field must");
    return index;
}

// A deep bank field's value: 1 or 2 (first or last vertex), 3 or 4 (left or right); 0 for none.
int deep_bank_value(OGRFeature& feature, int index, const std::string& field, const std::string& where)
{
    if (index < 0 || !feature.IsFieldSetAndNotNull(index))
        return 0;
    std::string value = feature.GetFieldAsString(index);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value.empty())
        return 0;
    if (value == "1" || value == "2")
        return value == "1" ? 1 : 2;
    if (value == "left" || value == "right")
        return value == "left" ? 3 : 4;
    throw input_refused(where + " has \"" + std::string(feature.GetFieldAsString(index)) + "\" in the deep bank field \"" +
                        field + "\"; give 1 or 2 (the line's first or last vertex), left or right (looking "
                        "downstream), or leave it empty.");
}

section_line read_section(OGRFeature& feature, const std::string& where, OGRCoordinateTransformation* convert,
                          int order_index, const std::string& order_name)
{
    const OGRLineString& line = the_line(feature, where);
    const int n = line.getNumPoints();
    if (n < 2)
        throw input_refused(where + " has fewer than two vertices; a cross-section runs from bank to bank.");
    const bool z = line.Is3D();
    section_line s{line.getX(0), line.getY(0), z ? line.getZ(0) : NAN, line.getX(n - 1), line.getY(n - 1),
                   z ? line.getZ(n - 1) : NAN, where, 0};
    if (convert && !(convert->Transform(1, &s.x1, &s.y1) && convert->Transform(1, &s.x2, &s.y2)))
        throw input_refused(where + " cannot be converted to the terrain's coordinate system.");
    for (const double v : {s.x1, s.y1, s.x2, s.y2})
        if (!std::isfinite(v))
            throw input_refused(where + " has a vertex that is not a finite number.");
    if ((z && !(std::isfinite(s.z1) && std::isfinite(s.z2))))
        throw input_refused(where + " has an elevation that is not a finite number.");
    if (s.x1 == s.x2 && s.y1 == s.y2)
        throw input_refused(where + " begins and ends at the same point; its ends are the two banks.");
    if (order_index >= 0) {
        if (!feature.IsFieldSetAndNotNull(order_index))
            throw input_refused(where + " has no value in the order field \"" + order_name + "\".");
        s.order = feature.GetFieldAsDouble(order_index);
        if (!std::isfinite(s.order))
            throw input_refused(where + " has " + feature.GetFieldAsString(order_index) + " in the order field \"" +
                                order_name + "\"; the order field must hold a finite number.");
    }
    return s;
}

// A GeoPackage's column may hold text whatever its type, which GDAL reads as 0: the first
// feature whose order value is not a number, with that value.
std::optional<std::pair<GIntBig, std::string>> text_in_number_column(GDALDataset& d, OGRLayer& layer,
                                                                     const std::string& field)
{
    if (!d.GetDriver() || std::string(d.GetDriver()->GetDescription()) != "GPKG")
        return std::nullopt;
    auto quoted = [](const std::string& name) {
        std::string q = "\"";
        for (const char c : name)
            q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const char* fid = layer.GetFIDColumn();
    const std::string sql = "SELECT " + quoted(fid && *fid ? fid : "fid") + " + 0 AS feature_id, CAST(" + quoted(field) +
                            " AS TEXT) AS feature_value FROM " + quoted(layer.GetName()) + " WHERE typeof(" + quoted(field) +
                            ") NOT IN ('integer', 'real', 'null') LIMIT 1";
    OGRLayer* found = d.ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (!found)
        return std::nullopt; // a view or a query GDAL cannot ask: its values as GDAL reads them
    std::optional<std::pair<GIntBig, std::string>> first;
    if (const std::unique_ptr<OGRFeature> row(found->GetNextFeature()); row)
        first = std::pair{row->GetFieldAsInteger64("feature_id"), std::string(row->GetFieldAsString("feature_value"))};
    d.ReleaseResultSet(found);
    return first;
}

// Far more cross-sections than any river holds: a layer that goes on (a view that calls itself)
// is refused here rather than read until memory runs out.
constexpr std::size_t most_vector_sections = 1'000'000;

// At most this many characters of a value in a message.
std::string excerpt(const std::string& text)
{
    std::string shown;
    for (const char c : text.substr(0, 40))
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return text.size() > 40 ? shown + "..." : shown;
}
} // namespace

vector_sections read_vector_sections(const std::string& path, const vector_section_options& options)
{
    const vector_dataset d = open_vector(path);
    const quiet_gdal quiet; // the reasons come in our refusals, not as GDAL's lines before them
    OGRLayer& layer = chosen_layer(*d, path, options.layer);
    const std::string layer_name = layer.GetName();
    vector_sections result;
    result.log.push_back("Cross-sections from the layer \"" + layer_name + "\" of \"" + path + "\"");
    const auto convert = converter(layer, path, options, result.log);
    if (const OGRSpatialReference* srs = convert ? convert->GetTargetCS() : layer.GetSpatialRef()) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt)
            result.crs_wkt = wkt;
        CPLFree(wkt);
    }
    const int order_index = order_field_index(layer, path, options.order_field);
    int deep_index = -1;
    if (!options.deep_bank_field.empty()) {
        deep_index = layer.GetLayerDefn()->GetFieldIndex(options.deep_bank_field.c_str());
        if (deep_index < 0)
            refuse(path, "its layer \"" + layer_name + "\" has no field \"" + options.deep_bank_field + "\"");
    }

    const auto text_order = order_index >= 0 ? text_in_number_column(*d, layer, options.order_field) : std::nullopt;

    std::vector<section_line> sections;
    std::size_t with_middle_vertices = 0;
    layer.ResetReading();
    for (auto& feature : layer) {
        if (sections.size() == most_vector_sections)
            refuse(path, "its layer \"" + layer_name + "\" holds more than " + std::to_string(most_vector_sections) +
                             " features; Quendal reads at most that many cross-sections");
        // Named as GIS shows it too: by its fid beside its place in the layer.
        const std::string where = "Feature " + std::to_string(sections.size() + 1) + " (fid " +
                                  std::to_string(feature->GetFID()) + ") of the layer \"" + layer_name + "\" in \"" +
                                  path + "\"";
        if (text_order && feature->GetFID() == text_order->first)
            throw input_refused(where + " has \"" + excerpt(text_order->second) + "\" in the order field \"" +
                                options.order_field + "\"; the order field must hold a finite number.");
        sections.push_back(read_section(*feature, where, convert.get(), order_index, options.order_field));
        sections.back().deep = deep_bank_value(*feature, deep_index, options.deep_bank_field, where);
        for (int i = 0; i < feature->GetFieldCount(); ++i)
            sections.back().fields.push_back(feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "");
        if (const OGRGeometry* g = feature->GetGeometryRef(); g && wkbFlatten(g->getGeometryType()) == wkbLineString &&
                                                              g->toLineString()->getNumPoints() > 2)
            ++with_middle_vertices;
    }
    if (with_middle_vertices > 0)
        result.log.push_back("Cross-sections: " + std::to_string(with_middle_vertices) +
                             " lines have vertices between their ends; only the ends, the banks, are used");
    if (sections.empty())
        refuse(path, "its layer \"" + layer_name + "\" holds no feature");

    if (order_index >= 0) {
        sort_by_order(sections);
        result.log.push_back("Cross-sections in the order of the field \"" + options.order_field + "\"");
    } else if (!options.centreline.empty()) {
        order_along_centreline(sections, options.centreline, options.centreline_layer, options.target_crs,
                               options.reproject, result.log);
    } else {
        result.log.push_back("Cross-sections in the file's order (the first upstream)");
    }
    if (options.keep_bank_order)
        result.log.push_back("Cross-sections: the banks in the order of the lines' vertices");
    else
        put_left_bank_first(sections, result.log);

    if (deep_index >= 0) {
        std::size_t given = 0;
        for (std::size_t k = 0; k < sections.size(); ++k) {
            result.deep_banks.push_back(deep_bank_of(sections, k));
            given += result.deep_banks.back() != 0;
        }
        result.log.push_back("Deep banks from the field \"" + options.deep_bank_field + "\": " + std::to_string(given) +
                             " of " + std::to_string(sections.size()) + " cross-sections");
    }
    OGRFeatureDefn* defn = layer.GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        const OGRFieldType type = defn->GetFieldDefn(i)->GetType();
        result.fields.emplace_back(defn->GetFieldDefn(i)->GetNameRef(),
                                   type == OFTInteger || type == OFTInteger64 ? 'i' : type == OFTReal ? 'r' : 's');
    }
    result.points.set_size(2 * sections.size(), 3);
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const section_line& s = sections[k];
        result.field_values.push_back(s.fields);
        result.points.row(2 * k) = arma::rowvec{s.x1, s.y1, s.z1};
        result.points.row(2 * k + 1) = arma::rowvec{s.x2, s.y2, s.z2};
    }
    return result;
}

void save_vector_sections(const arma::mat& points, const std::string& path, const std::string& crs_wkt)
{
    if (points.n_cols < 3 || points.n_rows % 2 != 0)
        throw input_refused("Save XSs: the cross-sections need two points each, with x, y and z.");
    const auto srs = spatial_reference(crs_wkt);
    write_vector_file(path, "Save XSs", [&](GDALDataset& d) {
        OGRLayer* layer = d.CreateLayer("cross_sections", srs.get(), wkbLineString25D, nullptr);
        OGRFieldDefn number("number", OFTInteger);
        if (!layer || layer->CreateField(&number) != OGRERR_NONE)
            throw QuendalError("Cannot write \"" + path + "\": " + gdal_reason("GDAL cannot make its layer") + ".");
        for (arma::uword k = 0; 2 * k + 1 < points.n_rows; ++k) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField("number", static_cast<int>(k + 1));
            OGRLineString line;
            line.addPoint(points(2 * k, 0), points(2 * k, 1), points(2 * k, 2));
            line.addPoint(points(2 * k + 1, 0), points(2 * k + 1, 1), points(2 * k + 1, 2));
            feature.SetGeometry(&line);
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                throw QuendalError("Cannot write \"" + path + "\": " + gdal_reason("GDAL refused a line") + ".");
        }
    });
}

arma::mat read_guide_line(const std::string& path, const std::string& target_crs, bool reproject,
                          const std::string& layer)
{
    return guide_line(path, layer, target_crs, reproject, "The line");
}
