// Site assembly and the terrain elevation of clicked cross-section points.

#include <cmath>
#include <string>

#include "core/model/checks.h"
#include "core/model/site_tarvel.h"
#include "core/model/terrain_search.h"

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
    // The terrain's grid finds exactly what a scan of every terrain point finds.
    return lowest_points(points, terrain, radius);
}
