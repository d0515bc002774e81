#include "core/model/settings.h"

int site_type_number(site_kind kind)
{
    return static_cast<int>(kind) + 1;
}

std::optional<site_kind> site_kind_numbered(int number)
{
    if (number < 1 || number > 3)
        return std::nullopt;
    return static_cast<site_kind>(number - 1);
}

bool operator==(const run_settings& a, const run_settings& b)
{
    return a.params.n_rows == b.params.n_rows && a.params.n_cols == b.params.n_cols &&
           arma::all(arma::vectorise(a.params == b.params)) && a.site_type == b.site_type &&
           a.n_points_in_xs == b.n_points_in_xs && a.n_points_between_xs == b.n_points_between_xs &&
           a.depth_step == b.depth_step && a.formula == b.formula && a.bend == b.bend;
}
