#pragma once
// What the modelled channel carries, line by line: for each cross-section of a RUN and each
// line of fill points across the channel between two of them, its geometry (width, area A,
// wetted perimeter P, hydraulic radius R = A / P, mean and greatest depth), the water-surface
// slope S (interpolated in the fill), the mean velocity V = Q / A, the Froude number
// V / sqrt(g A / width), and the discharge its shape carries by both formulas:
//   RUN's default      A (R S)^(1/2) / n
//   Manning's equation A R^(2/3) S^(1/2) / n
// A cross-section's discharge by the formula its RUN used equals Q to the depth step.

#include <cmath>
#include <string>
#include <vector>

#include <armadillo>

#include "core/model/discharge_formula.h"
#include "core/model/settings.h"

struct hydraulic_line
{
    std::string name; // "XS 3", or "fill 3-4 (2 of 20)"
    bool cross_section = false; // a modelled cross-section, not a fill line
    double distance = 0; // along the reach from the first cross-section, metres
    double water_level = 0, width = 0, area = 0, perimeter = 0, radius = 0, slope = 0;
    double mean_depth = 0, max_depth = 0, velocity = 0, froude = 0;
    double q_run_formula = 0, q_manning = 0;
    std::string verdict; // "ok", or what is out of the ordinary (a discharge far from Q too), "; " between items
    // A cross-section's deep half (1 or 2, 0 for a fill line) and who said so: "thalweg",
    // "field", "edit", or "bank lengths".
    int deep_bank = 0;
    std::string deep_bank_from;
    arma::mat plan;      // the line's points in plan (x, y), first bank to last
    // What a written DEM carries along the line at its water level (the DEM sampled at its
    // cell size), by both formulas, and the ratio of the RUN's formula's to Q; NaN until a
    // DEM is made.
    double dem_q_run_formula = NAN, dem_q_manning = NAN, dem_ratio = NAN;
};

// The inputs a report needs: the RUN's tables and site, and what it was run with.
struct hydraulic_inputs
{
    const arma::mat& xs_table;
    const arma::cube& xs_profiles; // x, y, depth, station (type 1: bed elevation), as RUN leaves them
    const arma::mat& site_points;
    site_kind site_type;
    int points_between = 0;
    int points_in_xs = 0; // made even, as the RUN used it
    double Q = 0, n = 0;
    discharge_formula formula = discharge_formula::root_radius; // the RUN's, which its verdict compares with Q
};

// A line whose discharge by the RUN's formula lies outside this band of Q carries not what
// the reach carries: its verdict says so.
constexpr double line_q_low = 0.8, line_q_high = 1.25;

// The cross-sections' lines first, each followed by the fill lines after it.
std::vector<hydraulic_line> hydraulic_report(const hydraulic_inputs& in);

// One line across the channel measured as the report measures it: `depths` below `level` at
// `stations` along it (points above the level count as depth 0), `plan` its points (x, y).
hydraulic_line measured_line(const std::string& name, double distance, double level, double slope,
                             const arma::vec& stations, const arma::vec& depths, double Q, double n,
                             const arma::mat& plan, discharge_formula formula);

// The report as CSV, a header line of names and units, then one line per hydraulic_line.
std::string hydraulic_report_csv(const std::vector<hydraulic_line>& lines);

// The warning lines a RUN adds for its cross-sections: a depth beyond half the width, a mean
// velocity above 6 m/s, a Froude number above 1, a slope that is not positive.
std::vector<std::string> hydraulic_warnings(const std::vector<hydraulic_line>& lines);
