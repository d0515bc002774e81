#pragma once
// What every use of GDAL here shares: its drivers registered once, its messages kept from
// the terminal while we work, and its last message as the reason a user reads.

#include <string>

#include <armadillo>
#include <ogr_geometry.h>

// The ring through `points` (rows x, y; closed here) as a polygon.
OGRPolygon polygon_of(const arma::mat& points);

// Registers GDAL's drivers, once per process.
void register_gdal();

// GDAL's last error message without its trailing full stop, or `fallback` when it has none.
std::string gdal_reason(const char* fallback);

// While it lives, GDAL's messages are kept (for gdal_reason), never printed.
class quiet_gdal
{
public:
    quiet_gdal();
    ~quiet_gdal();
    quiet_gdal(const quiet_gdal&) = delete;
    quiet_gdal& operator=(const quiet_gdal&) = delete;
};
