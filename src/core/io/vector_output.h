#pragma once
// Writing a GIS vector file so that nothing is lost: it is made in memory, then each of its
// files (a Shapefile has several) replaces its target only once all are complete.

#include <functional>
#include <memory>
#include <string>

class GDALDataset;
class OGRSpatialReference;

// The GDAL driver that writes files of this extension (.gpkg, .shp, .geojson, .json); throws
// input_refused naming `what` for any other.
const char* vector_driver_for(const std::string& path, const std::string& what);

// Makes the file with `fill` (given the new, empty dataset) and puts it in place. Throws
// QuendalError "Cannot write ..." when GDAL or the disk refuse it.
void write_vector_file(const std::string& path, const std::string& what, const std::function<void(GDALDataset&)>& fill);

// The coordinate system of WKT or "EPSG:n" ("" or unreadable: none), in x-then-y order.
std::unique_ptr<OGRSpatialReference> spatial_reference(const std::string& text);
