#include "core/view/comparison_view.h"

#include <algorithm>
#include <cmath>

comparison_view comparison_view::fitting(const arma::mat& measured, const arma::mat& modelled)
{
    comparison_view v;
    double deepest = 0;
    for (const arma::mat* curve : {&measured, &modelled})
        if (curve->n_cols >= 2)
            for (const double d : curve->col(1))
                if (std::isfinite(d))
                    deepest = std::max(deepest, d);
    v.deepest = deepest > 0 ? deepest * 1.05 : 1.0;
    return v;
}
