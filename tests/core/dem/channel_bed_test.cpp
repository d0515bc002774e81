// The bed between cross-sections along the channel the scan saw: the example valley with
// sparse sections against the sections' own fill, synthetic reaches whose water is known,
// and the same bed however the map is turned or mirrored.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/dem/channel_bed.h"
#include "core/dem/wetted_outline.h"
#include "core/io/las_reader.h"
#include "core/model/diagnostics.h"
#include "core/project/project.h"
#include "support/settings_cases.h"
#include "support/test_support.h"

namespace
{
struct quiet_model
{
    std::ostream nowhere{nullptr};
    std::ostream& previous = set_diagnostic_sink(nowhere);
    ~quiet_model() { set_diagnostic_sink(previous); }
};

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
