#pragma once
// The deep bank of a cross-section, where the user knows it: the bank whose half of the
// modelled profile holds the deepest point. Without it the bank lengths between neighbouring
// cross-sections decide (the longer bank's side leans the shape).
//
// Marks are kept per bank point (one per row of the cross-section points, bank 1 then bank 2),
// so that they travel with their points through every edit: a section whose banks are swapped
// keeps its deep bank.

#include <string>
#include <vector>

#include <armadillo>

// How a deep bank was given; a row's mark holds one of these (none: not the deep bank).
enum class deep_source
{
    none = 0,
    thalweg = 1,
    field = 2,
    edit = 3,
};

// "thalweg", "field", "edit", or "bank lengths" for none.
const char* deep_source_name(deep_source source);

struct deep_bank_of_section
{
    int bank = 0; // 1 or 2; 0: the bank lengths decide
    deep_source source = deep_source::none;
};

// Per cross-section, from the marks (empty marks: the bank lengths decide everywhere).
std::vector<deep_bank_of_section> deep_banks(const arma::vec& marks, arma::uword sections);

// The marks with cross-section k's deep bank set to `bank` (0 clears it) from `source`;
// `rows` is the number of cross-section points the marks go with.
arma::vec with_deep_bank(arma::vec marks, arma::uword rows, arma::uword k, int bank, deep_source source);
