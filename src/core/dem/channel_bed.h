#pragma once
// The bed between cross-sections in channel coordinates: each cell of the channel's outline
// placed at (s, n), s along the centre line, n across from 0 at bank 1's edge to 1 at bank
// 2's; its bed the two neighbouring sections' modelled profiles taken at the same n, joined
// along s, and scaled so that the profile across the channel there carries Q.

#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "core/dem/channel.h"
#include "core/dem/channel_coordinates.h"
#include "core/dem/dem_raster.h"
#include "core/model/hydraulics.h"

struct channel_bed_inputs
{
    const arma::cube& sections; // the finished sections: x, y, bed z, station
    const arma::mat& xs_table;  // bank points, distances, water levels, slopes
    double Q = 0, n = 0;
    discharge_formula formula = discharge_formula::root_radius;
    int points_between = 20; // fill lines in the report between two cross-sections
    int points_across = 20;  // points across each of them
    const cell_mask& scanned;          // cells holding a terrain point (a raster's: with data)
    const cell_mask* water = nullptr;  // cells holding a water point (class 9), if the terrain has them
    double water_tolerance = 0.05;
    arma::mat centreline; // given (rows x, y, upstream first), or empty
    arma::mat banks;      // a given outline ring (rows x, y), or empty: the wetted outline
};

struct channel_bed
{
    burn_summary burned;
    cell_mask outline;               // the channel's cells the bed was shaped in
    arma::mat centreline;            // the centre line used (rows x, y)
    std::vector<hydraulic_line> fill_lines; // the profiles between the sections, as report lines
    // The bed across the channel, as burned, at the end sections and their neighbours (x, y,
    // bed z, station; bank 1 first): where the transitions beyond the ends start.
    arma::cube ends;
    std::vector<std::string> notes;  // lines for the log
};

// Lowers each cell of the channel to the bed (never raising one: a cell ends at or below the
// terrain and the water level there); a cell holds the water level less the bed's mean depth
// over the cell, sampled about every 0.25 m, times the factor along the river that makes the
// DEM itself, read between its cells' centres, carry Q there. Refuses (input_refused) an outline that cannot
// be found (see wetted_outline) and sections that do not lie in order along the centre line.
channel_bed burn_channel_bed(dem_raster& dem, const channel_bed_inputs& in);

// The transitions beyond the end sections (taper_channel_ends) from the channel's bed across
// its ends (channel_bed::ends), the channel's own cells keeping the bed burned in them: the
// transition starts where the channel's bed ends, as it ends.
std::size_t taper_beyond_channel(dem_raster& dem, const cell_mask& channel, const arma::cube& ends,
                                 std::optional<double> length);

// The report with its fill lines replaced by the channel's: each cross-section's line
// followed by the fill lines after it.
std::vector<hydraulic_line> with_fill_lines(const std::vector<hydraulic_line>& report,
                                            const std::vector<hydraulic_line>& fill_lines);
