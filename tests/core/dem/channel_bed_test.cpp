// The bed between cross-sections along the channel the scan saw: the example valley with
// sparse sections against the sections' own fill, synthetic reaches whose water is known,
// and the same bed however the map is turned or mirrored.

#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/dem/channel_bed.h"
#include "core/dem/dem_conveyance.h"
#include "core/dem/wetted_outline.h"
#include "core/io/bank_lines.h"
#include "core/io/las_reader.h"
#include "core/model/diagnostics.h"
#include "core/project/project.h"
#include "core/project/project_channel.h"
#include "core/project/results_gpkg.h"
#include "support/settings_cases.h"
#include "support/temp_folder.h"
#include "support/test_support.h"

namespace
{
using quiet_model = diagnostics_capture; // the model's lines kept from the output

void choose(project& p, bed_between between)
{
    p.change_settings(changed(p.settings(), [&](project_settings& s) {
        s.dem.between = between;
        s.dem.max_dry_cut = 1e9; // measured here, not refused
    }));
}

// Which side of the line through a and b the point lies on.
double side(const arma::rowvec& a, const arma::rowvec& b, double x, double y)
{
    return (b(0) - a(0)) * (y - a(1)) - (b(1) - a(1)) * (x - a(0));
}

// Whether the cell's centre lies between the first and the last cross-section's lines.
struct between_ends
{
    arma::mat xs;
    bool operator()(double x, double y) const
    {
        const arma::uword n = xs.n_rows;
        const arma::rowvec first_mid = (xs.row(0) + xs.row(1)) / 2, last_mid = (xs.row(n - 2) + xs.row(n - 1)) / 2;
        return side(xs.row(0), xs.row(1), x, y) * side(xs.row(0), xs.row(1), last_mid(0), last_mid(1)) > 0 &&
               side(xs.row(n - 2), xs.row(n - 1), x, y) * side(xs.row(n - 2), xs.row(n - 1), first_mid(0), first_mid(1)) > 0;
    }
};

struct figures
{
    double water_burned = 0;  // of the scanned water cells between the ends, the share burned
    double dry_of_burned = 0; // of the burned cells between the ends, the share without water
    double lowest_ratio = INFINITY, highest_ratio = -INFINITY; // DEM discharge / Q at 20 lines
};

// The example valley's LAS terrain with every `every`-th cross-section, its DEM at 1 m made
// with `between`, measured against the scan's water points.
figures example_figures(int every, bed_between between)
{
    const quiet_model quiet;
    project p;
    p.load_terrain(QUENDAL_EXAMPLES "/valley_dmt.las");
    p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
    arma::mat kept;
    for (arma::uword k = 0; k < p.xs_points.n_rows / 2; k += static_cast<arma::uword>(every))
        kept = arma::join_cols(kept, p.xs_points.rows(2 * k, 2 * k + 1));
    p.set_cross_sections(kept);
    p.run(40, 0.035);
    choose(p, between);
    const project::dem_made made = p.make_dem(1.0);
    const dem_raster terrain = terrain_cells(p.dmt_points, made.dem.grid);
    const cell_mask water = cells_holding(load_las_points(QUENDAL_EXAMPLES "/valley_dmt.las", {9}).points, made.dem.grid);
    const between_ends reach{kept};

    figures f;
    std::size_t water_cells = 0, water_burned = 0, burned = 0, dry_burned = 0;
    for (int r = 0; r < made.dem.grid.rows; ++r)
        for (int c = 0; c < made.dem.grid.columns; ++c) {
            if (!reach(made.dem.centre_x(c), made.dem.centre_y(r)))
                continue;
            const bool lowered = made.dem.at(r, c) < terrain.at(r, c) - 1e-4f;
            water_cells += water.at(r, c);
            water_burned += water.at(r, c) && lowered;
            burned += lowered;
            dry_burned += lowered && !water.at(r, c);
        }
    f.water_burned = double(water_burned) / double(water_cells);
    f.dry_of_burned = double(dry_burned) / double(burned);
    // 20 lines evenly along the reach: the report's fill lines nearest to those distances.
    const double length = made.report.back().distance;
    for (int i = 0; i < 20; ++i) {
        const double at = (i + 0.5) / 20 * length;
        const hydraulic_line* nearest = nullptr;
        for (const hydraulic_line& l : made.report)
            if (!l.cross_section && (!nearest || std::fabs(l.distance - at) < std::fabs(nearest->distance - at)))
                nearest = &l;
        f.lowest_ratio = std::min(f.lowest_ratio, nearest->dem_ratio);
        f.highest_ratio = std::max(f.highest_ratio, nearest->dem_ratio);
    }
    return f;
}

class ChannelOnTheExample : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P(ChannelOnTheExample, BurnsTheScannedWaterCutsNoDryGroundAndCarriesQ)
{
    const int every = GetParam();
    const figures channel = example_figures(every, bed_between::channel);
    const figures sections = example_figures(every, bed_between::sections);
    const std::string both = "every " + std::to_string(every) + ": water burned " +
                             std::to_string(channel.water_burned) + " (sections " + std::to_string(sections.water_burned) +
                             "), dry of burned " + std::to_string(channel.dry_of_burned) + " (sections " +
                             std::to_string(sections.dry_of_burned) + "), DEM Q " + std::to_string(channel.lowest_ratio) +
                             " to " + std::to_string(channel.highest_ratio) + " (sections " +
                             std::to_string(sections.lowest_ratio) + " to " + std::to_string(sections.highest_ratio) + ")";
    std::printf("%s\n", both.c_str()); // the README's table
    EXPECT_GE(channel.water_burned, 0.97) << both;
    EXPECT_LE(channel.dry_of_burned, 0.01) << both;
    EXPECT_GE(channel.lowest_ratio, 0.95) << both;
    EXPECT_LE(channel.highest_ratio, 1.05) << both;
    // Never worse than the sections' fill, and far better once the sections are sparse.
    EXPECT_GE(channel.water_burned, sections.water_burned) << both;
    EXPECT_LE(channel.dry_of_burned, sections.dry_of_burned) << both;
    if (every >= 4) {
        EXPECT_LT(sections.water_burned, 0.6) << both;
        EXPECT_GT(sections.dry_of_burned, 0.2) << both;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFirstSecondFourthSection, ChannelOnTheExample, testing::Values(1, 2, 4));

// At every cell size the DEM itself carries Q along the interior lines (cross-sections 2 to
// 8 and every fill line) and no cell stands above the terrain it was burned into, however
// the map is turned; the LAS terrain (its water points) at the map's own angle.
TEST(ChannelBed, TheDemCarriesQAlongEveryInteriorLineAtEveryCellSize)
{
    struct terrain_case
    {
        const char* file;
        int quarter_turns;
    };
    for (const terrain_case t : {terrain_case{"/valley_dmt.las", 0}, {"/valley_dmt.xyz", 0}, {"/valley_dmt.xyz", 1},
                                 {"/valley_dmt.xyz", 2}, {"/valley_dmt.xyz", 3}})
        for (const double cell : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE(std::string(t.file) + " turned " + std::to_string(90 * t.quarter_turns) + ", cells of " +
                         std::to_string(cell) + " m");
            const quiet_model quiet;
            project p;
            p.load_terrain(std::string(QUENDAL_EXAMPLES) + t.file);
            p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
            for (arma::mat* m : {&p.dmt_points, &p.xs_points})
                for (int turn = 0; turn < t.quarter_turns; ++turn) {
                    const arma::vec x = m->col(0) - 512250, y = m->col(1) - 1043100;
                    m->col(0) = 512250 - y;
                    m->col(1) = 1043100 + x;
                }
            p.run(40, 0.035);
            choose(p, bed_between::channel);
            const project::dem_made made = p.make_dem(cell);
            const dem_raster terrain = terrain_cells(p.dmt_points, made.dem.grid);
            std::size_t above = 0;
            for (std::size_t k = 0; k < made.dem.cells.size(); ++k)
                above += made.dem.cells[k] > terrain.cells[k];
            EXPECT_EQ(above, 0u);
            std::size_t lines = 0;
            for (const hydraulic_line& l : made.report)
                if (l.name != "XS 1" && l.name != "XS 9") {
                    ++lines;
                    EXPECT_GE(l.dem_ratio, dem_ratio_low) << l.name;
                    EXPECT_LE(l.dem_ratio, dem_ratio_high) << l.name;
                }
            EXPECT_EQ(lines, 7u + 8u * 20u);
        }
}

// Beyond the end sections the transitions start from the channel's own bed as it ends, not
// from the modelled sections' (which span their own banks, not the channel's): the first
// cells of a transition continue the channel's last ones.
TEST(ChannelBed, TheTransitionsStartWhereTheChannelsBedEnds)
{
    for (const double cell : {1.0, 2.0}) {
        SCOPED_TRACE(std::to_string(cell) + " m");
        const quiet_model quiet;
        project p;
        p.load_terrain(QUENDAL_EXAMPLES "/valley_dmt.las");
        p.load_cross_sections(QUENDAL_EXAMPLES "/valley_xs.txt");
        p.run(40, 0.035);
        choose(p, bed_between::channel);
        const project::dem_made made = p.make_dem(cell);
        const dem_raster terrain = terrain_cells(p.dmt_points, made.dem.grid);
        const cell_mask& channel = made.channel_cells;
        const raster_geometry& g = made.dem.grid;
        std::vector<double> steps;
        for (int r = 1; r + 1 < g.rows; ++r)
            for (int c = 1; c + 1 < g.columns; ++c) {
                if (!channel.at(r, c))
                    continue;
                for (const auto& [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                    const int rr = r + dr, cc = c + dc;
                    const bool tapered = !channel.at(rr, cc) && made.dem.at(rr, cc) < terrain.at(rr, cc) - 0.05f;
                    // Only where the channel's bed is well under the water: not its edges.
                    if (tapered && terrain.at(r, c) - made.dem.at(r, c) > 0.5)
                        steps.push_back(std::fabs(double(made.dem.at(rr, cc)) - made.dem.at(r, c)));
                }
            }
        ASSERT_GT(steps.size(), 5u);
        std::sort(steps.begin(), steps.end());
        const double median = steps[steps.size() / 2];
        std::printf("cells of %.0f m: %zu steps from the channel into its transitions, median %.3f m, largest %.3f m\n",
                    cell, steps.size(), median, steps.back());
        EXPECT_LT(median, 0.1 * cell);
    }
}

namespace
{
// A valley on a 1 m lattice, 300 m by 120 m, its water surface falling 2 m per km towards
// +x where `wet` says, banks 0.5 m above it at the water's edge and 2 % beyond; cross-
// sections every `spacing` metres from x = 20 to 280 across the water at `centre` (`half`
// metres either side of it, bank 1 on the left looking downstream).
struct synthetic_reach
{
    std::function<double(double)> centre;
    std::function<bool(double, double)> wet;
    double half = 6, spacing = 65;

    static double level(double x) { return 100 - 0.002 * x; }
    arma::mat terrain() const
    {
        arma::mat t(300 * 120, 3);
        arma::uword k = 0;
        for (int i = 0; i < 300; ++i)
            for (int j = 0; j < 120; ++j, ++k) {
                const double x = i + 0.5, y = j + 0.5;
                const double off = std::fabs(y - centre(x)) - half;
                t.row(k) = arma::rowvec{x, y, wet(x, y) ? level(x) : level(x) + 0.5 + 0.02 * std::max(0.0, off)};
            }
        return t;
    }
    arma::mat sections() const
    {
        arma::mat xs;
        for (double x = 20; x <= 280.5; x += spacing)
            xs = arma::join_cols(xs, arma::mat{{x, centre(x) + half, level(x)}, {x + 0.5, centre(x + 0.5) - half, level(x)}});
        return xs;
    }
};

// The reach's points turned by `quarter` right angles about the origin, then mirrored in
// the y axis when `mirror`: a lattice at half metres stays one.
arma::mat turned(arma::mat m, int quarter, bool mirror)
{
    for (int q = 0; q < quarter; ++q) {
        const arma::vec x = m.col(0);
        m.col(0) = -m.col(1);
        m.col(1) = x;
    }
    if (mirror)
        m.col(0) = -m.col(0);
    return m;
}

project::dem_made channel_dem(const arma::mat& terrain, const arma::mat& sections, project* kept = nullptr)
{
    const quiet_model quiet;
    project p;
    p.dmt_points = terrain;
    p.set_cross_sections(sections);
    p.run(10, 0.035);
    choose(p, bed_between::channel);
    project::dem_made made = p.make_dem(1.0);
    if (kept)
        *kept = std::move(p);
    return made;
}

const synthetic_reach straight{[](double) { return 60.0; }, [](double, double y) { return std::fabs(y - 60) <= 6; }};
const synthetic_reach meander{[](double x) { return 60 + 25 * std::sin(2 * M_PI * x / 160); },
                              [](double x, double y) { return std::fabs(y - 60 - 25 * std::sin(2 * M_PI * x / 160)) <= 6; }};
} // namespace

TEST(ChannelOutline, IsTheWaterOfAStraightAndAMeanderingReach)
{
    for (const auto& [name, reach] : {std::pair{"straight", straight}, {"meandering", meander}}) {
        project p;
        const project::dem_made made = channel_dem(reach.terrain(), reach.sections(), &p);
        const between_ends inside{reach.sections()};
        std::size_t water = 0, missed = 0, extra = 0;
        for (int r = 0; r < made.dem.grid.rows; ++r)
            for (int c = 0; c < made.dem.grid.columns; ++c) {
                const double x = made.dem.centre_x(c), y = made.dem.centre_y(r);
                if (!inside(x, y))
                    continue;
                water += reach.wet(x, y);
                missed += reach.wet(x, y) && !made.channel_cells.at(r, c);
                extra += !reach.wet(x, y) && made.channel_cells.at(r, c);
            }
        EXPECT_LT(double(missed + extra), 0.01 * double(water)) << name << ": " << missed << " missed, " << extra << " extra";
        // The profiles between sections carry Q, and so does the DEM along them, up to the end
        // sections (which cross the meander obliquely).
        for (const hydraulic_line& l : made.report)
            if (!l.cross_section) {
                EXPECT_NEAR(l.q_run_formula, 10, 0.01) << name << " " << l.name;
                EXPECT_NEAR(l.dem_ratio, 1, 0.05) << name << " " << l.name;
            }
    }
}

TEST(ChannelOutline, WaterSplitAroundAnIslandIsRefusedAndWaterApartIsLeftOut)
{
    // Two branches around a dry island from x = 100 to 200.
    synthetic_reach braided = straight;
    braided.wet = [](double x, double y) {
        const double off = std::fabs(y - 60);
        return x > 100 && x < 200 ? off >= 4 && off <= 12 : off <= 6;
    };
    const std::string refusal = refusal_of([&] { channel_dem(braided.terrain(), braided.sections()); });
    EXPECT_NE(refusal.find("splits around dry ground"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("--banks"), std::string::npos) << refusal;

    // A pond beside the channel, not joined to it: the channel alone is the outline.
    synthetic_reach pond = straight;
    pond.wet = [](double x, double y) { return std::fabs(y - 60) <= 6 || (x > 80 && x < 220 && std::fabs(y - 90) <= 5); };
    const project::dem_made made = channel_dem(pond.terrain(), pond.sections());
    for (int r = 0; r < made.dem.grid.rows; ++r)
        for (int c = 0; c < made.dem.grid.columns; ++c)
            if (made.channel_cells.at(r, c))
                ASSERT_LT(std::fabs(made.dem.centre_y(r) - 60), 8) << "a cell of the pond at " << made.dem.centre_x(c);
}

TEST(ChannelOutline, WaterThatLeaksOutOfTheValleyIsRefused)
{
    // The whole valley floor lies at the water level: no banks hold the water.
    synthetic_reach flooded = straight;
    flooded.wet = [](double, double) { return true; };
    const std::string refusal = refusal_of([&] { channel_dem(flooded.terrain(), flooded.sections()); });
    EXPECT_NE(refusal.find("leaks out of the valley"), std::string::npos) << refusal;
}

TEST(ChannelBed, IsTheSameUnderRotationAndMirroring)
{
    const arma::mat terrain = meander.terrain(), sections = meander.sections();
    const project::dem_made base = channel_dem(terrain, sections);
    for (const auto& [quarter, mirror] : {std::pair{1, false}, {2, false}, {3, false}, {0, true}, {1, true}}) {
        const project::dem_made other = channel_dem(turned(terrain, quarter, mirror), turned(sections, quarter, mirror));
        double largest = 0;
        std::size_t compared = 0;
        for (int r = 0; r < base.dem.grid.rows; ++r)
            for (int c = 0; c < base.dem.grid.columns; ++c) {
                if (!base.channel_cells.at(r, c))
                    continue;
                const arma::mat at = turned(arma::mat{{base.dem.centre_x(c), base.dem.centre_y(r)}}, quarter, mirror);
                const int oc = static_cast<int>(std::floor((at(0, 0) - other.dem.grid.left) / other.dem.grid.cell_width));
                const int orow = static_cast<int>(std::floor((other.dem.grid.top - at(0, 1)) / other.dem.grid.cell_height));
                ASSERT_TRUE(oc >= 0 && oc < other.dem.grid.columns && orow >= 0 && orow < other.dem.grid.rows);
                largest = std::max(largest, std::fabs(double(base.dem.at(r, c)) - other.dem.at(orow, oc)));
                ++compared;
            }
        EXPECT_GT(compared, 1000u);
        EXPECT_LT(largest, 0.001) << quarter << " quarter turns" << (mirror ? ", mirrored" : "");
    }
}

namespace
{
std::string geojson(const std::vector<std::string>& geometries)
{
    std::string features;
    for (const std::string& g : geometries)
        features += (features.empty() ? "" : ",") + std::string("{\"type\":\"Feature\",\"properties\":{},\"geometry\":") + g + "}";
    return "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}";
}
} // namespace

TEST(ChannelBanks, TwoLinesOrOnePolygonMakeTheOutlineAndAnythingElseIsRefused)
{
    const TempFolder folder;
    // The second bank drawn the same way as the first: it is joined from its far end.
    const arma::mat lines = read_bank_outline(
        folder.write("lines.geojson", geojson({R"({"type":"LineString","coordinates":[[10,64],[150,64],[290,64]]})",
                                               R"({"type":"LineString","coordinates":[[10,56],[290,56]]})"})),
        "", false);
    EXPECT_TRUE(arma::approx_equal(lines, arma::mat{{10, 64}, {150, 64}, {290, 64}, {290, 56}, {10, 56}}, "absdiff", 1e-9));
    const arma::mat polygon = read_bank_outline(
        folder.write("polygon.geojson",
                     geojson({R"({"type":"Polygon","coordinates":[[[10,56],[290,56],[290,64],[10,64],[10,56]]]})"})),
        "", false);
    EXPECT_EQ(polygon.n_rows, 4u);
    for (const auto& [name, geometries, says] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>{
             {"point", {R"({"type":"Point","coordinates":[1,2]})"}, "Point"},
             {"one line", {R"({"type":"LineString","coordinates":[[0,0],[1,1]]})"}, "holds 1 features"},
             {"three lines",
              {R"({"type":"LineString","coordinates":[[0,0],[1,1]]})", R"({"type":"LineString","coordinates":[[0,1],[1,2]]})",
               R"({"type":"LineString","coordinates":[[0,2],[1,3]]})"},
              "holds 3 features"}}) {
        const std::string path = folder.write(name + ".geojson", geojson(geometries));
        const std::string refusal = refusal_of([&] { read_bank_outline(path, "", false); });
        EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(says), std::string::npos) << name << ": " << refusal;
    }
}

TEST(ChannelBanks, GivenBanksReplaceTheWaterTheTerrainShows)
{
    // Banks drawn 4 m either side of the middle of a straight channel 12 m wide.
    const quiet_model quiet;
    project p;
    p.dmt_points = straight.terrain();
    p.set_cross_sections(straight.sections());
    p.run(10, 0.035);
    choose(p, bed_between::channel);
    p.dem_banks = arma::mat{{0, 64}, {300, 64}, {300, 56}, {0, 56}};
    const project::dem_made made = p.make_dem(1.0);
    std::size_t cells = 0;
    for (int r = 0; r < made.dem.grid.rows; ++r)
        for (int c = 0; c < made.dem.grid.columns; ++c)
            if (made.channel_cells.at(r, c)) {
                ++cells;
                ASSERT_LE(std::fabs(made.dem.centre_y(r) - 60), 4) << made.dem.centre_x(c);
            }
    EXPECT_GT(cells, 8u * 250u);
    EXPECT_NE(made.log.find("the banks given"), std::string::npos) << made.log;
    for (const hydraulic_line& l : made.report)
        if (!l.cross_section)
            EXPECT_NEAR(l.width, 8, 0.3) << l.name;
}

TEST(ChannelResults, TheGeoPackageHoldsTheOutlineUsedTheCentreLineAndTheFillLines)
{
    const TempFolder folder;
    project p;
    const project::dem_made made = channel_dem(meander.terrain(), meander.sections(), &p);
    const channel_followed channel{outline_ring(made.channel_cells), made.centreline};
    const std::string path = folder.path("results.gpkg");
    write_results_gpkg(p, path, made.report, &channel);

    std::unique_ptr<GDALDataset> d(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(d);
    OGRLayer* outline = d->GetLayerByName("channel");
    OGRLayer* centre = d->GetLayerByName("centre_line");
    OGRLayer* fills = d->GetLayerByName("fill_lines");
    ASSERT_TRUE(outline && centre && fills);
    // The outline used is the channel's cells: its area is theirs.
    outline->ResetReading();
    const std::unique_ptr<OGRFeature> ring(outline->GetNextFeature());
    ASSERT_TRUE(ring && ring->GetGeometryRef());
    EXPECT_NEAR(ring->GetGeometryRef()->toPolygon()->get_Area(), double(made.channel_cells.count()), 1.0);
    EXPECT_EQ(centre->GetFeatureCount(), 1);
    std::size_t fill = 0;
    for (const hydraulic_line& l : made.report)
        fill += !l.cross_section;
    ASSERT_EQ(fills->GetFeatureCount(), static_cast<GIntBig>(fill));
    fills->ResetReading();
    const std::unique_ptr<OGRFeature> first(fills->GetNextFeature());
    EXPECT_STREQ(first->GetFieldAsString("line"), "fill 1-2 (1 of 20)");
    EXPECT_NEAR(first->GetFieldAsDouble("q_run_formula_m3_s"), 10, 0.01);
    EXPECT_GT(first->GetFieldAsDouble("dem_q_ratio"), 0.95);
}

TEST(ChannelOutline, VoidsTheWaterEnclosesAreWater)
{
    // The scan returned nothing from the water between x = 100 and 160: a void larger than
    // the gaps a DEM fills from its neighbours.
    arma::mat terrain = straight.terrain();
    const arma::uvec kept = arma::find(terrain.col(0) < 100 || terrain.col(0) > 160 || arma::abs(terrain.col(1) - 60) > 6);
    terrain = terrain.rows(kept).eval();
    const project::dem_made made = channel_dem(terrain, straight.sections());
    std::size_t void_cells = 0, burned = 0;
    for (int r = 0; r < made.dem.grid.rows; ++r)
        for (int c = 0; c < made.dem.grid.columns; ++c) {
            const double x = made.dem.centre_x(c), y = made.dem.centre_y(r);
            if (x > 103 && x < 157 && std::fabs(y - 60) < 5) {
                ++void_cells;
                burned += made.channel_cells.at(r, c) && made.dem.at(r, c) < synthetic_reach::level(x) - 0.1;
            }
        }
    EXPECT_GT(void_cells, 400u);
    EXPECT_EQ(burned, void_cells);
}

TEST(CentreLine, PlacesEveryPointOnItsNearestSegment)
{
    // A meandering line of short segments, and points around it out to a few hundred metres.
    arma::mat vertices(400, 2);
    for (arma::uword i = 0; i < vertices.n_rows; ++i)
        vertices.row(i) = arma::rowvec{2.5 * i, 40 * std::sin(i / 25.0)};
    const centre_line line(vertices, 50);
    arma::arma_rng::set_seed(35);
    const arma::mat points = arma::join_rows(arma::randu(2000) * 1100 - 50, arma::randu(2000) * 400 - 200);
    for (arma::uword k = 0; k < points.n_rows; ++k) {
        const double x = points(k, 0), y = points(k, 1);
        double nearest = INFINITY;
        for (arma::uword i = 0; i + 1 < vertices.n_rows; ++i) {
            const arma::rowvec a = vertices.row(i), d = vertices.row(i + 1) - a;
            const double t = std::clamp(((x - a(0)) * d(0) + (y - a(1)) * d(1)) / arma::dot(d, d), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(x - a(0) - t * d(0), y - a(1) - t * d(1)));
        }
        const centre_line::place p = line.locate(x, y);
        const arma::rowvec2 on = line.point_at(std::clamp(p.s, 0.0, line.length()));
        // Beyond the ends the line carries on straight: the place is then on the extension. The
        // offset is square to the segment (off a bend's vertex, a little less than the distance).
        if (p.s > 0 && p.s < line.length()) {
            ASSERT_NEAR(std::hypot(x - on(0), y - on(1)), nearest, 1e-9) << x << ", " << y;
            ASSERT_LE(std::fabs(p.offset), nearest + 1e-9) << x << ", " << y;
        }
    }
}

TEST(ChannelResults, MergedPointsAreTheTerrainOutsideTheChannelAndItsBed)
{
    project p;
    const arma::mat terrain = meander.terrain();
    const project::dem_made made = channel_dem(terrain, meander.sections(), &p);
    const arma::mat merged = channel_merged_points(p, made);
    // A 1 m lattice in 1 m cells: each cell's point, or its bed instead within the channel.
    ASSERT_EQ(merged.n_rows, terrain.n_rows);
    std::size_t beds = 0;
    for (arma::uword i = 0; i < merged.n_rows; ++i) {
        const double x = merged(i, 0), y = merged(i, 1);
        if (!made.channel_cells.holds(x, y))
            continue;
        ++beds;
        EXPECT_LE(merged(i, 2), synthetic_reach::level(x) + 1e-4) << x << ", " << y;
    }
    EXPECT_EQ(beds, made.channel_cells.count());
}
