// The cross-section table: bank points, distances, water levels and water-surface slopes.

#include <cmath>
#include <limits>
#include <vector>

#include "core/model/checks.h"
#include "core/model/site_tarvel.h"

arma::mat site_tarvel::build_xs_table(const arma::mat& xs_points) const
{
    checks::require_size(xs_points, 4, 3, "build_xs_table", "the cross-section points");
    const arma::uword n = xs_points.n_rows / 2; // a final unpaired point is ignored

    arma::mat table(n, 10, arma::fill::zeros);
    std::vector<double> raw(n), dist(n, 0.0), drop(n, 0.0), slope(n, 0.0), level(n);
    std::vector<bool> rises(n, false);
    std::vector<arma::mat> centre(n);

    for (arma::uword k = 0; k < n; ++k) {
        const arma::mat p1 = xs_points.row(2 * k);
        const arma::mat p2 = xs_points.row(2 * k + 1);
        const double z1 = p1(0, 2), z2 = p2(0, 2);
        table(k, 0) = p1(0, 0);
        table(k, 1) = p1(0, 1);
        table(k, 2) = z1;
        table(k, 3) = p2(0, 0);
        table(k, 4) = p2(0, 1);
        table(k, 5) = z2;
        table(k, 6) = std::fabs(z1 - z2);
        raw[k] = z1 > z2 ? z2 : z1;

        const double width = planar_distance(p1, p2);
        const double theta = direction_angle(p1, p2);
        centre[k] = point_at(p1, theta, width * 0.5);
    }

    for (arma::uword k = 1; k < n; ++k)
        dist[k] = planar_distance(centre[k - 1], centre[k]);
    for (arma::uword k = 1; k < n; ++k)
        drop[k] = raw[k - 1] - raw[k];
    drop[0] = drop[1];

    // A level that rises downstream is flagged; its slope and level are mended below.
    for (arma::uword k = 1; k < n; ++k) {
        if (raw[k] - raw[k - 1] > 0)
            rises[k] = true;
        else
            slope[k] = drop[k] / dist[k];
    }
    slope[0] = slope[1];

    double sum = 0.0;
    arma::uword positive = 0;
    for (arma::uword k = 0; k < n; ++k) {
        if (slope[k] > 0) {
            sum += slope[k];
            ++positive;
        }
    }
    const double mean = positive > 0 ? sum / positive : std::numeric_limits<double>::quiet_NaN();

    for (arma::uword k = 0; k < n; ++k)
        if (rises[k])
            slope[k] = mean;
    slope[0] = std::isnan(mean) ? slope[1] : mean;

    for (arma::uword k = 0; k < n; ++k)
        level[k] = raw[k];
    if (rises[n - 1]) {
        level[n - 1] = raw[n - 2] - mean * dist[n - 1];
        rises[n - 1] = false;
    }
    // A risen level becomes the mean of the raw levels of its nearest unflagged neighbours;
    // cross-section 0 is never flagged and the last one was cleared above.
    for (arma::uword k = 1; k < n; ++k) {
        if (!rises[k])
            continue;
        arma::uword before = k - 1;
        while (rises[before])
            --before;
        arma::uword after = k + 1;
        while (rises[after])
            ++after;
        level[k] = (raw[before] + raw[after]) / 2.0;
    }

    for (arma::uword k = 0; k < n; ++k) {
        table(k, 7) = dist[k];
        table(k, 8) = level[k];
        table(k, 9) = slope[k];
    }
    return table;
}
