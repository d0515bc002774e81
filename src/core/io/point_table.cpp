#include "core/io/point_table.h"

#include "core/quendal_error.h"

void require_xyz(const arma::mat& points, const std::string& what, const std::string& path)
{
    if (points.n_rows == 0)
        throw QuendalError(path.empty() ? "There are no " + what + "."
                                        : "\"" + path + "\" holds no " + what +
                                              " (reading stops at the first empty line).");
    if (points.n_cols < 3)
        throw QuendalError("The " + what + (path.empty() ? std::string() : " in \"" + path + "\"") + " have " +
                           std::to_string(points.n_cols) + " columns; x, y and z are needed.");
}
