#include "core/compare/survey.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/model/checks.h"
#include "core/quendal_error.h"

arma::mat section_from_survey(const arma::mat& line, std::optional<double> water_level)
{
    const arma::uword n = line.n_rows;
    if (line.n_cols < 3)
        throw QuendalError("A surveyed line needs x, y and z on each line; it has " +
                           std::to_string(line.n_cols) + " columns.");
    if (n < 2)
        throw QuendalError("A surveyed line needs at least two points.");
    if (!line.cols(0, 2).is_finite())
        throw QuendalError("The surveyed line holds values that are not finite numbers.");
    const double level = water_level.value_or(std::min(line(0, 2), line(n - 1, 2)));
    if (!std::isfinite(level))
        throw QuendalError("The water level is not a finite number.");

    // Stations along the line, point to point in plan.
    std::vector<double> station(n, 0.0);
    for (arma::uword i = 1; i < n; ++i)
        station[i] = station[i - 1] + std::hypot(line(i, 0) - line(i - 1, 0), line(i, 1) - line(i - 1, 1));

    arma::uword deepest = 0, below = 0;
    for (arma::uword i = 0; i < n; ++i) {
        if (line(i, 2) < line(deepest, 2))
            deepest = i;
        below += line(i, 2) < level ? 1 : 0;
    }
    if (below < 2)
        throw QuendalError("Fewer than two points of the surveyed line lie below the water level " +
                           checks::num(level) + ": there is no wetted cross-section to compare.");
    arma::uword first = deepest, last = deepest;
    while (first > 0 && line(first - 1, 2) < level)
        --first;
    while (last + 1 < n && line(last + 1, 2) < level)
        ++last;
    if (first == 0 || last == n - 1)
        throw QuendalError("The surveyed line ends below the water level " + checks::num(level) +
                           ": it must reach the bank on both sides.");
    if (last == first)
        throw QuendalError("Only the deepest point of the surveyed line lies below the water level " +
                           checks::num(level) + "; at least two are needed.");

    // Where the level crosses the bed between point a (above or at it) and point b (below).
    const auto crossing = [&](arma::uword a, arma::uword b) {
        const double za = line(a, 2), zb = line(b, 2);
        return station[a] + (za - level) / (za - zb) * (station[b] - station[a]);
    };
    const double start = crossing(first - 1, first);
    const double end = crossing(last + 1, last);

    arma::mat section(last - first + 3, 2);
    section(0, 0) = 0;
    section(0, 1) = 0;
    for (arma::uword i = first; i <= last; ++i) {
        section(i - first + 1, 0) = station[i] - start;
        section(i - first + 1, 1) = level - line(i, 2);
    }
    section(last - first + 2, 0) = end - start;
    section(last - first + 2, 1) = 0;
    return section;
}
