#include "core/io/gdal_support.h"

#include <mutex>

#include <cpl_error.h>
#include <gdal.h>

void register_gdal()
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
}

std::string gdal_reason(const char* fallback)
{
    std::string message = CPLGetLastErrorMsg();
    while (!message.empty() && (message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? std::string(fallback) : message;
}

quiet_gdal::quiet_gdal()
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
}

quiet_gdal::~quiet_gdal()
{
    CPLPopErrorHandler();
}

OGRPolygon polygon_of(const arma::mat& points)
{
    OGRLinearRing ring;
    for (arma::uword i = 0; i < points.n_rows; ++i)
        ring.addPoint(points(i, 0), points(i, 1));
    ring.closeRings();
    OGRPolygon polygon;
    polygon.addRing(&ring);
    return polygon;
}
