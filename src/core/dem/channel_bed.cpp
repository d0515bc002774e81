#include "core/dem/channel_bed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/dem/dem_conveyance.h"
#include "core/dem/wetted_outline.h"
#include "core/model/checks.h"
#include "core/parallel.h"
#include "core/model/site_tarvel.h"
#include "core/quendal_error.h"

namespace
{
// A section's modelled depths against the relative position across it, 0 at bank 1, 1 at bank 2.
struct section_shape
{
    arma::vec p, depth;
    std::vector<double> table; // at(n) at n = i / (size - 1), for the cells' many look-ups
    // Linear in the table: n within 0 to 1.
    double quick(double n) const
    {
        const double x = n * double(table.size() - 1);
        const std::size_t i = std::min(static_cast<std::size_t>(x), table.size() - 2);
        return table[i] + (x - double(i)) * (table[i + 1] - table[i]);
    }
    double at(double n) const
    {
        if (n <= p(0))
            return depth(0);
        if (n >= p(p.n_elem - 1))
            return depth(depth.n_elem - 1);
        const arma::uword i = static_cast<arma::uword>(std::upper_bound(p.begin(), p.end(), n) - p.begin()) - 1;
        const double t = (n - p(i)) / (p(i + 1) - p(i));
        return (1 - t) * depth(i) + t * depth(i + 1);
    }
};

std::vector<section_shape> shapes_of(const channel_bed_inputs& in)
{
    std::vector<section_shape> shapes;
    for (arma::uword k = 0; k < in.sections.n_slices; ++k) {
        const arma::mat& profile = in.sections.slice(k);
        const arma::vec station = profile.col(3);
        const double width = station(station.n_elem - 1) - station(0);
        section_shape shape;
        shape.p = width > 0 ? arma::vec((station - station(0)) / width) : arma::linspace(0, 1, station.n_elem);
        shape.depth = in.xs_table(k, 8) - profile.col(2);
        shape.depth.transform([](double d) { return std::isfinite(d) && d > 0 ? d : 0.0; });
        shape.table.resize(1025);
        for (std::size_t i = 0; i < shape.table.size(); ++i)
            shape.table[i] = shape.at(double(i) / double(shape.table.size() - 1));
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// The sections placed along the centre line: their places must rise from the first on.
reach_sections sections_on(const arma::mat& table, const centre_line& line)
{
    reach_sections r;
    r.banks = arma::join_rows(table.cols(0, 1), table.cols(3, 4));
    r.level = table.col(8);
    r.s.set_size(table.n_rows);
    for (arma::uword k = 0; k < table.n_rows; ++k) {
        const arma::rowvec2 m = r.middle(k);
        r.s(k) = line.locate(m(0), m(1)).s;
        if (k > 0 && !(r.s(k) > r.s(k - 1)))
            throw input_refused("Cross-sections " + std::to_string(k) + " and " + std::to_string(k + 1) +
                                " do not follow each other downstream along the channel's centre line: check the "
                                "centre line's direction (upstream first) or use --bed-between sections.");
    }
    return r;
}

double carried(const arma::vec& stations, const arma::vec& depths, double n, double slope, discharge_formula formula)
{
    const site_tarvel site;
    return formula == discharge_formula::manning ? site.manning_discharge(stations, depths, n, slope)
                                                 : site.discharge(stations, depths, n, slope);
}

// The factor that makes `shape` (depths at `stations`) carry Q. The discharge grows about as
// the depth to the power 3/2 (5/3 by Manning's equation), so a few steps by that power find
// it from `start` (the neighbouring profile's); should they not settle, it is bracketed
// (halved until it carries less, doubled until more) and halved between.
double scale_to_q(const arma::vec& stations, const arma::vec& shape, double Q, double n, double slope,
                  discharge_formula formula, double start = 1)
{
    if (!(slope > 0) || shape.max() <= 0)
        return 1;
    double f = std::isfinite(start) && start > 0 ? start : 1;
    for (int i = 0; i < 12; ++i) {
        const double q = carried(stations, f * shape, n, slope, formula);
        if (!(q > 0))
            break;
        if (std::fabs(q / Q - 1) < 1e-7)
            return f;
        f *= std::pow(Q / q, 2.0 / 3.0);
    }
    double low = 1, high = 1;
    for (int i = 0; i < 60 && carried(stations, low * shape, n, slope, formula) > Q; ++i)
        low /= 2;
    for (int i = 0; i < 60 && carried(stations, high * shape, n, slope, formula) < Q; ++i)
        high *= 2;
    for (int i = 0; i < 50 && high - low > 1e-9 * high; ++i) {
        const double mid = (low + high) / 2;
        (carried(stations, mid * shape, n, slope, formula) < Q ? low : high) = mid;
    }
    return (low + high) / 2;
}

// Everything a cell's bed needs along the reach.
struct reach_bed
{
    const reach_sections& sections;
    arma::vec slopes;
    const std::vector<section_shape>& shapes;
    channel_edges edges;
    bool bank1_left = true;
    arma::vec scale; // at the edges' stations
    int across = 41;

    std::pair<arma::uword, double> between(double s) const
    {
        const arma::vec& at = sections.s;
        const arma::uword last = at.n_elem - 1;
        if (s <= at(0))
            return {0, 0.0};
        if (s >= at(last))
            return {last - 1, 1.0};
        const arma::uword k = static_cast<arma::uword>(std::upper_bound(at.begin(), at.end(), s) - at.begin()) - 1;
        return {k, (s - at(k)) / (at(k + 1) - at(k))};
    }
    double slope_at(double s) const
    {
        const auto [k, t] = between(s);
        return (1 - t) * slopes(k) + t * slopes(k + 1);
    }
    // The joined shape's depth at relative position n (0 at bank 1), unscaled.
    double shape_at(double s, double n) const
    {
        const auto [k, t] = between(s);
        return (1 - t) * shapes[k].at(n) + t * shapes[k + 1].at(n);
    }
    arma::vec deepen; // at the edges' stations: the burned cells' depths over the profile's
    double scale_at(double s) const { return edges.value_at(scale, s); }
    double station_s(arma::uword j) const
    {
        return std::min(sections.s(sections.s.n_elem - 1), edges.s0 + double(j) * edges.spacing);
    }
    // The line across the channel at s, from bank 1's edge to bank 2's.
    arma::mat across_at(const centre_line& line, double s) const
    {
        const arma::rowvec2 centre = line.point_at(s), dir = line.direction_at(s);
        const arma::rowvec2 normal{-dir(1), dir(0)};
        const arma::rowvec2 left = centre + edges.left_at(s) * normal, right = centre - edges.right_at(s) * normal;
        return bank1_left ? arma::join_cols(left, right) : arma::join_cols(right, left);
    }
    // The profile across at s: positions n (from bank 1), stations in metres, unscaled depths.
    void profile_at(double s, arma::vec& stations, arma::vec& shape) const
    {
        const double width = edges.left_at(s) + edges.right_at(s);
        stations = arma::linspace(0, width, static_cast<arma::uword>(across));
        shape.set_size(stations.n_elem);
        for (arma::uword i = 0; i < stations.n_elem; ++i)
            shape(i) = shape_at(s, stations(i) / width);
    }
};

// Each profile across the channel, at the edges' stations, scaled to carry Q where it lies.
void scale_profiles(reach_bed& bed, const channel_bed_inputs& in)
{
    bed.scale.set_size(bed.edges.left.n_elem);
    arma::vec stations, shape;
    for (arma::uword j = 0; j < bed.scale.n_elem; ++j) {
        const double s = bed.station_s(j);
        bed.profile_at(s, stations, shape);
        bed.scale(j) = scale_to_q(stations, shape, in.Q, in.n, bed.slope_at(s), in.formula, j > 0 ? bed.scale(j - 1) : 1);
    }
}

// A cell of the outline: where it lies along the river, its water level and the joined
// shape's mean depth over it (unscaled), sampled on k x k points about 0.25 m apart placed by
// their offsets from the cell's centre across the line there.
struct bed_cell
{
    int r, c;
    double s, level, shape;
};

std::vector<bed_cell> cells_of_bed(const dem_raster& dem, const cell_mask& outline, const centre_line& line,
                                   const reach_bed& bed)
{
    const raster_geometry& g = dem.grid;
    const int k = std::clamp(static_cast<int>(std::ceil(std::max(g.cell_width, g.cell_height) / 0.25)), 1, 16);
    const auto [r0, r1, c0, c1] = outline.bounds();
    if (r1 < r0)
        return {};
    // Bands of rows on the cores, joined in order: the same cells in the same order however many.
    const unsigned threads = threads_for(std::size_t(r1 - r0 + 1) * std::size_t(c1 - c0 + 1) > 40000);
    std::vector<std::vector<bed_cell>> bands(threads);
    in_parallel(threads, [&](std::size_t band) {
        const centre_line own = line; // its look-ups mark the segments they measured
        const int first = r0 + static_cast<int>((r1 - r0 + 1) * band / threads);
        const int end = r0 + static_cast<int>((r1 - r0 + 1) * (band + 1) / threads);
        std::vector<bed_cell>& cells = bands[band];
        for (int r = first; r < end; ++r)
            for (int c = c0; c <= c1; ++c) {
                if (!outline.at(r, c))
                    continue;
                const centre_line::place at = own.locate(dem.centre_x(c), dem.centre_y(r));
                // Along the river the bed changes little within a cell: its samples differ in n alone.
                const auto [section, t] = bed.between(at.s);
                const double left = bed.edges.left_at(at.s), width = left + bed.edges.right_at(at.s);
                const section_shape &a = bed.shapes[section], &b = bed.shapes[section + 1];
                double depth_sum = 0;
                for (int i = 0; i < k; ++i)
                    for (int j = 0; j < k; ++j) {
                        const double ox = ((j + 0.5) / k - 0.5) * g.cell_width, oy = (0.5 - (i + 0.5) / k) * g.cell_height;
                        double n = (left - (at.offset - ox * at.ty + oy * at.tx)) / width;
                        if (!(n >= 0 && n <= 1))
                            continue;
                        if (!bed.bank1_left)
                            n = 1 - n;
                        depth_sum += (1 - t) * a.quick(n) + t * b.quick(n);
                    }
                cells.push_back({r, c, at.s, bed.sections.level_at(at.s), depth_sum / (k * k)});
            }
    });
    std::vector<bed_cell> cells = std::move(bands[0]);
    for (std::size_t band = 1; band < bands.size(); ++band)
        cells.insert(cells.end(), bands[band].begin(), bands[band].end());
    return cells;
}

// Lowers each cell to the bed: under water the cell holds the level less the bed's mean depth
// over it (its part beyond the channel's edges dry), never above the terrain: the burn only
// lowers.
void lower_to_bed(dem_raster& dem, const std::vector<bed_cell>& cells, const reach_bed& bed, burn_summary& burned)
{
    cell_lowering lowering(dem, burned);
    for (const bed_cell& b : cells) {
        ++burned.channel_cells;
        float& cell = dem.at(b.r, b.c);
        burned.outside_terrain += cell == dem.no_data;
        const double depth = bed.scale_at(b.s) * bed.edges.value_at(bed.deepen, b.s) * b.shape;
        lowering.lower(b.r, b.c, cell, static_cast<float>(b.level - depth), b.level);
    }
    lowering.finish();
}

// A DEM is read between its cells' centres, so at coarse cells its water ends short of the
// channel's edge and it carries less than the bed it holds. A few times, the cells are burned,
// the DEM's own discharge read across the channel at each station, and the depths there
// deepened (or made shallower) by the power of its ratio to Q that the formula's growth with
// depth gives, smoothed over two cells along the river; near the end sections, whose DEM
// beyond is not yet shaped, the factor is the one inside. The terrain is put back each time.
void match_dem_to_q(dem_raster& dem, const std::vector<bed_cell>& cells, const centre_line& line, reach_bed& bed,
                    const channel_bed_inputs& in)
{
    const arma::uword stations = bed.scale.n_elem;
    bed.deepen.ones(stations);
    if (stations < 2 || !(in.Q > 0))
        return;
    std::vector<float> terrain(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        terrain[i] = dem.at(cells[i].r, cells[i].c);
    const double cell = std::max(dem.grid.cell_width, dem.grid.cell_height);
    const double s0 = bed.sections.s(0) + 1.5 * cell, s1 = bed.sections.s(bed.sections.s.n_elem - 1) - 1.5 * cell;
    const double power = in.formula == discharge_formula::manning ? 0.6 : 2.0 / 3.0;
    const int half_window = std::max(1, static_cast<int>(std::lround(cell / bed.edges.spacing)));
    const arma::uword stride = static_cast<arma::uword>(half_window);
    arma::vec correction(stations);
    constexpr int passes = 2;
    for (int pass = 0; pass < passes; ++pass) {
        burn_summary scratch;
        lower_to_bed(dem, cells, bed, scratch);
        correction.fill(NAN);
        // Read once a cell (the window smooths over two), the stations shared by the cores.
        const unsigned threads = threads_for(stations > 2000);
        in_parallel(threads, [&](std::size_t share) {
            for (arma::uword j = share * stride; j < stations; j += threads * stride) {
                const double s = bed.station_s(j);
                if (s < s0 || s > s1)
                    continue;
                const double q = dem_discharge_across(dem, bed.across_at(line, s), bed.sections.level_at(s),
                                                      bed.slope_at(s), in.n).by(in.formula);
                if (q > 0)
                    correction(j) = std::clamp(std::pow(in.Q / q, power), 0.8, 1.25);
            }
        });
        for (std::size_t i = 0; i < cells.size(); ++i)
            dem.at(cells[i].r, cells[i].c) = terrain[i];
        const arma::uvec measured = arma::find_finite(correction);
        if (measured.is_empty())
            return;
        arma::vec smooth(stations);
        for (arma::uword j = 0; j < stations; ++j) {
            // Beyond the measured stations, the window of the last one measured.
            const long at = long(std::clamp(j, measured(0), measured(measured.n_elem - 1)));
            double sum = 0;
            int count = 0;
            for (long i = std::max(0L, at - half_window); i <= std::min(long(stations) - 1, at + half_window); ++i)
                if (std::isfinite(correction(i))) {
                    sum += correction(i);
                    ++count;
                }
            smooth(j) = count > 0 ? sum / count : 1.0;
        }
        bed.deepen = arma::clamp(bed.deepen % smooth, 0.75, 1.5);
    }
}

// The report's fill lines: the profiles across the channel at evenly spaced places between
// the sections, from bank 1's edge to bank 2's.
std::vector<hydraulic_line> fill_lines_of(const reach_bed& bed, const centre_line& line, const channel_bed_inputs& in)
{
    std::vector<hydraulic_line> lines;
    const reach_sections& sections = bed.sections;
    const int b = std::max(in.points_between, 0);
    arma::vec stations, shape;
    double distance = 0;
    for (arma::uword s = 0; s + 1 < sections.s.n_elem; ++s) {
        for (int i = 1; i <= b; ++i) {
            const double t = double(i) / (b + 1), at = sections.s(s) + t * (sections.s(s + 1) - sections.s(s));
            bed.profile_at(at, stations, shape);
            const arma::mat ends = bed.across_at(line, at);
            const arma::rowvec2 bank1 = ends.row(0), bank2 = ends.row(1);
            arma::mat plan(stations.n_elem, 2);
            for (arma::uword j = 0; j < stations.n_elem; ++j)
                plan.row(j) = bank1 + (bank2 - bank1) * (stations(j) / stations(stations.n_elem - 1));
            lines.push_back(measured_line("fill " + std::to_string(s + 1) + "-" + std::to_string(s + 2) + " (" +
                                              std::to_string(i) + " of " + std::to_string(b) + ")",
                                          distance + t * in.xs_table(s + 1, 7), sections.level_at(at), bed.slope_at(at),
                                          stations, bed.scale_at(at) * shape, in.Q, in.n, plan, in.formula));
        }
        distance += in.xs_table(s + 1, 7);
    }
    return lines;
}

// The bed across the channel, as burned, at the end sections and their neighbours.
arma::cube end_profiles(const reach_bed& bed, const centre_line& line)
{
    const arma::uword n = bed.sections.s.n_elem;
    std::vector<arma::uword> at;
    for (arma::uword k = 0; k < n; ++k)
        if (k <= 1 || k + 2 >= n)
            at.push_back(k);
    const arma::uword across = static_cast<arma::uword>(bed.across);
    arma::cube ends(across, 4, at.size());
    for (std::size_t k = 0; k < at.size(); ++k) {
        const double s = bed.sections.s(at[k]);
        const arma::mat banks = bed.across_at(line, s);
        const double width = arma::norm(banks.row(1) - banks.row(0));
        const double factor = bed.scale_at(s) * bed.edges.value_at(bed.deepen, s);
        for (arma::uword j = 0; j < across; ++j) {
            const double f = double(j) / double(across - 1);
            const arma::rowvec2 plan = banks.row(0) + f * (banks.row(1) - banks.row(0));
            ends.slice(k).row(j) = arma::rowvec{plan(0), plan(1), bed.sections.level_at(s) - factor * bed.shape_at(s, f), f * width};
        }
    }
    return ends;
}

// The centre line the flood starts from: the given one, or a smooth curve through the
// cross-sections' middles.
arma::mat first_centreline(const channel_bed_inputs& in)
{
    if (in.centreline.n_rows >= 2)
        return in.centreline.cols(0, 1);
    arma::mat middles(in.xs_table.n_rows, 2);
    for (arma::uword k = 0; k < in.xs_table.n_rows; ++k)
        middles.row(k) = arma::rowvec2{(in.xs_table(k, 0) + in.xs_table(k, 3)) / 2, (in.xs_table(k, 1) + in.xs_table(k, 4)) / 2};
    return smooth_curve_through(middles);
}

double mean_width_of(const reach_sections& r)
{
    double w = 0;
    for (arma::uword k = 0; k < r.banks.n_rows; ++k)
        w += r.width(k);
    return w / double(r.banks.n_rows);
}

// The outline's cells: the given banks' ring tidied, or the water the terrain shows (with
// the voids it took as water).
wetted_area outline_cells(const dem_raster& dem, const channel_bed_inputs& in, const centre_line& line,
                        const reach_sections& sections, const reach_clip& clip, std::vector<std::string>& notes)
{
    if (in.banks.n_rows >= 3) {
        cell_mask mask = cells_in_ring(in.banks, dem.grid);
        std::vector<std::size_t> seeds;
        for (std::size_t i = 0; i < mask.cells.size(); ++i)
            if (mask.cells[i]) {
                const int r = static_cast<int>(i / dem.grid.columns), c = static_cast<int>(i % dem.grid.columns);
                if (clip.beyond(r, c))
                    mask.cells[i] = 0;
                else
                    seeds.push_back(i);
            }
        if (seeds.empty())
            throw input_refused("The banks given cover no cell of the terrain between the first and the last "
                                "cross-section: check that they are in the terrain's coordinates.");
        tidy_channel(mask, clip, seeds, seeds.size());
        notes.push_back("the channel's outline is the banks given (" + std::to_string(mask.count()) + " cells)");
        return {std::move(mask), {}, cell_mask()};
    }
    const outline_inputs outline{dem, in.scanned, in.water, line, sections, clip, in.water_tolerance, 3};
    wetted_area wet = wetted_outline(outline);
    notes.push_back("the channel's outline is the water the terrain shows (" + std::to_string(wet.cells.count()) +
                    " cells, the water level plus " + checks::num(in.water_tolerance) + " m" +
                    (in.water ? ", the water points" : "") + ")");
    for (std::string& n : wet.notes)
        notes.push_back(std::move(n));
    wet.notes.clear();
    return wet;
}
} // namespace

channel_bed burn_channel_bed(dem_raster& dem, const channel_bed_inputs& in)
{
    channel_bed result;
    if (in.xs_table.n_rows < 2 || in.sections.n_slices < in.xs_table.n_rows)
        throw input_refused("The bed between sections needs two or more modelled cross-sections.");
    const raster_geometry& g = dem.grid;
    const std::vector<section_shape> shapes = shapes_of(in);

    // First the water, found along the given centre line or the sections' middles.
    double widest = 0;
    for (arma::uword k = 0; k < in.xs_table.n_rows; ++k)
        widest = std::max(widest, std::hypot(in.xs_table(k, 3) - in.xs_table(k, 0), in.xs_table(k, 4) - in.xs_table(k, 1)));
    const centre_line search(first_centreline(in), 3 * widest);
    const reach_sections first_sections = sections_on(in.xs_table, search);
    const double width = mean_width_of(first_sections);
    const reach_clip first_clip(first_sections, search, g);
    wetted_area found = outline_cells(dem, in, search, first_sections, first_clip, result.notes);
    result.outline = std::move(found.cells);

    // Then the channel's coordinates: along the given centre line, else along the middle of
    // the outline, which follows the river where the sections' middles cut across its bends.
    arma::mat middle = in.centreline.n_rows >= 2
                           ? in.centreline.cols(0, 1)
                           : middle_of_channel(result.outline, upstream_edge(result.outline, first_clip),
                                               first_sections.middle(0), first_sections.middle(first_sections.s.n_elem - 1),
                                               width);
    if (middle.n_rows < 2)
        middle = search.vertices();
    const centre_line line(middle, 3 * widest);
    result.centreline = line.vertices();
    const reach_sections sections = sections_on(in.xs_table, line);
    // The outline's ends follow the lines square across this centre line.
    const reach_clip clip(sections, line, g);
    fit_to_ends(result.outline, {dem, in.scanned, in.water, line, sections, clip, in.water_tolerance, 3},
                in.banks.n_rows < 3 ? &found.voids : nullptr);
    const arma::uword last = sections.s.n_elem - 1;
    const double spacing = std::min(g.cell_width, g.cell_height) / 2;

    reach_bed bed{sections, in.xs_table.col(9), shapes,
                  edges_of(result.outline, line, sections.s(0), sections.s(last), spacing, 3 * widest), true, {}, 41, {}};
    if (!bed.edges.left.is_finite() || !bed.edges.right.is_finite())
        throw input_refused("The channel's centre line runs outside its outline everywhere: give the centre line "
                            "(--centreline FILE) or use --bed-between sections.");
    bed.across = std::max(2 * in.points_across + 1, 21);
    // Bank 1 lies on the side where most sections' first bank points lie.
    double side = 0;
    for (arma::uword k = 0; k <= last; ++k)
        side += line.locate(sections.banks(k, 0), sections.banks(k, 1)).offset > 0 ? 1 : -1;
    bed.bank1_left = side >= 0;

    scale_profiles(bed, in);

    const std::vector<bed_cell> cells = cells_of_bed(dem, result.outline, line, bed);
    match_dem_to_q(dem, cells, line, bed, in);
    lower_to_bed(dem, cells, bed, result.burned);
    if (const double most = bed.deepen.max(), least = bed.deepen.min(); most > 1.005 || least < 0.995)
    {
        char text[160];
        std::snprintf(text, sizeof text, "the channel's cells hold the bed's depths times %.3f to %.3f", least, most);
        result.notes.push_back(std::string(text) + ", so that the DEM itself, read between its cells' centres, carries Q");
    }
    result.fill_lines = fill_lines_of(bed, line, in);
    result.ends = end_profiles(bed, line);
    return result;
}

std::vector<hydraulic_line> with_fill_lines(const std::vector<hydraulic_line>& report,
                                            const std::vector<hydraulic_line>& fill_lines)
{
    std::vector<hydraulic_line> lines;
    std::size_t next = 0;
    int section = 0;
    for (const hydraulic_line& l : report) {
        if (!l.cross_section)
            continue;
        ++section;
        lines.push_back(l);
        const std::string pair = "fill " + std::to_string(section) + "-" + std::to_string(section + 1) + " ";
        while (next < fill_lines.size() && fill_lines[next].name.rfind(pair, 0) == 0)
            lines.push_back(fill_lines[next++]);
    }
    return lines;
}

std::size_t taper_beyond_channel(dem_raster& dem, const cell_mask& channel, const arma::cube& ends,
                                 std::optional<double> length)
{
    std::vector<float> bed;
    for (std::size_t i = 0; i < channel.cells.size(); ++i)
        if (channel.cells[i])
            bed.push_back(dem.cells[i]);
    const std::size_t tapered = taper_channel_ends(dem, ends, length);
    std::size_t k = 0;
    for (std::size_t i = 0; i < channel.cells.size(); ++i)
        if (channel.cells[i])
            dem.cells[i] = bed[k++];
    return tapered;
}
