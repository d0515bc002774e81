// Site assembly and the terrain elevation of clicked cross-section points.

#include <cmath>
#include <limits>
#include <string>

#include "checks.h"
#include "site_tarvel.h"

arma::mat site_tarvel::flatten_sections(const arma::cube& sections) const
{
    if (sections.n_elem == 0)
        return arma::mat(0, 4);
    if (sections.n_cols != 4)
        throw QuendalError("flatten_sections: cross-sections need 4 columns (x, y, z, station); "
                           "they have " + std::to_string(sections.n_cols));
    const arma::uword r = sections.n_rows;
    arma::mat flat(r * sections.n_slices, 4);
    for (arma::uword k = 0; k < sections.n_slices; ++k)
        flat.rows(k * r, k * r + r - 1) = sections.slice(k);
    return flat;
}

arma::mat site_tarvel::lowest_terrain_points(const arma::mat& points, const arma::mat& terrain,
                                             double radius) const
{
    arma::mat result(points.n_rows, 3);
    if (points.n_rows == 0)
        return result;
    checks::require_size(points, 1, 2, "lowest_terrain_points", "the points");
    checks::require_size(terrain, 0, 3, "lowest_terrain_points", "the terrain");

    const arma::uword n_terrain = terrain.n_rows;
    const double* tx = terrain.colptr(0);
    const double* ty = terrain.colptr(1);
    const double* tz = terrain.colptr(2);
    for (arma::uword i = 0; i < points.n_rows; ++i) {
        const double x = points(i, 0), y = points(i, 1);
        double lowest = std::numeric_limits<double>::infinity();
        bool found = false;
        for (arma::uword t = 0; t < n_terrain; ++t) {
            const double dx = tx[t] - x, dy = ty[t] - y;
            if (std::sqrt(dx * dx + dy * dy) < radius) {
                if (!found || tz[t] < lowest)
                    lowest = tz[t];
                found = true;
            }
        }
        if (!found)
            throw QuendalError("No terrain point lies within " + checks::num(radius) +
                               " m of cross-section " + std::to_string(i / 2 + 1) +
                               ", bank point " + std::to_string(i % 2 + 1) + " (x = " +
                               checks::num(x) + ", y = " + checks::num(y) +
                               "). Enlarge the lowest point search radius or click on the terrain.");
        result(i, 0) = x;
        result(i, 1) = y;
        result(i, 2) = lowest;
    }
    return result;
}
