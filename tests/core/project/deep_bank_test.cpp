// The deep bank where the user knows it: given by a thalweg line, a field of the
// cross-section lines or an edit, it mirrors exactly that cross-section's modelled profile,
// and stays with the project.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/model/site_tarvel.h"
#include "core/project/project.h"
#include "core/project/project_file.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
arma::mat example_sections()
{
    arma::mat m;
    m.load(QUENDAL_EXAMPLES "/valley_xs.txt", arma::raw_ascii);
    return m;
}

std::string xy(double x, double y)
{
    char text[80];
    std::snprintf(text, sizeof text, "[%.17g,%.17g]", x, y);
    return text;
}

std::string xyz(const arma::rowvec& p)
{
    char text[120];
    std::snprintf(text, sizeof text, "[%.17g,%.17g,%.17g]", p(0), p(1), p(2));
    return text;
}

// The cross-sections as GeoJSON lines with elevations drawn bank 1 to bank 2, with a field "deep": `value`
// on cross-section k, empty elsewhere.
std::string lines_with_field(const arma::mat& xs, arma::uword k, const std::string& value)
{
    std::string features;
    for (arma::uword s = 0; s < xs.n_rows / 2; ++s)
        features += std::string(s ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"deep\":\"" +
                    (s == k ? value : "") + "\"},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" +
                    xyz(xs.row(2 * s)) + "," + xyz(xs.row(2 * s + 1)) + "]}}";
    return "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}";
}

// A short thalweg across cross-section k only, through the point a fifth of the way in from
// bank `bank`.
std::string thalweg_across(const arma::mat& xs, arma::uword k, int bank)
{
    const arma::rowvec a = xs.row(2 * k), b = xs.row(2 * k + 1);
    const double t = bank == 1 ? 0.2 : 0.8;
    const double cx = a(0) + (b(0) - a(0)) * t, cy = a(1) + (b(1) - a(1)) * t;
    const double nx = -(b(1) - a(1)) * 0.05, ny = (b(0) - a(0)) * 0.05; // across the section, 5 % of its width
    return "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},\"geometry\":"
           "{\"type\":\"LineString\",\"coordinates\":[" +
           xy(cx - nx, cy - ny) + "," + xy(cx + nx, cy + ny) + "]}}]}";
}

run_result quiet_run(project& p)
{
    run_result r;
    captured_diagnostics([&] { r = p.run(40, 0.035); });
    return r;
}
} // namespace

TEST(DeepBank, ThalwegFieldAndEditEachMirrorThatSectionOnly)
{
    TempFolder folder;
    const arma::mat xs = example_sections();
    project plain;
    plain.set_cross_sections(xs);
    const run_result base = quiet_run(plain);
    // A cross-section whose shape leans by the first formula: asked for the other side, its
    // profile is its own mirror image (the same area and perimeter, so the same scaling).
    arma::uword k = 1;
    while (k + 1 < plain.shape_terms.n_rows && plain.shape_terms(k, 1) < plain.shape_terms(k, 2))
        ++k;
    ASSERT_LT(k, plain.shape_terms.n_rows);
    const int other = 3 - base.deep_banks[k].bank;
    ASSERT_EQ(base.deep_banks[k].source, deep_source::none);
    ASSERT_NE(base.deep_banks[k].bank, 0);

    const std::string field_value[2] = {other == 1 ? "left" : "right", std::to_string(other)};
    const struct
    {
        const char* way;
        std::function<void(project&)> give;
        deep_source source;
    } ways[] = {
        {"thalweg",
         [&](project& p) {
             p.set_cross_sections(xs);
             p.deep_banks_from_thalweg(folder.write("thalweg.geojson", thalweg_across(xs, k, other)), false);
         },
         deep_source::thalweg},
        {"field 1 or 2",
         [&](project& p) {
             p.load_vector_cross_sections(folder.write("lines.geojson", lines_with_field(xs, k, field_value[1])),
                                          {.deep_bank_field = "deep"});
         },
         deep_source::field},
        {"field left or right",
         [&](project& p) {
             p.load_vector_cross_sections(folder.write("lines_lr.geojson", lines_with_field(xs, k, field_value[0])),
                                          {.deep_bank_field = "deep"});
         },
         deep_source::field},
        {"edit",
         [&](project& p) {
             p.set_cross_sections(xs);
             p.set_deep_bank(k, other);
         },
         deep_source::edit},
    };
    for (const auto& w : ways) {
        project p;
        w.give(p);
        const run_result r = quiet_run(p);
        ASSERT_EQ(p.xs_profiles.n_slices, plain.xs_profiles.n_slices) << w.way;
        for (arma::uword s = 0; s < p.xs_profiles.n_slices; ++s) {
            const arma::vec depths = p.xs_profiles.slice(s).col(2), before = plain.xs_profiles.slice(s).col(2);
            const arma::vec expected = s == k ? arma::vec(arma::flipud(before)) : before;
            EXPECT_TRUE(arma::approx_equal(depths, expected, "absdiff", 1e-9)) << w.way << ", cross-section " << s + 1;
        }
        EXPECT_EQ(r.deep_banks[k].bank, other) << w.way;
        EXPECT_EQ(r.deep_banks[k].source, w.source) << w.way;
        const std::vector<hydraulic_line> report = p.hydraulic_report();
        const auto line = std::find_if(report.begin(), report.end(),
                                       [&](const hydraulic_line& l) { return l.name == "XS " + std::to_string(k + 1); });
        ASSERT_NE(line, report.end());
        EXPECT_EQ(line->deep_bank_from, deep_source_name(w.source)) << w.way;
    }
}

// Deep banks are kept in a project file, follow their points through an edit and come back
// with undo.
TEST(DeepBank, KeptInTheProjectThroughEditsAndUndo)
{
    TempFolder folder;
    project p;
    p.set_cross_sections(example_sections());
    p.set_deep_bank(2, 2);
    p.set_deep_bank(4, 1);
    save_project_file(p.as_project_file("40", "0.035"), folder.path("p.quendal"));
    EXPECT_NE(folder.read("p.quendal").find("[deep_banks]\n3 = 2 edit\n5 = 1 edit\n"), std::string::npos)
        << folder.read("p.quendal");
    project opened;
    EXPECT_TRUE(opened.take_project_file(read_project_file(folder.path("p.quendal"))).empty());
    EXPECT_TRUE(arma::approx_equal(opened.xs_deep_marks, p.xs_deep_marks, "absdiff", 0));

    // A section whose banks are swapped keeps its deep bank: it is now bank 1.
    arma::vec marks = p.xs_deep_marks;
    arma::mat swapped = p.xs_points;
    swapped.swap_rows(4, 5);
    marks.swap_rows(4, 5);
    p.remember_for_undo("reverse XS 3");
    p.set_cross_sections(swapped, marks);
    EXPECT_EQ(deep_banks(p.xs_deep_marks, 9)[2].bank, 1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(deep_banks(p.xs_deep_marks, 9)[2].bank, 2);
    ASSERT_TRUE(p.undo()); // the second edit
    EXPECT_EQ(deep_banks(p.xs_deep_marks, 9)[4].bank, 0);

    const struct
    {
        const char* text;
        const char* says;
    } bad[] = {{"3 = 3 edit", "a deep bank is 1 or 2"}, {"3 = 1 guess", "a deep bank is 1 or 2"},
               {"12 = 1 edit", "names no cross-section"}};
    for (const auto& b : bad) {
        std::string text = folder.read("p.quendal");
        text.replace(text.find("3 = 2 edit"), 10, b.text);
        try {
            read_project_file(folder.write("bad.quendal", text));
            ADD_FAILURE() << b.text;
        } catch (const QuendalError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

// A field value that is no bank is refused naming the feature.
TEST(DeepBank, AFieldValueThatIsNoBankIsRefused)
{
    TempFolder folder;
    project p;
    try {
        p.load_vector_cross_sections(folder.write("lines.geojson", lines_with_field(example_sections(), 3, "deep")),
                                     {.deep_bank_field = "deep"});
        ADD_FAILURE() << "accepted";
    } catch (const input_refused& e) {
        EXPECT_NE(std::string(e.what()).find("Feature 4 (fid 3) of the layer"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("give 1 or 2"), std::string::npos) << e.what();
    }
}
