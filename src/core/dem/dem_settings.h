#pragma once
// What a user chooses about a DEM: its cells and the transitions beyond the reach's ends.

#include <optional>

// How a DEM's cells lie over the terrain: `centre` puts a lattice terrain's points at the
// cells' centres, so that each cell holds the point measured at its centre; for other
// terrains, and with `edge`, the cells' edges lie on whole multiples of the cell.
enum class cell_alignment
{
    centre,
    edge
};

// Which filler fills the cells without a point near cells with one: GDAL's own fill, or
// ours, the same inverse-distance rule on all cores (see gap_fill.h).
enum class gap_filler
{
    gdal,
    own
};

// How a DEM's bed is shaped between cross-sections: `channel` follows the channel the terrain
// shows (or the banks given), in channel coordinates, each profile carrying Q; `sections`
// burns the site the RUN built, the sections joined by its fill.
enum class bed_between
{
    channel,
    sections
};

struct dem_settings
{
    // Cell size in metres; 0: not chosen (a raster terrain keeps its own cells).
    double cell = 0;
    cell_alignment alignment = cell_alignment::centre;
    // The length beyond each end of the reach in which the burned depth goes to nothing
    // (none: the end cross-section's width; 0: the channel ends cut).
    std::optional<double> taper;
    // The most ground above the water level the bed may cut away, in cubic metres (none: a
    // tenth of the water the channel holds): more is a bed wider than its channel.
    std::optional<double> max_dry_cut;
    gap_filler fill = gap_filler::gdal;
    bed_between between = bed_between::channel;
    // How far above the water surface the terrain still counts as the channel's water, metres.
    double water_tolerance = 0.05;

    bool operator==(const dem_settings&) const = default;
};
