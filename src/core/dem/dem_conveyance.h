#pragma once
// What a written DEM itself carries: each reported line sampled across the DEM, its
// discharge at the line's water level, and the lines where it is not Q.

#include <cmath>
#include <string>
#include <vector>

#include "core/dem/dem_raster.h"
#include "core/model/discharge_formula.h"
#include "core/model/hydraulics.h"

// The band of DEM discharge / Q within which a line's DEM carries the modelled flow.
constexpr double dem_ratio_low = 0.95, dem_ratio_high = 1.05;

// Fills each line's dem_q_run_formula, dem_q_manning and dem_ratio (the discharge by
// `formula`, the RUN's, over Q): the DEM is read along the line's plan every quarter of a
// cell, bilinear between the cells' centres (cells without data left out), and the wet part
// at the line's water level, cut where the DEM crosses it, gives the flow area A and the
// wetted perimeter P; Q = A (R S)^1/2 / n and Manning's A R^2/3 S^1/2 / n, R = A / P, at the
// line's slope S with roughness n.
void add_dem_conveyance(std::vector<hydraulic_line>& lines, const dem_raster& dem, double Q, double n,
                        discharge_formula formula);

// The two discharges the DEM carries across `plan` (rows x, y) at `level`, read as above:
// by the RUN's root-of-radius formula and by Manning's. NaN without a plan, slope or n.
struct dem_discharges
{
    double run_formula = NAN, manning = NAN;
    double by(discharge_formula formula) const
    {
        return formula == discharge_formula::manning ? manning : run_formula;
    }
};
dem_discharges dem_discharge_across(const dem_raster& dem, const arma::mat& plan, double level, double slope, double n);

// One warning line for each line whose DEM ratio lies outside the band, naming the line,
// its ratio and the cell size.
std::vector<std::string> dem_conveyance_warnings(const std::vector<hydraulic_line>& lines, double cell);
