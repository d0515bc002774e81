// Editing cross-sections, and undo and redo of every change to them and to the settings.

#include <gtest/gtest.h>

#include "core/project/cross_section_edits.h"
#include "core/project/project.h"
#include "support/matrices.h"
#include "support/settings_cases.h"
#include "support/test_support.h"

namespace
{
// Three cross-sections: x = 0, 10, 20; bank 1 at y = 5, bank 2 at y = -5; z = x.
const arma::mat three{{0, 5, 0}, {0, -5, 0}, {10, 5, 10}, {10, -5, 10}, {20, 5, 20}, {20, -5, 20}};
} // namespace

TEST(CrossSectionEdits, EachEditChangesOnlyWhatItNames)
{
    EXPECT_TRUE(identical(xs_edit::removed(three, 1), arma::mat{{0, 5, 0}, {0, -5, 0}, {20, 5, 20}, {20, -5, 20}}));
    const arma::mat put = xs_edit::inserted(three, 1, {5, 6, 5}, {5, -6, 5});
    EXPECT_TRUE(identical(put.rows(2, 3), arma::mat{{5, 6, 5}, {5, -6, 5}}));
    EXPECT_TRUE(identical(put.rows(4, 7), three.rows(2, 5)));
    EXPECT_EQ(xs_edit::inserted(three, 3, {30, 5, 30}, {30, -5, 30}).n_rows, 8u); // last
    EXPECT_TRUE(identical(xs_edit::reversed(three, 2).rows(4, 5), arma::mat{{20, -5, 20}, {20, 5, 20}}));
    EXPECT_TRUE(identical(xs_edit::moved(three, 0, 1, {1, -7, 0.5}).row(1), arma::mat{{1, -7, 0.5}}));
    EXPECT_TRUE(identical(xs_edit::renumbered(three, 2, 0).rows(0, 1), three.rows(4, 5)));
    EXPECT_TRUE(identical(xs_edit::renumbered(three, 2, 0).rows(2, 5), three.rows(0, 3)));
    const auto nearest = xs_edit::nearest_bank(three, 10.5, -4);
    ASSERT_TRUE(nearest.has_value());
    EXPECT_EQ(nearest->first, 1u);
    EXPECT_EQ(nearest->second, 1);
    EXPECT_EQ(refusal_of([] { xs_edit::removed(three, 3); }), "There is no cross-section 4; there are 3.");
    EXPECT_EQ(refusal_of([] { xs_edit::inserted(three, 5, {0, 0, 0}, {1, 1, 1}); }),
              "There is no cross-section 6; there are 3.");
}

// A change of settings is one step (it records it itself), as a change of the sections is;
// each step keeps its name for Undo and Redo to say.
TEST(CrossSectionEdits, EveryChangeUndoesAndRedoes)
{
    project p;
    p.set_cross_sections(three);
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"delete XS 1", [&] { p.remember_for_undo("delete XS 1"); p.set_cross_sections(xs_edit::removed(p.xs_points, 0)); }},
        {"reverse XS 1", [&] { p.remember_for_undo("reverse XS 1"); p.set_cross_sections(xs_edit::reversed(p.xs_points, 0)); }},
        {"settings", [&] { p.change_settings(changed(p.settings(), [](project_settings& s) { s.run.n_points_in_xs = 30; })); }},
        {"move bank 1 of XS 2",
         [&] { p.remember_for_undo("move bank 1 of XS 2"); p.set_cross_sections(xs_edit::moved(p.xs_points, 1, 0, {21, 6, 19})); }},
        {"settings", [&] { p.change_settings(changed(p.settings(), [](project_settings& s) { s.dem.taper = 4.0; })); }},
    };
    std::vector<edit_snapshot> states;
    const auto now = [&] { return edit_snapshot{p.xs_points, p.settings()}; };
    states.push_back(now());
    for (const auto& change : changes) {
        change.second();
        states.push_back(now());
    }
    for (std::size_t k = states.size() - 1; k-- > 0;) { // back to the start, one step at a time
        EXPECT_EQ(p.undo_name(), changes[k].first);
        ASSERT_TRUE(p.undo());
        EXPECT_TRUE(identical(p.xs_points, states[k].xs_points)) << k;
        EXPECT_TRUE(p.settings() == states[k].settings) << k;
    }
    EXPECT_FALSE(p.undo());
    EXPECT_EQ(p.undo_name(), "");
    for (std::size_t k = 1; k < states.size(); ++k) { // and forward again
        EXPECT_EQ(p.redo_name(), changes[k - 1].first);
        ASSERT_TRUE(p.redo());
        EXPECT_TRUE(identical(p.xs_points, states[k].xs_points)) << k;
    }
    EXPECT_FALSE(p.redo());
    ASSERT_TRUE(p.undo());
    p.remember_for_undo("Define XS"); // a new change after an undo forgets the redo
    p.change_settings(changed(p.settings(), [](project_settings& s) { s.run.depth_step = 0.02; }));
    EXPECT_FALSE(p.can_redo());
}

// Every setting, changed alone, is one step that undo takes back and redo gives again.
TEST(CrossSectionEdits, UndoBringsEverySettingBack)
{
    for (const settings_case& c : settings_cases()) {
        project p;
        const project_settings value = changed(p.settings(), c.change);
        EXPECT_FALSE(p.change_settings(value)) << c.field; // no terrain to read again
        EXPECT_TRUE(p.settings_unsaved()) << c.field;
        ASSERT_TRUE(p.undo()) << c.field;
        EXPECT_TRUE(p.settings() == project_settings{}) << c.field;
        EXPECT_FALSE(p.settings_unsaved()) << c.field;
        ASSERT_TRUE(p.redo()) << c.field;
        EXPECT_TRUE(p.settings() == value) << c.field;
        EXPECT_FALSE(p.can_redo()) << c.field;
    }
}
