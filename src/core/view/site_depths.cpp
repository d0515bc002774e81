#include "core/view/site_depths.h"

#include <cmath>
#include <limits>

arma::vec depths_below_water(const arma::mat& site, const arma::mat& xs_table)
{
    arma::vec depth(site.n_rows, arma::fill::value(std::numeric_limits<double>::quiet_NaN()));
    if (site.n_cols < 3 || xs_table.n_rows == 0 || xs_table.n_cols < 9)
        return depth;
    const arma::vec mx = (xs_table.col(0) + xs_table.col(3)) / 2, my = (xs_table.col(1) + xs_table.col(4)) / 2;
    for (arma::uword i = 0; i < site.n_rows; ++i) {
        double nearest = std::numeric_limits<double>::infinity();
        arma::uword k = 0;
        for (arma::uword s = 0; s < xs_table.n_rows; ++s) {
            const double dx = site(i, 0) - mx(s), dy = site(i, 1) - my(s);
            const double d = dx * dx + dy * dy;
            if (d < nearest) {
                nearest = d;
                k = s;
            }
        }
        depth(i) = xs_table(k, 8) - site(i, 2);
    }
    return depth;
}
