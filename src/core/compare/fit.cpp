#include "core/compare/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <nlopt.hpp>

#include "core/compare/comparison.h"
#include "core/quendal_error.h"

double total_error(const std::vector<arma::mat>& sections, double alpha, double beta,
                   const std::vector<int>& deep_banks)
{
    const arma::mat params{{beta / alpha, 0.0, 0.0, alpha}};
    double total = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        try {
            total += compare_section(sections[k], params, k < deep_banks.size() ? deep_banks[k] : 0).error;
        } catch (const QuendalError&) {
            return std::numeric_limits<double>::infinity();
        }
    }
    return std::isfinite(total) ? total : std::numeric_limits<double>::infinity();
}

namespace
{
struct problem
{
    const std::vector<arma::mat>* sections;
    const std::vector<int>* deep_banks;
};

double objective(const std::vector<double>& at, std::vector<double>&, void* data)
{
    const problem& p = *static_cast<problem*>(data);
    const double value = total_error(*p.sections, at[0], at[1], *p.deep_banks);
    return std::isfinite(value) ? value : 1e300; // the optimiser needs a number
}

using point = std::pair<double, double>; // alpha, beta

// Polishes `start` within the bounds; keeps the start when the optimiser gives up.
point polish(problem& p, point start)
{
    nlopt::opt opt(nlopt::LN_BOBYQA, 2);
    opt.set_lower_bounds({1.0, 1.0});
    opt.set_upper_bounds({max_shape, max_shape});
    opt.set_min_objective(objective, &p);
    opt.set_xtol_rel(1e-12);
    opt.set_ftol_abs(1e-15);
    opt.set_maxeval(4000);
    std::vector<double> at{start.first, start.second};
    double value = 0;
    try {
        opt.optimize(at, value);
    } catch (const std::exception&) {
        // roundoff or a limit: `at` holds the best point NLopt reached
    }
    return {at[0], at[1]};
}
} // namespace

namespace
{
// Every k-th point of a long section (and its last, which sets the width): the error's
// landscape at a fraction of the cost, for finding where to look. Short sections stay whole.
constexpr arma::uword coarse_points = 2000;

std::vector<arma::mat> coarse_copies(const std::vector<arma::mat>& sections, bool& thinned)
{
    thinned = false;
    std::vector<arma::mat> coarse;
    for (const arma::mat& section : sections) {
        if (section.n_rows <= 2 * coarse_points) {
            coarse.push_back(section);
            continue;
        }
        thinned = true;
        const arma::uword step = (section.n_rows + coarse_points - 1) / coarse_points;
        arma::uvec rows = arma::regspace<arma::uvec>(0, step, section.n_rows - 1);
        if (rows(rows.n_elem - 1) != section.n_rows - 1)
            rows.resize(rows.n_elem + 1), rows(rows.n_elem - 1) = section.n_rows - 1;
        coarse.push_back(section.rows(rows));
    }
    return coarse;
}

// The best of `starts`, each polished on `sections`.
std::pair<point, double> best_polished(problem& p, const std::vector<point>& starts)
{
    point best = starts.front();
    double best_error = std::numeric_limits<double>::infinity();
    for (const point& s : starts) {
        const point polished = polish(p, s);
        const double error = total_error(*p.sections, polished.first, polished.second, *p.deep_banks);
        if (error < best_error) {
            best_error = error;
            best = polished;
        }
    }
    return {best, best_error};
}
} // namespace

fit_result fit_parameters(const std::vector<arma::mat>& sections, const arma::mat& start,
                          const std::vector<int>& deep_banks)
{
    if (!deep_banks.empty() && deep_banks.size() != sections.size())
        throw QuendalError("The fit needs one deep bank for each measured cross-section, or none.");
    if (sections.empty())
        throw QuendalError("The fit needs at least one measured cross-section.");
    if (start.n_elem < 4)
        throw QuendalError("The fit needs 4 parameters to start from (intercept, a, b, ST).");
    for (std::size_t k = 0; k < sections.size(); ++k) {
        try {
            compare_section(sections[k], arma::mat{{1.0, 0.0, 0.0, 2.0}});
        } catch (const QuendalError& e) {
            throw QuendalError("Measured cross-section " + std::to_string(k + 1) + ": " + e.what());
        }
    }

    // Starts: the typed values (within the bounds) and the best points of a coarse scan,
    // evenly spaced in the logarithm of alpha and beta. Long sections are scanned and
    // polished thinned, then the best is polished on every point: the work grows linearly.
    bool thinned = false;
    const std::vector<arma::mat> coarse = coarse_copies(sections, thinned);
    const double typed_alpha = std::clamp(start(3), 1.0, max_shape);
    const double typed_x = start(0) + start(1) + start(2);
    const double typed_beta = std::isfinite(typed_x) ? std::clamp(start(3) * typed_x, 1.0, max_shape) : 1.0;
    std::vector<std::pair<double, point>> scanned;
    constexpr int steps = 40;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            const double alpha = std::pow(max_shape, i / (steps - 1.0));
            const double beta = std::pow(max_shape, j / (steps - 1.0));
            scanned.push_back({total_error(coarse, alpha, beta, deep_banks), {alpha, beta}});
        }
    std::partial_sort(scanned.begin(), scanned.begin() + 6, scanned.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<point> starts{{typed_alpha, typed_beta}};
    for (int k = 0; k < 6; ++k)
        starts.push_back(scanned[static_cast<std::size_t>(k)].second);

    problem on_coarse{&coarse, &deep_banks};
    auto [best, best_error] = best_polished(on_coarse, starts);
    if (thinned) {
        problem on_all{&sections, &deep_banks};
        std::tie(best, best_error) = best_polished(on_all, {best});
    }
    if (!std::isfinite(best_error))
        throw QuendalError("No shape within the bounds gives these cross-sections a finite error.");

    // The errors come from alpha and beta themselves: the intercept that the parameters
    // print is x - a - b, and adding a and b back to it may cancel (a = 1e16) and lose x.
    fit_result r;
    const double alpha = best.first, x = best.second / best.first;
    r.params = arma::mat{{x - start(1) - start(2), start(1), start(2), alpha}};
    const arma::mat shape{{x, 0.0, 0.0, alpha}};
    r.total = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        r.errors.push_back(compare_section(sections[k], shape, deep_banks.empty() ? 0 : deep_banks[k]).error);
        r.total += r.errors.back();
    }
    return r;
}
