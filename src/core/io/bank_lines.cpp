/*
 * Reads a channel's banks from a vector file through GDAL and returns them as one open ring of x,
 * y rows. The first layer's features are copied, converted to the target coordinate system where
 * needed, and gathered as lines or a polygon. Only after the loop does their number decide how the
 * ring is made. Whatever does not fit is refused with an error naming the file.
 */
#include "core/io/bank_lines.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "core/io/gdal_support.h"
#include "core/io/vector_output.h"
#include "core/quendal_error.h"

namespace
{
// Never returns, so the code after a failed check can rely on what was checked.
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw input_refused("Cannot load the banks \"" + path + "\": " + why + ".");
}

struct dataset_closer
{
    void operator()(GDALDataset* d) const { GDALClose(d); }
};

// Only x and y are taken; heights in the file are dropped.
arma::mat vertices_of(const OGRSimpleCurve& curve)
{
    arma::mat v(static_cast<arma::uword>(curve.getNumPoints()), 2);
    for (int i = 0; i < curve.getNumPoints(); ++i)
        v.row(static_cast<arma::uword>(i)) = arma::rowvec{curve.getX(i), curve.getY(i)};
    return v;
}
} // namespace

arma::mat read_bank_outline(const std::string& path, const std::string& target_crs, bool reproject)
{
    register_gdal();
    const quiet_gdal quiet;
    const std::unique_ptr<GDALDataset, dataset_closer> d(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!d)
        refuse(path, gdal_reason("it is not a vector file GDAL can read"));
    if (d->GetLayerCount() < 1)
        refuse(path, "it holds no layer");
    OGRLayer& layer = *d->GetLayer(0);
    const auto to = spatial_reference(target_crs);
    // Stays empty when the systems are the same or either one is unknown; the coordinates are then
    // used as they stand.
    std::unique_ptr<OGRCoordinateTransformation> transform;
    if (const OGRSpatialReference* from = layer.GetSpatialRef(); from && to && !from->IsSame(to.get())) {
        if (!reproject)
            refuse(path, "its coordinate system is not the terrain's (--reproject converts it)");
        OGRSpatialReference source(*from);
        // Keeps x as easting or longitude and y as northing or latitude, even where the system's
        // definition lists them the other way round.
        source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        transform.reset(OGRCreateCoordinateTransformation(&source, to.get()));
        if (!transform)
            refuse(path, "its lines cannot be converted to the terrain's coordinate system");
    }
    std::vector<arma::mat> lines;
    arma::mat polygon;
    int features = 0;
    layer.ResetReading();
    for (auto& feature : layer) {
        ++features;
        const OGRGeometry* g = feature->GetGeometryRef();
        if (!g)
            refuse(path, "feature " + std::to_string(features) + " has no geometry");
        // The feature owns its geometry and converting works in place, so a copy is changed.
        std::unique_ptr<OGRGeometry> geometry(g->clone());
        if (transform && geometry->transform(transform.get()) != OGRERR_NONE)
            refuse(path, "feature " + std::to_string(features) + " cannot be converted to the terrain's coordinate system");
        // Flattening drops the Z and M variants, so a line with heights is still matched as a
        // line.
        const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
        if (type == wkbMultiLineString && geometry->toMultiLineString()->getNumGeometries() == 1)
            lines.push_back(vertices_of(*geometry->toMultiLineString()->getGeometryRef(0)));
        else if (type == wkbLineString)
            lines.push_back(vertices_of(*geometry->toLineString()));
        else if (type == wkbMultiPolygon && geometry->toMultiPolygon()->getNumGeometries() == 1)
            polygon = vertices_of(*geometry->toMultiPolygon()->getGeometryRef(0)->getExteriorRing());
        else if (type == wkbPolygon && geometry->toPolygon()->getExteriorRing())
            polygon = vertices_of(*geometry->toPolygon()->getExteriorRing());
        else
            refuse(path, "feature " + std::to_string(features) + " is a " + OGRGeometryTypeToName(type) +
                             "; the banks are two lines or one polygon");
    }
    arma::mat ring;
    if (features == 1 && polygon.n_rows > 0) {
        ring = polygon;
        // A polygon's ring repeats its first point at the end. Only an exact repeat is dropped.
        if (ring.n_rows > 1 && arma::norm(ring.row(0) - ring.row(ring.n_rows - 1)) == 0)
            ring.shed_row(ring.n_rows - 1);
    } else if (features == 2 && lines.size() == 2) {
        // Down the first bank, then back along the second from the end nearer the first's end.
        const arma::rowvec end = lines[0].row(lines[0].n_rows - 1);
        arma::mat second = lines[1];
        // First bank (0, 0) to (100, 0), second (0, 20) to (100, 20): the second's last point is
        // nearer to (100, 0), so it is reversed and the ring runs round the channel instead of
        // crossing itself.
        if (arma::norm(second.row(second.n_rows - 1) - end) < arma::norm(second.row(0) - end))
            second = arma::flipud(second);
        ring = arma::join_cols(lines[0], second);
    } else
        refuse(path, "it holds " + std::to_string(features) + " features; the banks are two lines or one polygon");
    // Counted without the repeated closing point; infinite or not-a-number coordinates are refused
    // here as well.
    if (ring.n_rows < 3 || !ring.is_finite())
        refuse(path, "its outline has fewer than three points");
    return ring;
}
