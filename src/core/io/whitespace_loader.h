#pragma once
// Loading a big whitespace-separated text file of points (a LiDAR terrain of millions of
// lines) straight into its matrix: the file is read in blocks, never held whole; numbers
// are parsed in place with from_chars; the lines are shared between the cores.
// Gives exactly the matrix of Armadillo's own loader on the same text.

#include <armadillo>
#include <functional>
#include <string>

// Called now and then with the share of the file done (0 to 1); false cancels the load.
using load_progress = std::function<bool(double fraction)>;

struct load_cancelled : std::runtime_error
{
    load_cancelled() : std::runtime_error("the load was cancelled") {}
};

// Throws text_format_error naming the line for a malformed file, std::system_error when
// the file cannot be read, and load_cancelled when `progress` returned false.
arma::mat load_whitespace_file(const std::string& path, const load_progress& progress = {});
