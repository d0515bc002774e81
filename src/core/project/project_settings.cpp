/*
 * Compares settings as whole values and tells which changes mean that terrain already read must be
 * read again.
 */
#include "core/project/project_settings.h"

namespace
{
bool same_row(const std::optional<arma::rowvec>& a, const std::optional<arma::rowvec>& b)
{
    if (!a || !b)
        return !a && !b;
    // The lengths are compared first, because Armadillo throws when rows of different size are
    // compared element by element.
    return a->n_elem == b->n_elem && arma::all(*a == *b);
}
} // namespace

bool operator==(const project_settings& a, const project_settings& b)
{
    return a.run == b.run && a.terrain == b.terrain && a.dem == b.dem &&
           same_row(a.comparison_params, b.comparison_params);
}

terrain_rereading terrain_rereading_for(const project_settings& before, const project_settings& after)
{
    return {before.terrain.las_classes != after.terrain.las_classes ||
                before.terrain.keep_flagged != after.terrain.keep_flagged,
            before.terrain.corridor != after.terrain.corridor};
}
