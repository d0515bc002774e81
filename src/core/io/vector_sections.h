#pragma once
// Cross-sections as lines in a GIS vector file (GeoPackage, Shapefile, GeoJSON, FlatGeobuf,
// DXF, KML, read through GDAL's vector side): each line feature is a cross-section, its
// first and last vertex the two banks. And the cross-sections written back as such lines.

#include <armadillo>
#include <string>
#include <vector>

// Whether `path` names a vector file, by its extension (.gpkg, .shp, .geojson, .json, .fgb,
// .dxf, .kml).
bool is_vector_file(const std::string& path);

struct vector_section_options
{
    std::string layer;       // empty: the file's only layer of lines
    std::string order_field; // a numeric field: the cross-sections in its ascending order
    std::string centreline;  // else a file with one line drawn from upstream to downstream
    bool keep_bank_order = false; // else bank 1 is the left bank looking downstream
    bool reproject = false;       // else a layer in another coordinate system is refused
    std::string target_crs;       // the terrain's ("EPSG:n" or WKT); empty: nothing to compare
    // A field giving each line's deep bank: 1 or 2 (its first or last vertex), left or right
    // (looking downstream); empty values give none.
    std::string deep_bank_field;
    std::string centreline_layer; // the centre line's layer (empty: its file's only layer of lines)
};

struct vector_sections
{
    arma::mat points;     // two rows a cross-section (bank 1, bank 2): x, y, z (NaN: the line has no z)
    std::string crs_wkt;  // the layer's coordinate system; empty when it has none
    std::vector<std::string> log; // which layer, the order, the banks reversed, a reprojection
    std::vector<int> deep_banks;  // with a deep bank field: per cross-section 1 or 2, 0 none
    // The layer's own fields (name, kind: 'i' integer, 'r' real, 's' text) and each
    // cross-section's values, in the cross-sections' order: results carry them on.
    std::vector<std::pair<std::string, char>> fields;
    std::vector<std::vector<std::string>> field_values;
};

// The vertices (rows x, y) of the first line in `path` (a centre line, a thalweg), in
// `target_crs` (converted only with `reproject`). Refuses, naming the file, a file without
// a line or in another coordinate system.
arma::mat read_guide_line(const std::string& path, const std::string& target_crs, bool reproject,
                          const std::string& layer = "");

// The layers of `path` that hold lines, by name. Throws QuendalError when it cannot be read.
std::vector<std::string> line_layers(const std::string& path);

// The numeric fields of the layer (`layer` empty: the only layer of lines).
std::vector<std::string> numeric_fields(const std::string& path, const std::string& layer);

// Reads the cross-sections. Refuses, naming the file, layer and feature: a file with several
// layers of lines and none chosen, an empty layer, a feature that is not one line (a point,
// a polygon, a line of several parts), a line whose ends coincide, an order field that is
// missing, not numeric or empty somewhere, a centre line a cross-section does not cross, and
// a coordinate system other than `target_crs` unless `reproject`.
vector_sections read_vector_sections(const std::string& path, const vector_section_options& options);

// Writes the cross-sections (two rows each: bank 1, bank 2; x, y, z) as 3D lines with their
// number, in the layer "cross_sections", the format by the extension (.gpkg, .shp, .geojson,
// .json). The file (a Shapefile's every part) is replaced only once it is complete.
void save_vector_sections(const arma::mat& points, const std::string& path, const std::string& crs_wkt);
