#pragma once
// The batch command's three subcommands, each taking plain values so tests and scripts can
// call them directly. Each throws QuendalError when it refuses or fails.

#include <ostream>
#include <string>
#include <vector>

struct batch_run_options
{
    std::string xs_file;
    double q = 0.0;
    double n = 0.0;
    std::string out_file;
    int site_type = 3; // 1, 2 or 3
    int points_in_xs = 20;
    int points_between_xs = 20;
    double depth_step = 0.01;
    std::vector<double> params{1.0654, -0.08152, 0.11097, 1.47};
    std::string format = "arma"; // arma, xyz or csv
    std::string table_out_file;  // empty: no table written
};

struct batch_elevations_options
{
    std::string dmt_file;
    std::string points_file;
    double radius = 0.0;
    std::string out_file;
};

struct batch_compare_options
{
    std::string section_file;
    std::vector<double> params{1.0654, -0.08152, 0.11097, 1.47};
};

// Builds the site from a cross-section file and writes it; reports on `out`.
void batch_run(const batch_run_options& options, std::ostream& out);

// Gives each point the lowest terrain elevation within the radius; writes x y z text.
void batch_elevations(const batch_elevations_options& options, std::ostream& out);

// Prints "Error = " and the comparison's error formatted with %f.
void batch_compare(const batch_compare_options& options, std::ostream& out);
