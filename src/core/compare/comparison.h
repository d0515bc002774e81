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
// With `deep_bank` 1 or 2, the model shape is mirrored where needed so that its deepest
// point lies in the half nearer that bank (0: the shape as it is, its bank 1 at distance 0).
comparison_result compare_section(const arma::mat& measured, const arma::mat& params, int deep_bank = 0);

// The half of a measured cross-section (1 nearer its first point, 2 nearer its last) that
// holds its deepest point; 0 when that lies exactly in the middle.
int measured_deep_half(const arma::mat& measured);
