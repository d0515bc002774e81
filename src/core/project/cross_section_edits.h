#pragma once
// Editing defined cross-sections (two rows each, bank point 1 then bank point 2; columns
// x, y, z), and the history that lets every change to them and to the settings be undone
// and redone. Each edit returns a new matrix; a section number out of range is refused.

#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "core/model/deep_bank.h"
#include "core/project/project_settings.h"

namespace xs_edit
{
// Cross-section k (from 0) removed.
arma::mat removed(const arma::mat& xs, arma::uword k);
// A cross-section of the two bank points (x, y, z each) put in as number k (from 0; the
// count puts it last).
arma::mat inserted(const arma::mat& xs, arma::uword k, const arma::rowvec& bank1, const arma::rowvec& bank2);
// Cross-section k with its banks swapped.
arma::mat reversed(const arma::mat& xs, arma::uword k);
// Bank point `bank` (0 or 1) of cross-section k moved to `point` (x, y, z).
arma::mat moved(const arma::mat& xs, arma::uword k, int bank, const arma::rowvec& point);
// Cross-section `from` renumbered to `to`, the others keeping their order.
arma::mat renumbered(const arma::mat& xs, arma::uword from, arma::uword to);
// The cross-section whose nearer bank point lies closest to (x, y), and that bank (0, 1).
std::optional<std::pair<arma::uword, int>> nearest_bank(const arma::mat& xs, double x, double y);
} // namespace xs_edit

// What Undo and Redo take back and give again: the cross-sections and every setting.
struct edit_snapshot
{
    arma::mat xs_points;
    project_settings settings;
    arma::vec xs_deep_marks;
};

// Snapshots before each change, each with the name of the change ("move bank 2 of XS 4"),
// so that Undo and Redo can say what they take back: undo goes back one, redo forward
// again; a new change after an undo forgets what could have been redone. At most `limit`
// steps are kept.
class edit_history
{
public:
    explicit edit_history(std::size_t limit = 200) : limit_(limit) {}
    void remember(edit_snapshot before, std::string name);
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // The name of the step undo (redo) would take; empty when there is none.
    std::string undo_name() const { return undo_.empty() ? std::string() : undo_.back().name; }
    std::string redo_name() const { return redo_.empty() ? std::string() : redo_.back().name; }
    // The state to go back to, given the current one (kept for redo).
    edit_snapshot undo(edit_snapshot current);
    edit_snapshot redo(edit_snapshot current);

    struct step
    {
        edit_snapshot state;
        std::string name;
    };

private:
    std::size_t limit_;
    std::vector<step> undo_, redo_;
};
