#pragma once
// Loading a big whitespace-separated text file of points (a LiDAR terrain of millions of
// lines) straight into its matrix: the file is read in blocks into a reused buffer, never
// held whole; numbers are parsed in place; the lines are shared between the cores.
// Gives exactly the matrix of Armadillo's own loader on the same text.

#include <armadillo>
#include <string>

#include "core/progress.h"

// Reads the file from byte `start` on (after a byte-order mark or a header line), whose
// line is line `first_line_number` of the file. Throws text_format_error naming the line
// for a malformed file or one that shrinks while it is read, std::system_error when the
// file cannot be read, and load_cancelled when `progress` returned false.
arma::mat load_whitespace_file(const std::string& path, const load_progress& progress = {},
                               std::size_t start = 0, unsigned long first_line_number = 1);
