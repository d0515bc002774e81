#pragma once
// The cross-section comparison: a measured cross-section and the model's shape for a
// parameter row, both scaled to unit width and unit area, and the sum of their squared
// differences. No GUI code here; the comparison dialog draws what this returns.

#include <armadillo>

#include "core/quendal_error.h"

struct comparison_result
{
    double error = 0.0;  // sum of squared residuals of the two unit-area depth curves
    arma::mat measured;  // column 0 relative position, column 1 unit-area depth
    arma::mat modelled;  // the same for the model shape
};

// Compares a measured cross-section (column 0 distance across, column 1 depth; further
// columns are carried along) with the shape for `params` (intercept, a, b, ST).
// Refuses, with a message naming the problem, a section that cannot be compared: no rows,
// one column, one point, a last distance of 0, or a shape that encloses no area.
comparison_result compare_section(const arma::mat& measured, const arma::mat& params);
