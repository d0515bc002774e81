#include <gtest/gtest.h>

#include "core/project/project.h"
#include "support/matrices.h"
#include "support/settings_cases.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
const char* two_cross_sections = "0 10 101\n2 -10 100.5\n100 10 100.6\n103 -10 100.2\n";

run_result run_quietly(project& p, double Q, double n)
{
    run_result r;
    captured_diagnostics([&] { r = p.run(Q, n); });
    return r;
}
} // namespace

TEST(Project, StartsEmptyWithTheDefaultsAndNothingUnsaved)
{
    const project p;
    EXPECT_TRUE(p.dmt_points.is_empty());
    EXPECT_TRUE(p.xs_points.is_empty());
    EXPECT_TRUE(p.site_points.is_empty());
    EXPECT_TRUE(identical(p.settings().run.params, defaults::params()));
    EXPECT_EQ(p.settings().run.site_type, defaults::site_type);
    EXPECT_FALSE(p.run_site_type);
    EXPECT_FALSE(p.site_unsaved());
    EXPECT_FALSE(p.cross_sections_unsaved());
}

TEST(Project, ARunReplacesTheSiteAndLeavesItUnsavedUntilSaved)
{
    TempFolder files;
    project p;
    p.load_cross_sections(files.write("xs.txt", two_cross_sections));
    EXPECT_FALSE(p.cross_sections_unsaved()); // they are in their file
    p.change_settings(changed(p.settings(), [](project_settings& s) { s.run.n_points_in_xs = 21; }));

    const run_result r = run_quietly(p, 25, 0.03);
    EXPECT_EQ(p.site_points.n_rows, 462u);
    EXPECT_EQ(p.settings().run.n_points_in_xs, 20); // made even, as the run used it
    EXPECT_EQ(p.run_site_type, site_kind::resampled_curved_fill);
    EXPECT_EQ(p.run_q, 25);
    EXPECT_EQ(r.log.substr(r.log.size() - 32), "SITE: type 3\nThe site was build\n");
    EXPECT_TRUE(p.site_unsaved());

    p.save_site(files.path("site.xyz"), site_format::xyz);
    EXPECT_FALSE(p.site_unsaved());
    EXPECT_TRUE(identical(load_matrix(files.path("site.xyz")), p.site_points));
}

TEST(Project, ARefusedRunKeepsTheSiteAndItsSavedState)
{
    TempFolder files;
    project p;
    p.load_cross_sections(files.write("xs.txt", two_cross_sections));
    run_quietly(p, 25, 0.03);
    p.save_site(files.path("site.txt"), site_format::arma);
    const arma::mat site = p.site_points;

    p.change_settings(changed(p.settings(), [](project_settings& s) { s.run.depth_step = 0; }));
    EXPECT_THROW(run_quietly(p, 25, 0.03), run_refused);
    EXPECT_THROW(run_quietly(p, 0, 0.03), run_refused);
    EXPECT_TRUE(identical(p.site_points, site));
    EXPECT_FALSE(p.site_unsaved());
    EXPECT_EQ(p.run_q, 25);
}

TEST(Project, ClickedCrossSectionsAreUnsavedUntilSavedOrReplacedByAFile)
{
    TempFolder files;
    project p;
    p.set_cross_sections(arma::mat{{1, 2, 3}, {4, 5, 6}});
    EXPECT_TRUE(p.cross_sections_unsaved());
    p.save_cross_sections(files.path("clicked.txt"));
    EXPECT_FALSE(p.cross_sections_unsaved());
    EXPECT_EQ(files.read("clicked.txt"), "1 2 3\n4 5 6\n");

    p.set_cross_sections(arma::mat{{7, 8, 9}, {1, 1, 1}});
    p.load_cross_sections(files.path("clicked.txt"));
    EXPECT_FALSE(p.cross_sections_unsaved());
    EXPECT_TRUE(identical(p.xs_points, arma::mat{{1, 2, 3}, {4, 5, 6}}));
}

TEST(Project, AFailedSaveKeepsTheSiteUnsaved)
{
    TempFolder files;
    project p;
    p.load_cross_sections(files.write("xs.txt", two_cross_sections));
    run_quietly(p, 25, 0.03);
    EXPECT_THROW(p.save_site(files.path("no-such-folder/site.txt"), site_format::arma), QuendalError);
    EXPECT_TRUE(p.site_unsaved());
}

TEST(Project, ARefusedLoadKeepsWhatTheProjectHad)
{
    TempFolder files;
    project p;
    p.load_terrain(files.write("dmt.xyz", "0 0 1\n1 0 2\n0 1 3\n"));
    p.load_cross_sections(files.write("xs.txt", two_cross_sections));
    const arma::mat terrain = p.dmt_points;
    const arma::mat xs = p.xs_points;

    const std::pair<const char*, const char*> bad_files[] = {
        {"two_columns.txt", "1 2\n3 4\n"},
        {"broken.txt", "1 2 3\n4 five 6\n"},
        {"blank.txt", "\n"},
    };
    for (const auto& [name, content] : bad_files) {
        const std::string path = files.write(name, content);
        EXPECT_THROW(p.load_terrain(path), QuendalError) << name;
        EXPECT_THROW(p.load_cross_sections(path), QuendalError) << name;
    }
    EXPECT_TRUE(identical(p.dmt_points, terrain));
    EXPECT_TRUE(identical(p.xs_points, xs));
    EXPECT_EQ(p.dmt_path, files.path("dmt.xyz"));
    EXPECT_EQ(p.xs_path, files.path("xs.txt"));
}

TEST(Project, TheTerrainIsReadAgainOnlyWhenItsFileChanged)
{
    TempFolder files;
    project p;
    const std::string path = files.write("dmt.xyz", "0 0 1\n1 0 2\n0 1 3\n");
    p.load_terrain(path);
    EXPECT_FALSE(p.reload_terrain_if_changed());

    files.write("dmt.xyz", "0 0 1\n1 0 2\n0 1 3\n5 5 nan\n");
    EXPECT_TRUE(p.reload_terrain_if_changed());
    EXPECT_EQ(p.dmt_points.n_rows, 4u);
    EXPECT_EQ(p.terrain_points_without_elevation(), 1u);

    std::filesystem::rename(path, files.path("moved.xyz")); // the terrain in memory stays
    EXPECT_FALSE(p.reload_terrain_if_changed());
    EXPECT_EQ(p.dmt_points.n_rows, 4u);
}

TEST(Project, TheKeptSearchGridFollowsTheTerrain)
{
    // Terrains of the same size, so that only a grid rebuilt with the terrain tells them apart.
    TempFolder files;
    project p;
    const arma::mat click{{0.2, 0.1}};
    p.load_terrain(files.write("a.xyz", "0 0 1\n1 0 2\n0 1 3\n"));
    EXPECT_EQ(p.lowest_terrain_points(click, 0.5)(0, 2), 1.0);
    EXPECT_EQ(p.lowest_terrain_points(click, 5)(0, 2), 1.0);

    p.load_terrain(files.write("b.xyz", "0 0 7\n1 0 8\n0 1 9\n"));
    EXPECT_EQ(p.lowest_terrain_points(click, 0.5)(0, 2), 7.0);

    files.write("b.xyz", "0 0 4\n1 0 8\n0 1 9\n");
    ASSERT_TRUE(p.reload_terrain_if_changed());
    EXPECT_EQ(p.lowest_terrain_points(click, 0.5)(0, 2), 4.0);
}

TEST(Project, CrossSectionPointsMustBeFinite)
{
    TempFolder files;
    project p;
    const std::pair<const char*, const char*> cases[] = {
        {"0 10 101\n2 -10 nan\n", "line 2 holds a value that is not a finite number"},
        {"x y z\n0 10 101\n2 -10 1e400\n", "line 3 holds a value that is not a finite number"},
        {"inf 10 101\n2 -10 100\n", "line 1 holds"},
    };
    for (const auto& [content, message] : cases) {
        const std::string path = files.write("xs.txt", content);
        EXPECT_NE(refusal_of([&] { p.load_cross_sections(path); }).find(message), std::string::npos) << content;
    }
    EXPECT_TRUE(p.xs_points.is_empty());
}
