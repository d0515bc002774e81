#include "core/project/cross_section_edits.h"

#include <cmath>

#include "core/quendal_error.h"

namespace
{
void require_section(const arma::mat& xs, arma::uword k, arma::uword allowed)
{
    if (xs.n_cols < 3)
        throw input_refused("The cross-section points need x, y and z.");
    if (k >= allowed)
        throw input_refused("There is no cross-section " + std::to_string(k + 1) + "; there are " +
                            std::to_string(xs.n_rows / 2) + ".");
}
} // namespace

namespace xs_edit
{
arma::mat removed(const arma::mat& xs, arma::uword k)
{
    require_section(xs, k, xs.n_rows / 2);
    arma::mat out = xs;
    out.shed_rows(2 * k, 2 * k + 1);
    return out;
}

arma::mat inserted(const arma::mat& xs, arma::uword k, const arma::rowvec& bank1, const arma::rowvec& bank2)
{
    const arma::mat base = xs.n_cols >= 3 ? xs : arma::mat(0, 3); // none yet: an empty x y z list
    require_section(base, k, base.n_rows / 2 + 1);
    if (bank1.n_elem < 3 || bank2.n_elem < 3)
        throw input_refused("A new cross-section needs two bank points of x, y and z.");
    arma::mat pair(2, base.n_cols, arma::fill::zeros);
    pair.row(0).cols(0, 2) = bank1.cols(0, 2);
    pair.row(1).cols(0, 2) = bank2.cols(0, 2);
    arma::mat out = base;
    out.insert_rows(2 * k, pair);
    return out;
}

arma::mat reversed(const arma::mat& xs, arma::uword k)
{
    require_section(xs, k, xs.n_rows / 2);
    arma::mat out = xs;
    out.swap_rows(2 * k, 2 * k + 1);
    return out;
}

arma::mat moved(const arma::mat& xs, arma::uword k, int bank, const arma::rowvec& point)
{
    require_section(xs, k, xs.n_rows / 2);
    if ((bank != 0 && bank != 1) || point.n_elem < 3)
        throw input_refused("A bank point is 1 or 2 and moves to x, y and z.");
    arma::mat out = xs;
    out.row(2 * k + static_cast<arma::uword>(bank)).cols(0, 2) = point.cols(0, 2);
    return out;
}

arma::mat renumbered(const arma::mat& xs, arma::uword from, arma::uword to)
{
    require_section(xs, from, xs.n_rows / 2);
    require_section(xs, to, xs.n_rows / 2);
    const arma::mat pair = xs.rows(2 * from, 2 * from + 1);
    arma::mat out = removed(xs, from);
    out.insert_rows(2 * to, pair);
    return out;
}

std::optional<std::pair<arma::uword, int>> nearest_bank(const arma::mat& xs, double x, double y)
{
    std::optional<std::pair<arma::uword, int>> best;
    double best_distance = INFINITY;
    for (arma::uword r = 0; r < xs.n_rows / 2 * 2; ++r) { // whole pairs only
        const double d = std::hypot(xs(r, 0) - x, xs(r, 1) - y);
        if (d < best_distance) {
            best_distance = d;
            best = std::pair{r / 2, static_cast<int>(r % 2)};
        }
    }
    return best;
}
} // namespace xs_edit

void edit_history::remember(edit_snapshot before, std::string name)
{
    undo_.push_back({std::move(before), std::move(name)});
    if (undo_.size() > limit_)
        undo_.erase(undo_.begin());
    redo_.clear();
}

namespace
{
// One step back (or forward): the state on top of `from`, the current one kept on `to`
// under the same name (the redo of "settings" is "settings" again).
edit_snapshot take_step(std::vector<edit_history::step>& from, std::vector<edit_history::step>& to,
                        edit_snapshot current)
{
    if (from.empty())
        return current;
    to.push_back({std::move(current), from.back().name});
    edit_snapshot next = std::move(from.back().state);
    from.pop_back();
    return next;
}
} // namespace

edit_snapshot edit_history::undo(edit_snapshot current)
{
    return take_step(undo_, redo_, std::move(current));
}

edit_snapshot edit_history::redo(edit_snapshot current)
{
    return take_step(redo_, undo_, std::move(current));
}
