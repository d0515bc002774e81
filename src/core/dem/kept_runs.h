#pragma once
// The points a terrain's reading keeps near the cross-sections, gathered from the threads
// that read its pieces, and handed on as one matrix in the pieces' order.

#include <algorithm>
#include <armadillo>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/parallel.h"

// The points kept near the cross-sections, gathered as the pieces are read on many threads:
// each piece's run of x, y, z copied, once the piece is read, into a slab of its thread's.
// The slabs, of a megabyte or more, never move (each piece's points grown in a vector of
// their own would leave the heap full of holes the summing's lists cannot use).
class kept_runs
{
public:
    void start(std::size_t pieces, unsigned threads)
    {
        runs_.assign(pieces, {});
        threads_.clear();
        threads_.resize(threads);
    }
    void keep(unsigned t, double x, double y, double z) { threads_[t].piece.insert(threads_[t].piece.end(), {x, y, z}); }
    void finish_piece(std::size_t piece, unsigned t)
    {
        thread_slabs& own = threads_[t];
        const std::size_t n = own.piece.size();
        if (n == 0)
            return;
        if (static_cast<std::size_t>(own.end - own.next) < n) {
            const std::size_t size = std::max<std::size_t>(n, (std::size_t{1} << 20) / sizeof(double));
            own.slabs.emplace_back(new double[size]);
            own.next = own.slabs.back().get();
            own.end = own.next + size;
        }
        std::copy(own.piece.begin(), own.piece.end(), own.next);
        runs_[piece] = {own.next, n / 3};
        own.next += n;
        own.piece.clear();
    }
    // The points kept as a matrix of rows x, y, z in the pieces' order; the slabs given back.
    arma::mat matrix(unsigned threads)
    {
        std::vector<arma::uword> first_row(runs_.size() + 1, 0);
        for (std::size_t k = 0; k < runs_.size(); ++k)
            first_row[k + 1] = first_row[k] + runs_[k].points;
        arma::mat points(first_row.back(), 3);
        std::atomic<std::size_t> next{0};
        in_parallel(first_row.back() >= 100'000 ? threads : 1u, [&](std::size_t) {
            for (std::size_t k; (k = next++) < runs_.size();)
                for (arma::uword i = 0; i < runs_[k].points; ++i)
                    for (arma::uword c = 0; c < 3; ++c)
                        points(first_row[k] + i, c) = runs_[k].at[3 * i + c];
        });
        runs_.clear();
        threads_.clear();
        return points;
    }

private:
    struct run
    {
        const double* at = nullptr;
        std::size_t points = 0;
    };
    struct thread_slabs
    {
        std::vector<double> piece; // the piece being read
        std::vector<std::unique_ptr<double[]>> slabs;
        double* next = nullptr;
        double* end = nullptr;
    };
    std::vector<run> runs_;
    std::vector<thread_slabs> threads_;
};
