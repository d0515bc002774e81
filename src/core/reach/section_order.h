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
    // The deep bank as the file gives it: 1 or 2 the line's first or last vertex, 3 or 4 the
    // left or right bank looking downstream; 0 none. `turned` once bank 1 and 2 are swapped.
    int deep = 0;
    bool turned = false;
    std::vector<std::string> fields; // the line's own attributes as text, in its layer's order ("": none)
};

// Where a line (rows x, y) first crosses the segment from (x1, y1) to (x2, y2): the distance
// along the line, and the fraction of the segment from (x1, y1).
struct line_crossing
{
    double along, across;
};
std::optional<line_crossing> first_crossing(const arma::mat& line, double x1, double y1, double x2, double y2);

// Where the cross-section's line crosses the centre line (rows x, y, drawn from upstream),
// as a distance along it; none when it does not.
std::optional<double> crossing_along(const arma::mat& centre, const section_line& s);

// The cross-sections in ascending `order`, equal ones kept as they were.
void sort_by_order(std::vector<section_line>& sections);

// Bank 1 on the left looking downstream (the order of the cross-sections), in each; the log
// hears which were reversed.
void put_left_bank_first(std::vector<section_line>& sections, std::vector<std::string>& log);

// Whether cross-section k's bank 1 lies on the right looking downstream.
bool first_bank_on_right(const std::vector<section_line>& sections, std::size_t k);

// The deep bank (1 or 2) of cross-section k as its line gives it, once ordered (and maybe
// turned); 0 when it gives none.
int deep_bank_of(const std::vector<section_line>& sections, std::size_t k);

// The deep bank of each cross-section (two rows each, bank 1 then bank 2: x, y) from a thalweg
// line: the bank whose half of the section the line crosses; 0 where it does not cross it or
// crosses it in the very middle.
std::vector<int> deep_banks_from_thalweg(const arma::mat& thalweg, const arma::mat& xs_points);

// Why the cross-sections (two rows each: bank 1, bank 2; x, y) are not in river order, or
// nothing when they are: the line through their centres must go on along the reach, never
// turning back by more than `max_turn_degrees` from one step to the next nor crossing
// itself. Coinciding centres are left to the checks of their own.
std::optional<std::string> river_order_fault(const arma::mat& xs_points, double max_turn_degrees = 120);
