#pragma once
// What the subcommands share: strict numbers, the parameter row, progress on a terminal.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <armadillo>

#include "core/io/whitespace_loader.h"

// A number option: the whole text must be one number, or the command line is refused.
CLI::Option* add_number(CLI::App* app, const std::string& name, double& target, const std::string& help);

// --params INTERCEPT,A,B,ST into `target` (which holds the defaults until then).
CLI::Option* add_params(CLI::App* app, std::vector<double>& target);

// The parameter row the model takes, from the option's values.
arma::mat params_row(const std::vector<double>& values);

// The default parameter values, as --params starts.
std::vector<double> default_param_values();

// Progress of a long load on standard error, when a person is there to see it.
load_progress terminal_progress(const std::string& what);
