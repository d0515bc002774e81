#pragma once
// RUN: from the cross-section points, Q, n and the settings to the site. The window's RUN
// and the batch command both call `run_model`, so they agree to the last digit.

#include <armadillo>
#include <string>
#include <vector>

#include "quendal_error.h"

struct run_settings
{
    arma::mat params = default_params();
    int site_type = 2; // 0, 1, 2 for site types 1, 2, 3
    int n_points_in_xs = 20;
    int n_points_between_xs = 20;
    double depth_step = 0.01;

    static arma::mat default_params() { return arma::mat{{1.0654, -0.08152, 0.11097, 1.47}}; }
};

struct run_result
{
    arma::mat site_points; // rows x, y, z: the fill block, then every cross-section
    arma::mat xs_table;
    arma::mat shape_terms;
    arma::cube xs_profiles;
    arma::cube xs_resampled;
    int n_points_in_xs = 0; // the count made even, as the project keeps it
    std::string log; // text for the log: warnings, "SITE: type k", "The site was build"
    std::vector<std::string> warnings; // the warning lines of the log, one per entry
};

// Refuses inputs the run cannot work with, before anything is computed. The message says
// what is wrong: "Define XS!!", "Q or n is not available!!", or what the inputs lack.
void check_run_inputs(const arma::mat& xs_points, double Q, double n, const run_settings& settings);

// Checks the inputs as above, then builds the site. Throws QuendalError and changes nothing
// when it cannot; the caller stores the result only on success.
run_result run_model(const arma::mat& xs_points, double Q, double n, const run_settings& settings);
