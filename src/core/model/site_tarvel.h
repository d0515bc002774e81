#pragma once
// The site object: home of every model operation of the channel bed reconstruction.
// Each operation is a function of its arguments only; the object holds no data.
// Inputs come by const reference so a big terrain is never copied; results are new matrices.
// Every operation checks the sizes it needs and throws QuendalError naming itself.

#include <armadillo>

#include "core/model/discharge_formula.h"

#include "core/quendal_error.h"

// The half of an evenly spaced depth profile (bank 1 to bank 2) that holds its deepest
// point: 1 or 2, 0 when it lies exactly in the middle.
int deepest_half(const arma::vec& depths);

// What the depth iteration of one cross-section did, for the run's warnings.
struct depth_iteration_report
{
    unsigned long passes = 0; // scalings applied
    bool stopped_at_bound = false; // stopped by `max_depth_passes`, not by crossing Q
    bool all_depths_zero = false; // the shape had no depth to scale
    bool overflowed = false; // the depths grew past the largest double and were set to 0
};

class site_tarvel
{
public:
    // A bound on the depth iteration: far more passes than any reach needs (a 1 % step grows
    // a depth a billion-fold in about 2,100 passes), so only a run that can never cross Q hits it.
    static constexpr unsigned long max_depth_passes = 1'000'000;

    // Plane geometry
    double planar_distance(const arma::mat& p, const arma::mat& q) const;
    double direction_angle(const arma::mat& from, const arma::mat& to) const;
    arma::mat point_at(const arma::mat& origin, double angle, double distance) const;
    double profile_area(const arma::mat& stations, const arma::mat& depths) const;
    double profile_length(const arma::mat& stations, const arma::mat& depths) const;

    // Cross-section table and shape terms
    arma::mat build_xs_table(const arma::mat& xs_points) const;
    // The angle term from the map's compass angles, chained row to row (`bend_term::map`).
    arma::mat build_shape_terms(const arma::mat& xs_table) const;
    // The same columns with the river's own angle term (`bend_term::river`):
    //   p_uhly[k] = 1 + delta[k] / (pi / 2),  p_uhly[0] = 1,
    // delta[k] in [0, pi] the angle between the directions (bank 1 to bank 2) of cross-sections
    // k - 1 and k. It is 1 where the reach runs straight and grows with the bend, whichever way
    // north points and whichever way the reach turns (that side is the bank lengths' to say).
    arma::mat build_river_shape_terms(const arma::mat& xs_table) const;

    // Section model and depth iteration
    double discharge(const arma::mat& stations, const arma::mat& depths, double n,
                     double slope) const;
    // Manning's equation A R^(2/3) S^(1/2) / n for the same profile.
    double manning_discharge(const arma::mat& stations, const arma::mat& depths, double n,
                             double slope) const;
    arma::mat model_section(unsigned n_points, const arma::mat& terms, const arma::mat& section,
                            double Q, double n, const arma::mat& eq, double step,
                            depth_iteration_report* report = nullptr,
                            discharge_formula formula = discharge_formula::root_radius, int deep_bank = 0) const;

    // Resampling around the deepest point
    arma::mat resample_cross_section(const arma::mat& profile, int count) const;
    arma::mat deepest_point(const arma::mat& profile) const;
    arma::mat interpolate_depth(const arma::mat& profile, const arma::mat& point) const;

    // Straight and curved fill
    arma::mat interpolate_segment(const arma::mat& a, const arma::mat& b, double count) const;
    arma::mat interpolate_between_sections(const arma::mat& xs_a, const arma::mat& xs_b,
                                           double count) const;
    arma::mat curve_between_sections(const arma::mat& xs_a, const arma::mat& xs_b,
                                     unsigned count) const;
    // The same curves drawn in the pair's own frame: main along the line from the earlier
    // cross-section's middle to the later one's, cross at right angles to it. The fill then
    // does not depend on the map's axes (a turn of the map turns it with the reach).
    arma::mat curve_between_sections_along_reach(const arma::mat& xs_a, const arma::mat& xs_b, unsigned count) const;
    arma::mat hermite_point(const arma::mat& a, const arma::mat& b, double dist, double slope_a,
                            double slope_b) const;

    // Site assembly and terrain elevations
    arma::mat flatten_sections(const arma::cube& sections) const;
    arma::mat lowest_terrain_points(const arma::mat& points, const arma::mat& terrain,
                                    double radius) const;

    // Cross-section comparison
    arma::mat model_profile(const arma::mat& section, const arma::mat& params) const;
    double squared_residuals(const arma::mat& a, const arma::mat& b) const;

private:
    // interpolate_depth without its checks; `sorted` says the stations never fall.
    arma::mat depth_between_stations(const arma::mat& profile, const arma::mat& point, bool sorted) const;
};
