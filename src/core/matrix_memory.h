#pragma once
// A matrix of points gathered from many files without holding them twice: it is allocated
// for the most points the files may give (pages never written cost no memory), filled from
// the top, then cut to the rows filled in place (each column moved up against the one
// before it, the pages left behind given back), where a copy into a smaller matrix would hold
// every point twice for a moment.

#include <algorithm>
#include <armadillo>
#include <cstring>

#include "core/huge_pages.h"

// A matrix of `rows` x `columns` whose memory is not written.
inline arma::mat untouched_matrix(arma::uword rows, arma::uword columns)
{
    return arma::mat(rows, columns, arma::fill::none);
}

// Keeps the first `rows` rows of `m`, in the memory it has.
inline void keep_first_rows(arma::mat& m, arma::uword rows)
{
    if (rows >= m.n_rows)
        return;
    const arma::uword capacity = m.n_rows;
    double* memory = m.memptr();
    // Moved a block at a time, so that a column's old place is given back as it empties.
    constexpr arma::uword block = 1u << 18;
    for (arma::uword c = 1; c < m.n_cols; ++c) {
        double* from = memory + c * capacity;
        double* to = memory + c * rows;
        for (arma::uword done = 0; done < rows; done += block) {
            const arma::uword n = std::min(block, rows - done);
            std::memmove(to + done, from + done, n * sizeof(double));
            // What of the old place lies beyond the new end of the filled rows is free now.
            double* free_from = std::max(from + done, memory + (c + 1) * rows);
            if (free_from < from + done + n)
                release_pages(free_from, static_cast<std::size_t>(from + done + n - free_from) * sizeof(double));
        }
    }
    release_pages(memory + m.n_cols * rows, (capacity - rows) * m.n_cols * sizeof(double));
    // The matrix keeps its allocation (and frees it whole); only its shape changes.
    arma::access::rw(m.n_rows) = rows;
    arma::access::rw(m.n_elem) = rows * m.n_cols;
}
