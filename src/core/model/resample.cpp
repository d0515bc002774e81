// Resampling of a modelled cross-section around its deepest point, so that row k of every
// cross-section is the k-th point from the first bank and the middle row is the thalweg.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/checks.h"
#include "core/model/site_tarvel.h"

namespace
{
void require_profile(const arma::mat& profile, const char* operation)
{
    if (profile.n_rows < 1 || profile.n_cols != 4)
        throw QuendalError(std::string(operation) + ": a profile needs at least 1 row and exactly "
                           "4 columns (x, y, depth, station); it has " +
                           std::to_string(profile.n_rows) + " rows and " +
                           std::to_string(profile.n_cols) + " columns");
}
} // namespace

arma::mat site_tarvel::deepest_point(const arma::mat& profile) const
{
    require_profile(profile, "deepest_point");
    arma::uword chosen = 0;
    for (arma::uword i = 0; i < profile.n_rows; ++i)
        if (profile(i, 2) >= profile(chosen, 2)) // of equal depths the last one wins
            chosen = i;
    return profile.row(chosen);
}

namespace
{
// Whether the stations (column 3) never fall: then the nearest one is found by bisection.
bool stations_sorted(const arma::mat& profile)
{
    for (arma::uword i = 1; i < profile.n_rows; ++i)
        if (!(profile(i, 3) >= profile(i - 1, 3)))
            return false;
    return true;
}

// The row whose station is nearest to `d`; of equally near rows the last. A scan starts
// from the last station as the gap to beat, so a row is taken only when it is at least that
// near; sorted stations give the same row by bisection.
arma::uword nearest_row(const arma::mat& profile, double d, bool sorted)
{
    const arma::uword n = profile.n_rows;
    if (sorted && std::isfinite(d)) {
        const double* s = profile.colptr(3);
        const double* above = std::lower_bound(s, s + n, d); // the first station >= d
        if (above == s + n)
            return n - 1;
        const double* last_equal = std::upper_bound(above, s + n, *above) - 1;
        if (above == s)
            return static_cast<arma::uword>(last_equal - s);
        const double* below = above - 1; // the last station < d
        const arma::uword candidate =
            *above - d <= d - *below ? static_cast<arma::uword>(last_equal - s) : static_cast<arma::uword>(below - s);
        // The scan's first gap to beat is the last station itself.
        const double gap = std::fabs(d - profile(candidate, 3));
        return gap <= profile(n - 1, 3) ? candidate : n - 1;
    }
    arma::uword k = n - 1;
    double nearest = profile(n - 1, 3);
    for (arma::uword i = 0; i < n; ++i) {
        const double gap = std::fabs(d - profile(i, 3));
        if (gap <= nearest) {
            nearest = gap;
            k = i;
        }
    }
    return k;
}
} // namespace

arma::mat site_tarvel::interpolate_depth(const arma::mat& profile, const arma::mat& point) const
{
    require_profile(profile, "interpolate_depth");
    checks::require_size(point, 1, 3, "interpolate_depth", "the point");
    return depth_between_stations(profile, point, stations_sorted(profile));
}

arma::mat site_tarvel::depth_between_stations(const arma::mat& profile, const arma::mat& point,
                                              bool sorted) const
{
    const arma::uword n = profile.n_rows;
    const double d = planar_distance(profile.row(0), point);

    arma::mat result = point;
    // At or before the first station there is nothing to bracket: the first row's depth.
    if (d <= profile(0, 3)) {
        result(0, 2) = profile(0, 2);
        return result;
    }

    const arma::uword k = nearest_row(profile, d, sorted);
    arma::uword a, b;
    if (d > profile(k, 3)) {
        a = k;
        b = k + 1 < n ? k + 1 : k;
    } else if (k > 0) {
        a = k - 1;
        b = k;
    } else {
        a = b = 0;
    }

    const double da = profile(a, 2), db = profile(b, 2);
    const double sa = profile(a, 3), sb = profile(b, 3);
    if (sa == sb) { // past the last station, or a pair without length: row a's depth
        result(0, 2) = da;
        return result;
    }
    const double change = std::fabs(da - db) * std::fabs(sa - d) / std::fabs(sa - sb);
    result(0, 2) = da <= db ? da + change : da - change;
    return result;
}

arma::mat site_tarvel::resample_cross_section(const arma::mat& profile, int count) const
{
    require_profile(profile, "resample_cross_section");
    if (count < 0 || count % 2 != 0)
        throw QuendalError("resample_cross_section: the number of points must be even and not "
                           "negative; it is " +
                           std::to_string(count));

    const arma::uword n = profile.n_rows;
    const arma::mat deep = deepest_point(profile);
    const arma::mat first = profile.row(0);
    const arma::mat last = profile.row(n - 1);
    const double left = planar_distance(first, deep);
    const double right = planar_distance(deep, last);
    const double theta = direction_angle(first, last);
    const int half = count / 2;
    const bool sorted = stations_sorted(profile);

    arma::mat result(count + 1, 4, arma::fill::zeros);
    result.row(0) = first;
    result.row(count) = last;
    result.row(half) = deep;
    result(half, 3) = left;

    // Each half has its own spacing, so the deepest point always lands on the middle row.
    for (int i = 1; i < half; ++i) {
        const double s = (left / half) * i;
        const arma::mat xy = point_at(first, theta, s);
        result(i, 0) = xy(0, 0);
        result(i, 1) = xy(0, 1);
        result(i, 3) = s;
        result(i, 2) = depth_between_stations(profile, result.row(i), sorted)(0, 2);
    }
    for (int j = half + 1; j < count; ++j) {
        const double s = (right / half) * (j - half);
        const arma::mat xy = point_at(deep, theta, s);
        result(j, 0) = xy(0, 0);
        result(j, 1) = xy(0, 1);
        result(j, 3) = left + s;
        result(j, 2) = depth_between_stations(profile, result.row(j), sorted)(0, 2);
    }
    return result;
}
