#pragma once
// The river's rules for cross-sections drawn as lines, whatever file they came from: their
// order from upstream (by a number of their own or along a centre line) and their banks
// turned so that bank 1 is the left bank looking downstream.

#include <armadillo>
#include <optional>
#include <string>
#include <vector>

// A cross-section as drawn, bank 1 to bank 2.
struct section_line
{
    double x1, y1, z1, x2, y2, z2;
    std::string where; // "feature 3 of layer "xs""
    double order = 0;
};

// Where the cross-section's line crosses the centre line (rows x, y, drawn from upstream),
// as a distance along it; none when it does not.
std::optional<double> crossing_along(const arma::mat& centre, const section_line& s);

// The cross-sections in ascending `order`, equal ones kept as they were.
void sort_by_order(std::vector<section_line>& sections);

// Bank 1 on the left looking downstream (the order of the cross-sections), in each; the log
// hears which were reversed.
void put_left_bank_first(std::vector<section_line>& sections, std::vector<std::string>& log);
