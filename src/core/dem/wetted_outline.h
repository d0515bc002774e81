#pragma once
// The channel the scan saw: the terrain's cells that lie under the water surface between the
// first and the last cross-section, connected to the centre line.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "core/dem/channel_coordinates.h"
#include "core/dem/dem_raster.h"

// The cells of `grid` holding at least one of `points` (rows x, y, ...).
cell_mask cells_holding(const arma::mat& points, const raster_geometry& grid);

// The cells whose centre lies inside the ring (rows x, y) or on it.
cell_mask cells_in_ring(const arma::mat& ring, const raster_geometry& grid);

// The reach's cross-sections as the outline needs them: bank 1 and bank 2 of each (rows x1,
// y1, x2, y2), and each one's place along the centre line and water level.
struct reach_sections
{
    arma::mat banks;
    arma::vec s, level;
    double level_at(double s) const; // linear between the sections, the ends' level beyond
    arma::rowvec2 middle(arma::uword k) const;
    double width(arma::uword k) const;
    // The plan area the cross-sections span: each stretch's mean width times its length along s.
    double area() const;
};

// The cells beyond the first and the last cross-section: across each end section's line from
// the reach and beyond its middle along the centre line, or more than the end's width beyond
// it along the line. Judged cell by cell when asked, and kept.
class reach_clip
{
public:
    reach_clip(const reach_sections& sections, const centre_line& line, const raster_geometry& grid);
    // 0 within the reach, 1 before the first cross-section, 2 after the last.
    int at(int r, int c) const;
    // The same with the cell's place s along the centre line known.
    int at(int r, int c, double s) const;
    bool beyond(int r, int c) const { return at(r, c) != 0; }

private:
    const reach_sections& sections_;
    const centre_line& line_;
    raster_geometry grid_;
    double inward_first_ = 0, inward_last_ = 0;
    mutable std::vector<std::int8_t> known_; // -1: not judged yet
    double side(arma::uword k, double x, double y) const;
};

struct outline_inputs
{
    const dem_raster& terrain;
    const cell_mask& scanned;          // cells holding a terrain point
    const cell_mask* water = nullptr;  // cells holding a water point (LAS class 9), if known
    const centre_line& line;           // where the water is looked for
    const reach_sections& sections;
    const reach_clip& clip;            // the reach's ends
    double tolerance = 0.05;           // metres above the water surface that still count as water
    double leak_multiple = 3;          // the most water, as a multiple of the sections' area
};

struct wetted_area
{
    cell_mask cells;
    std::vector<std::string> notes;    // for the log: what was left out
    cell_mask voids;                   // the voids the terrain encloses, judged as water
};

// The wetted cells: from the cells under the centre line, every cell connected to them (by
// its sides) whose terrain lies at or below the water level plus `tolerance`, holds a water
// point, or holds no terrain point at all and is enclosed by the terrain (voids over water,
// where filling the DEM's small gaps from their neighbours does not know the water);
// then smoothed (a cell follows the most of its eight neighbours), islands of a few cells
// filled. Refuses (input_refused) water that leaks out of the valley (more than
// `leak_multiple` times the sections' area), no water under the centre line, and water that
// splits around dry ground into two channels.
wetted_area wetted_outline(const outline_inputs& in);

// The channel's cells near the end sections fitted to `in.clip` (a clip along another centre
// line than the one the outline was found along): cells beyond it leave the channel and,
// given the enclosed voids the wetted outline found (`grow`), the water joined to the
// channel within it joins.
void fit_to_ends(cell_mask& mask, const outline_inputs& in, const cell_mask* grow);

// The outline of the mask's largest part, along its cells' edges: a ring (rows x, y, not
// closed); empty for an empty mask.
arma::mat outline_ring(const cell_mask& mask);

// The mask made smooth and whole: smoothing, the clip kept, islands of less than `hole` cells
// filled, only the part holding the most of `seeds` kept. Used for given banks too.
struct tidy_result
{
    std::size_t parts = 0, left_out = 0; // areas the seeds fell into; cells of the others
    std::size_t largest_island = 0;      // cells of the largest dry island kept
    arma::rowvec2 island_at{0, 0};
};
tidy_result tidy_channel(cell_mask& mask, const reach_clip& clip, const std::vector<std::size_t>& seeds,
                         std::size_t hole);

// The channel's cells beside the clip before the first cross-section: where its length starts.
std::vector<std::size_t> upstream_edge(const cell_mask& mask, const reach_clip& clip);
