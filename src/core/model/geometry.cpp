// The site object and its plane-geometry helpers.

#include <cmath>
#include <numbers>
#include <limits>

#include "core/model/checks.h"
#include "core/model/diagnostics.h"
#include "core/model/site_tarvel.h"

namespace
{
using std::numbers::pi;
constexpr double degrees_per_radian = 180.0 / pi;
} // namespace

double site_tarvel::planar_distance(const arma::mat& p, const arma::mat& q) const
{
    checks::require_size(p, 1, 2, "planar_distance", "the first point");
    checks::require_size(q, 1, 2, "planar_distance", "the second point");
    const double dx = p(0, 0) - q(0, 0);
    const double dy = p(0, 1) - q(0, 1);
    return std::sqrt(dx * dx + dy * dy);
}

double site_tarvel::direction_angle(const arma::mat& from, const arma::mat& to) const
{
    checks::require_size(from, 1, 2, "direction_angle", "the start point");
    checks::require_size(to, 1, 2, "direction_angle", "the end point");
    const double dx = to(0, 0) - from(0, 0);
    const double dy = to(0, 1) - from(0, 1);

    // Quadrant by quadrant; a zero divisor gives atan(+-inf) = +-90 degrees, so the
    // axis directions come out exact. Identical points fall in the first case as 0/0.
    if (dx >= 0 && dy >= 0) {
        diagnostic_line("prvni kvadrant");
        return 90.0 - std::fabs(std::atan(dx / dy) * degrees_per_radian);
    }
    if (dx > 0 && dy < 0) {
        diagnostic_line("druhy kvadrant");
        return 360.0 - std::fabs(std::atan(dy / dx) * degrees_per_radian);
    }
    if (dx <= 0 && dy <= 0) {
        diagnostic_line("treti kvadrant");
        return 270.0 - std::fabs(std::atan(dx / dy) * degrees_per_radian);
    }
    if (dx < 0 && dy > 0) {
        diagnostic_line("ctvrty kvadrant");
        return 180.0 - std::fabs(std::atan(dy / dx) * degrees_per_radian);
    }
    return std::numeric_limits<double>::quiet_NaN(); // an input is not a number
}

arma::mat site_tarvel::point_at(const arma::mat& origin, double angle, double distance) const
{
    checks::require_size(origin, 1, 2, "point_at", "the origin");
    const double theta = angle * pi / 180.0;
    arma::mat point(1, 2);
    point(0, 0) = origin(0, 0) + distance * std::cos(theta);
    point(0, 1) = origin(0, 1) + distance * std::sin(theta);
    return point;
}

double site_tarvel::profile_area(const arma::mat& stations, const arma::mat& depths) const
{
    const arma::uword n = depths.n_rows;
    if (n < 2)
        return 0.0;
    checks::require_elements(stations, n, "profile_area", "the stations");
    double area = 0.0;
    for (arma::uword i = 1; i < n; ++i)
        area += (depths(i - 1) + depths(i)) / 2.0 * (stations(i) - stations(i - 1));
    return area;
}

double site_tarvel::profile_length(const arma::mat& stations, const arma::mat& depths) const
{
    const arma::uword n = depths.n_rows;
    if (n < 2)
        return 0.0;
    checks::require_elements(stations, n, "profile_length", "the stations");
    double length = 0.0;
    for (arma::uword i = 1; i < n; ++i) {
        const double ds = stations(i) - stations(i - 1);
        const double dd = depths(i) - depths(i - 1);
        length += std::sqrt(ds * ds + dd * dd);
    }
    return length;
}
