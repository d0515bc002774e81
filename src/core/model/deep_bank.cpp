/*
 * Reads and writes the flat vector of per-bank marks in which cross-section k owns elements 2k and
 * 2k + 1, so k = 3 uses 6 and 7.
 */
#include "core/model/deep_bank.h"

const char* deep_source_name(deep_source source)
{
    switch (source) {
    case deep_source::thalweg:
        return "thalweg";
    case deep_source::field:
        return "field";
    case deep_source::edit:
        return "edit";
    default:
        return "bank lengths";
    }
}

std::vector<deep_bank_of_section> deep_banks(const arma::vec& marks, arma::uword sections)
{
    std::vector<deep_bank_of_section> banks(sections);
    // Stops at the shorter of the two, so sections without a full pair of marks keep bank 0; where
    // both banks are marked, bank 1 wins.
    for (arma::uword k = 0; k < sections && 2 * k + 1 < marks.n_elem; ++k) {
        for (int bank = 1; bank <= 2; ++bank) {
            const double mark = marks(2 * k + bank - 1);
            if (mark >= 1 && mark <= 3) {
                banks[k] = {bank, static_cast<deep_source>(static_cast<int>(mark))};
                break;
            }
        }
    }
    return banks;
}

arma::vec with_deep_bank(arma::vec marks, arma::uword rows, arma::uword k, int bank, deep_source source)
{
    // Marks of another length do not match the rows, so all of them are dropped, not only section
    // k's.
    if (marks.n_elem != rows)
        marks.zeros(rows);
    if (2 * k + 1 >= rows)
        return marks;
    marks(2 * k) = bank == 1 ? static_cast<double>(source) : 0.0;
    marks(2 * k + 1) = bank == 2 ? static_cast<double>(source) : 0.0;
    return marks;
}
