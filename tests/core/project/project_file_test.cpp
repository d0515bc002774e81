// Project files: a session saved and opened again gives the same site, bit for bit; a file
// that is not one is refused naming the line; what this version does not know is reported.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/model/diagnostics.h"
#include "core/project/project.h"
#include "core/project/project_file.h"
#include "support/settings_cases.h"
#include "support/matrices.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
using quiet_model = diagnostics_capture; // the model's lines kept from the output

std::string error_of(const std::string& path)
{
    return refusal_of([&] { read_project_file(path); });
}
} // namespace

TEST(ProjectFile, ASavedProjectOpensToTheSameSiteBitForBit)
{
    const quiet_model quiet;
    TempFolder folder;
    std::filesystem::copy_file(QUENDAL_EXAMPLES "/valley_dmt.las", folder.path("valley_dmt.las"));
    project first;
    first.load_terrain(folder.path("valley_dmt.las"));
    first.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    first.xs_points(3, 1) += 0.1 + 0.2; // a value whose shortest text is long
    project_settings value = every_setting_changed();
    value.terrain.las_classes = {2, 9};
    value.terrain.corridor = 0;
    value.run.n_points_between_xs = 20;
    first.change_settings(value);
    first.run(40, 0.035);
    save_project_file(first.as_project_file("40", "0.035"), folder.path("reach.quendal"));
    EXPECT_NE(folder.read("reach.quendal").find("file = valley_dmt.las\n"), std::string::npos); // relative

    project second;
    const project_file f = read_project_file(folder.path("reach.quendal"));
    EXPECT_TRUE(second.take_project_file(f).empty());
    EXPECT_EQ(f.q, "40");
    EXPECT_EQ(f.n, "0.035");
    second.run(std::stod(f.q), std::stod(f.n));
    EXPECT_TRUE(identical(second.site_points, first.site_points));
    EXPECT_TRUE(identical(second.dmt_points, first.dmt_points));
    EXPECT_TRUE(second.settings() == first.settings());
    EXPECT_FALSE(second.settings_unsaved());
    EXPECT_FALSE(second.cross_sections_unsaved());
}

// A terrain of several files read through a corridor opens as it was saved.
TEST(ProjectFile, TilesAndTheirCorridorOpenAsSaved)
{
    TempFolder folder;
    std::string west, east;
    for (int x = -40; x <= 140; x += 2)
        for (int y = -60; y <= 60; y += 2)
            (x < 50 ? west : east) += std::to_string(x) + " " + std::to_string(y) + " 102\n";
    project first;
    first.set_cross_sections(arma::mat{{0, 10, 101}, {2, -10, 100.5}, {100, 10, 100.6}, {103, -10, 100.2}});
    project_settings value;
    value.terrain.corridor = 5;
    first.change_settings(value);
    first.load_terrain_files({folder.write("a.xyz", west), folder.write("b.xyz", east)});
    save_project_file(first.as_project_file("", ""), folder.path("tiles.quendal"));
    EXPECT_NE(folder.read("tiles.quendal").find("file = a.xyz\nfile = b.xyz\n"), std::string::npos);
    EXPECT_NE(folder.read("tiles.quendal").find("corridor = 5\n"), std::string::npos);
    project second;
    EXPECT_TRUE(second.take_project_file(read_project_file(folder.path("tiles.quendal"))).empty());
    EXPECT_EQ(second.dmt_more_paths, std::vector<std::string>{folder.path("b.xyz")});
    EXPECT_EQ(second.settings().terrain.corridor, 5);
    EXPECT_TRUE(identical(second.dmt_points, first.dmt_points));
    EXPECT_LT(first.dmt_points.n_rows, 91u * 61u / 3);
}

TEST(ProjectFile, ATerrainThatIsGoneLeavesTheRestOpen)
{
    TempFolder folder;
    project_file f;
    f.terrain = folder.path("gone.xyz");
    f.xs_points = arma::mat{{0, 10, 101}, {2, -10, 100.5}};
    f.q = "25";
    save_project_file(f, folder.path("p.quendal"));
    project p;
    const auto notes = p.take_project_file(read_project_file(folder.path("p.quendal")));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("The project's terrain was not loaded"), std::string::npos) << notes[0];
    EXPECT_EQ(p.xs_points.n_rows, 2u);
    EXPECT_TRUE(p.dmt_points.is_empty());
}

TEST(ProjectFile, RefusalsNameTheLineAndUnknownKeysAreReported)
{
    TempFolder folder;
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"[run]\nq = 40\n", "it has no \"version = \" line"},
        {"version = 1\n[cross_sections]\n1 2\n", "line 3: a cross-section point is x y z; this line holds 2 values"},
        {"version = 1\n[run]\nsite_type = 7\n", "line 3: site_type must be 1, 2 or 3"},
        {"version = 1\n[run]\nparams = 1,2,3\n", "line 3: params needs 4 numbers"},
        {"version = 1\n[run]\ndepth_step = 1.5\n", "line 3: depth_step: \"1.5\" is out of range"},
        {"version = 1\nnonsense\n", "line 2: \"nonsense\" is not a \"key = value\" line."},
        {"\x89PNG\r\n\x1a\n", "line 1: \"\\x89PNG\" is not a \"key = value\" line; the file does not look like a Quendal "
                            "project."},
        // A binary file: its bytes shown as a terminal can show them, not as they are.
        {"\x7f" "ELF\x02\x01\x01\xff\xfe\tversion = 1\n",
         "line 1: it holds bytes that are not text (\"\\x7FELF\\x02\\x01\\x01\\xFF\\xFE\\x09version =...\"); the file does "
         "not look like a Quendal project."},
        {"version = 1\n[run]\nq = 4\x1b[2J\n", "line 3: it holds bytes that are not text (\"q = 4\\x1B[2J\")"},
        {"version = 1\n\xc3\xa9t\xe9 40\n", "line 2: \"\xc3\xa9t\\xE9 40\" is not a \"key = value\" line"},
        {"version = 1\nsome 50 words of text without an equals sign in them, on and on and on\n",
         "line 2: \"some 50 words of text without an equals ...\" is not"},
    };
    for (const auto& c : cases)
        EXPECT_NE(error_of(folder.write("bad.quendal", c.text)).find(c.says), std::string::npos)
            << error_of(folder.write("bad.quendal", c.text));

    const project_file later = read_project_file(folder.write("later.quendal", "version = 2\n[run]\nq = 5\n[future]\nx = 1\n"));
    ASSERT_EQ(later.notes.size(), 2u);
    EXPECT_NE(later.notes[0].find("later version"), std::string::npos);
    EXPECT_NE(later.notes[1].find("\"future.x\""), std::string::npos);
    EXPECT_EQ(later.q, "5");
}

// Each setting alone reaches the file and comes back from it; the file of the defaults has
// none of them, and so a file without a key opens with the default.
TEST(ProjectFile, EverySettingIsWrittenAndReadBack)
{
    TempFolder folder;
    const std::string path = folder.path("p.quendal");
    const std::string defaults_text = project_file_text(project_file{}, path);
    for (const settings_case& c : settings_cases()) {
        project_file f;
        c.change(f.settings);
        ASSERT_FALSE(f.settings == project_settings{}) << c.field << ": the case changes nothing";
        const std::string text = project_file_text(f, path);
        EXPECT_NE(text, defaults_text) << c.field << " is not written";
        save_project_file(f, path);
        const project_file back = read_project_file(path);
        EXPECT_TRUE(back.notes.empty()) << c.field;
        EXPECT_TRUE(back.settings == f.settings) << c.field << " does not come back:\n" << text;
    }
    project_file all;
    all.settings = every_setting_changed();
    save_project_file(all, path);
    EXPECT_TRUE(read_project_file(path).settings == all.settings) << folder.read("p.quendal");
    // A project without a key keeps the default, but the bend term of projects saved before
    // the river's term existed is the map's, and their bed between sections the sections'
    // fill: their results and DEMs stay as they were.
    project_settings before_river;
    before_river.run.bend = bend_term::map;
    before_river.dem.between = bed_between::sections;
    EXPECT_TRUE(read_project_file(folder.write("bare.quendal", "version = 1\n")).settings == before_river);
}

// A new project's DEM follows the channel; a project saved before the choice existed has no
// bed_between and keeps the sections' fill it was made with; a written value reads as written
// and comes back from a save.
TEST(ProjectFile, TheBedBetweenSectionsOfOldProjectsStaysTheSections)
{
    EXPECT_EQ(project_settings{}.dem.between, bed_between::channel);
    TempFolder folder;
    const std::string dem_before = "version = 1\n[run]\nq = 40\n[dem]\ncells = centre\nwater_tolerance = 0.05\n";
    const struct
    {
        const char* bed_line;
        bed_between read;
    } cases[] = {
        {"", bed_between::sections},
        {"bed_between = sections\n", bed_between::sections},
        {"bed_between = channel\n", bed_between::channel},
    };
    for (const auto& c : cases) {
        const project_file read = read_project_file(folder.write("p.quendal", dem_before + c.bed_line));
        EXPECT_EQ(read.settings.dem.between, c.read) << c.bed_line;
        EXPECT_TRUE(read.notes.empty()) << c.bed_line;
        save_project_file(read, folder.path("again.quendal"));
        EXPECT_NE(folder.read("again.quendal").find(std::string("bed_between = ") +
                                                     (c.read == bed_between::channel ? "channel" : "sections")),
                  std::string::npos)
            << folder.read("again.quendal");
        EXPECT_EQ(read_project_file(folder.path("again.quendal")).settings.dem.between, c.read) << c.bed_line;
    }
    EXPECT_NE(error_of(folder.write("bad.quendal", "version = 1\n[dem]\nbed_between = meander\n"))
                  .find("line 3: bed_between must be channel or sections"),
              std::string::npos);
}

// Every value comes back exactly, however it is spelled: blanks at its ends, line breaks
// (a WKT copied as it is shown), quotes and backslashes; a file of plain values reads as it
// always has, quotes and all.
TEST(ProjectFile, ValuesComeBackExactly)
{
    TempFolder folder;
    const std::string path = folder.path("p.quendal");
    const std::string wkt = "PROJCRS[\"WGS 84 / UTM zone 33N\",\n    BASEGEOGCRS[\"WGS 84\"],\n\tID[\"EPSG\",32633]]";
    for (const std::string& value : {wkt, std::string("tile 1.xyz "), std::string(" tile.xyz"),
                                     std::string("\"quoted\""), std::string("back\\slash\\"), std::string("a\r\nb"),
                                     std::string("\\n stays"), std::string("plain"), std::string("bell\a, nul\0!", 12),
                                     std::string("\\x41 stays "), std::string("\xe9t\xe9.xyz")}) {
        project_file f;
        f.terrain = folder.path(value);
        f.more_terrain = {folder.path("sub/" + value)};
        f.settings.terrain.crs = value;
        f.q = value;
        save_project_file(f, path);
        const project_file back = read_project_file(path);
        EXPECT_EQ(back.terrain, f.terrain) << folder.read("p.quendal");
        EXPECT_EQ(back.more_terrain, f.more_terrain) << folder.read("p.quendal");
        EXPECT_EQ(back.settings.terrain.crs, value) << folder.read("p.quendal");
        EXPECT_EQ(back.q, value) << folder.read("p.quendal");
        EXPECT_TRUE(back.notes.empty());
    }
    EXPECT_NE(project_file_text(project_file{}, path).find("cells = centre\n"), std::string::npos); // no quotes where none are needed

    const project_file old = read_project_file(
        folder.write("old.quendal", "version = 1\n[terrain]\ncrs = \"EPSG:32633\" \nfile = \"a b\".xyz\n[run]\nq = \"4\\0\"\n"));
    EXPECT_EQ(old.settings.terrain.crs, "EPSG:32633"); // quoted: its quotes go
    EXPECT_EQ(old.terrain, folder.path("\"a b\".xyz"));
    EXPECT_EQ(old.q, "\"4\\0\""); // not an escape of ours: as it stands
}
