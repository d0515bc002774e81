// The project's DEM and merged points: the terrain with the bed of the last RUN in it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <new>
#include <optional>

#include "core/dem/channel.h"
#include "core/io/gdal_support.h"
#include "core/io/terrain_formats.h"
#include "core/dem/dem_conveyance.h"
#include "core/dem/dem_raster.h"
#include "core/model/checks.h"
#include "core/project/project.h"
#include "core/project/project_channel.h"

namespace
{
arma::mat outline_of(const project& p)
{
    return channel_outline(p.finished_sections(), p.site_points, *p.run_site_type, p.run_points_between);
}

// The water surface the report's lines give: each line's points at its water level.
arma::mat water_points(const std::vector<hydraulic_line>& lines)
{
    arma::uword count = 0;
    for (const hydraulic_line& l : lines)
        count += l.plan.n_rows;
    arma::mat water(count, 3);
    arma::uword k = 0;
    for (const hydraulic_line& l : lines)
        for (arma::uword i = 0; i < l.plan.n_rows; ++i, ++k)
            water.row(k) = arma::rowvec{l.plan(i, 0), l.plan(i, 1), l.water_level};
    return water;
}
// The report's line nearest to (x, y), by its points in plan.
const hydraulic_line* nearest_line(const std::vector<hydraulic_line>& lines, double x, double y)
{
    const hydraulic_line* best = nullptr;
    double closest = INFINITY;
    for (const hydraulic_line& l : lines)
        for (arma::uword i = 0; i < l.plan.n_rows; ++i)
            if (const double d = std::hypot(l.plan(i, 0) - x, l.plan(i, 1) - y); d < closest) {
                closest = d;
                best = &l;
            }
    return best;
}

std::string cubic_metres(double volume)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f m3", volume);
    return text;
}

// A bed that cuts more ground above the water level than `limit` (none: a tenth of the
// channel's water) is refused, naming the line where most of it is cut.
void refuse_dry_cut(const burn_summary& burned, const std::vector<hydraulic_line>& lines, std::optional<double> limit)
{
    const double allowed = limit ? *limit : 0.1 * burned.channel_volume;
    if (burned.dry_cut_volume <= allowed || burned.dry_cuts.n_rows == 0)
        return;
    // Where: the stretch (a cross-section, or the fill between two) that cuts the most.
    const auto stretch = [](const std::string& name) {
        if (name.rfind("fill ", 0) == 0) {
            const std::string pair = name.substr(5, name.find(' ', 5) - 5);
            const std::size_t dash = pair.find('-');
            return "between cross-sections " + pair.substr(0, dash) + " and " + pair.substr(dash + 1);
        }
        return "at cross-section " + name.substr(name.find(' ') + 1);
    };
    std::vector<std::pair<std::string, double>> share;
    for (arma::uword i = 0; i < burned.dry_cuts.n_rows; ++i)
        if (const hydraulic_line* l = nearest_line(lines, burned.dry_cuts(i, 0), burned.dry_cuts(i, 1))) {
            const std::string name = stretch(l->name);
            auto at = std::find_if(share.begin(), share.end(), [&](const auto& s) { return s.first == name; });
            if (at == share.end())
                at = share.insert(share.end(), {name, 0.0});
            at->second += burned.dry_cuts(i, 2);
        }
    const auto most = std::max_element(share.begin(), share.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::string where =
        most == share.end() ? std::string() : "; most of it, " + cubic_metres(most->second) + ", " + most->first;
    throw input_refused("The bed would cut " + cubic_metres(burned.dry_cut_volume) +
                        " of ground above the water level out of the terrain" + where + "; at most " +
                        cubic_metres(allowed) + " is allowed (" +
                        (limit ? "as set, of " : "a tenth of ") + "the " + cubic_metres(burned.channel_volume) +
                        " of water the channel holds)" +
                        ". A cross-section there is likely wider than its channel: check its banks, or allow more "
                        "with the dry-cut limit (quendal-batch dem --max-dry-cut, in m3).");
}

const char* const sections_off_terrain =
    "The channel covers no cell of the terrain: the cross-sections lie outside it. "
    "Check that the cross-sections and the terrain are in the same coordinates.";

// Whether some cell inside the sections' outline holds the terrain.
bool outline_on_terrain(const dem_raster& dem, const arma::mat& outline)
{
    const auto spans = cells_inside(outline, dem.grid);
    for (int r = 0; r < dem.grid.rows; ++r)
        for (const auto& [first, last] : spans[static_cast<std::size_t>(r)])
            for (int c = first; c <= last; ++c)
                if (dem.at(r, c) != dem.no_data)
                    return true;
    return false;
}

// Whether the outline's ring crosses itself, as GEOS judges a polygon's validity.
bool outline_crosses_itself(const arma::mat& outline)
{
    if (outline.n_rows < 4)
        return false;
    const OGRPolygon polygon = polygon_of(outline);
    const quiet_gdal quiet;
    return !polygon.IsValid();
}
// About how far apart the terrain's points are: the side of the square each would have if
// they covered their extent evenly.
double point_spacing(const arma::mat& terrain)
{
    const arma::uvec finite = arma::find_finite(terrain.col(0) + terrain.col(1));
    if (finite.n_elem < 2)
        return 0;
    const arma::vec x = terrain.col(0), y = terrain.col(1);
    const double area = (x(finite).max() - x(finite).min()) * (y(finite).max() - y(finite).min());
    return std::sqrt(area / static_cast<double>(finite.n_elem));
}

bool is_las_terrain(const std::string& path)
{
    return terrain_reader_of_extension(lower_extension(path)) == terrain_reader::las;
}

// Why channel cells have no terrain data: the channel reaching beyond the terrain, the
// water's points left out of the reading, or cells finer than the points (gaps wider than
// the fill reaches); each that applies.
std::string why_no_data(const project& p, double cell, bool banks_outside)
{
    std::vector<std::string> causes;
    if (banks_outside)
        causes.push_back("part of the channel is outside the terrain");
    const std::vector<int>& classes = p.settings().terrain.las_classes;
    if (is_las_terrain(p.dmt_path) && !classes.empty() && std::find(classes.begin(), classes.end(), 9) == classes.end())
        causes.push_back("the LAS classes read leave out water (9), so the river's surface has no points");
    const double spacing = p.dmt_grid ? p.dmt_grid->cell_width : point_spacing(p.dmt_points);
    // The fill reaches two cells: between points s apart, cells finer than about s / 4 leave
    // some unfilled (s / 3 allows for points spread unevenly).
    if (spacing > 0 && cell < spacing / 3)
        causes.push_back("cells of " + checks::num(cell) + " m are finer than the terrain's points, about " +
                         checks::num(std::round(spacing * 10) / 10) + " m apart: larger cells leave fewer gaps");
    if (causes.empty())
        causes.push_back("the terrain has gaps under the channel wider than two cells");
    std::string text;
    for (const std::string& c : causes)
        text += (text.empty() ? "" : "; ") + c;
    return text;
}
} // namespace

bool project::terrain_crs_readable() const
{
    try {
        return !dmt_crs.empty() && !crs_wkt_of(dmt_crs, "The terrain file's coordinate system").empty();
    } catch (const input_refused&) {
        return false;
    }
}

void project::require_terrain_and_site(const char* what) const
{
    if (dmt_points.n_rows == 0 && !dmt_cells)
        throw input_refused(std::string("There is no terrain to make ") + what + " of: load a DMT first.");
    if (site_points.n_rows == 0 || !run_site_type)
        throw input_refused(std::string("There is no site to put into ") + what + " yet: press RUN first.");
}

project::dem_made project::make_dem(double cell, const std::string& crs_text, step_progress steps,
                                    bool sections_crs_too) const
try {
    require_terrain_and_site("a DEM");
    // Laying out the grid and checking the elevations is the cells' step too: a watcher
    // hears of the job from its first moment.
    steps.begin("cells");
    dem_made made;
    raster_geometry grid;
    if (dmt_cells && cell != dmt_cells->grid.cell_width)
        throw input_refused("Cell size: the terrain was read into cells of " + checks::num(dmt_cells->grid.cell_width) +
                            " m; load it again for cells of another size.");
    if (dmt_cells)
        grid = dmt_cells->grid;
    else if (cell == 0 && dmt_grid)
        grid = *dmt_grid;
    else if (cell == 0)
        throw input_refused("Cell size: the terrain is a cloud of points; give the DEM's cell size in metres.");
    else
        grid = grid_over(dmt_points, cell, "Cell size", settings_.dem.alignment);

    // The coordinate system is checked before the long work. A file's own system that
    // cannot be read is reported, and one given by the user replaces it.
    std::string wkt, crs_source;
    bool file_crs_broken = false;
    if (!dmt_crs.empty()) {
        try {
            wkt = crs_wkt_of(dmt_crs, "The terrain file's coordinate system");
            crs_source = "from the terrain file";
        } catch (const input_refused&) {
            file_crs_broken = true;
        }
    }
    if (wkt.empty() && !crs_text.empty()) {
        wkt = crs_wkt_of(crs_text, "Coordinate system");
        crs_source = "\"" + crs_text + "\" as given";
    } else if (wkt.empty() && !settings_.terrain.crs.empty()) {
        wkt = crs_wkt_of(settings_.terrain.crs, "Coordinate system");
        crs_source = "\"" + settings_.terrain.crs + "\" from the settings";
    } else if (wkt.empty() && !xs_crs.empty() && sections_crs_too) {
        wkt = crs_wkt_of(xs_crs, "The cross-sections' coordinate system");
        crs_source = "from the cross-sections' file";
    }
    const std::string file_crs_text = dmt_crs.size() > 60 ? dmt_crs.substr(0, 60) + "..." : dmt_crs;
    if (file_crs_broken && wkt.empty())
        throw input_refused("The terrain file's coordinate system (\"" + file_crs_text +
                            "\") is not one Quendal can read; give the DEM's coordinate system instead (an EPSG "
                            "code such as 5514, or WKT).");

    // Every elevation must fit the raster's type, and the NoData value must be one none has.
    require_float32_elevations(dmt_points, "Terrain");
    require_float32_elevations(site_points, "Site");
    made.report = hydraulic_report();
    const arma::mat outline = outline_of(*this);
    // The bed between sections needs nothing of the terrain's cells: it is laid out on
    // threads of its own while they are made and their gaps filled.
    std::future<bed_cells> sections_bed;
    if (settings_.dem.between == bed_between::sections)
        sections_bed = std::async(std::launch::async, [&] {
            return bed_of_cells(grid, site_points, outline, water_points(made.report));
        });
    if (dmt_cells) {
        // The elevations no_data_for looks for, as the whole terrain holds them.
        arma::mat held(0, 3);
        if (dmt_cells->holds_default_no_data)
            held.insert_rows(0, arma::rowvec{0, 0, dem_raster::default_no_data});
        if (dmt_cells->holds_lowest)
            held.insert_rows(0, arma::rowvec{0, 0, -std::numeric_limits<float>::max()});
        made.dem = terrain_cells_of_means(dmt_cells->means, grid, no_data_for(held, site_points), steps,
                                          settings_.dem.fill);
    } else {
        made.dem = terrain_cells(dmt_points, grid, no_data_for(dmt_points, site_points), steps, settings_.dem.fill);
    }
    made.dem.crs_wkt = std::move(wkt);
    steps.begin("bed");
    burn_summary burned;
    std::string channel_log;
    arma::cube channel_ends;
    if (settings_.dem.between == bed_between::channel) {
        // The channel's water is looked for on the terrain: a terrain elsewhere would be told
        // as water it does not show rather than as the coordinates that do not meet.
        if (!outline_on_terrain(made.dem, outline))
            throw input_refused(sections_off_terrain);
        channel_bed bed = project_channel_bed(*this, made.dem);
        burned = std::move(bed.burned);
        made.report = with_fill_lines(made.report, bed.fill_lines);
        channel_log = "DEM: the bed between cross-sections follows the channel\n";
        for (const std::string& note : bed.notes)
            channel_log += "DEM: " + note + "\n";
        made.channel_cells = std::move(bed.outline);
        made.centreline = std::move(bed.centreline);
        channel_ends = std::move(bed.ends);
    } else
        burned = burn_bed(made.dem, sections_bed.get());
    if (burned.channel_cells == burned.outside_terrain)
        throw input_refused(sections_off_terrain);
    refuse_dry_cut(burned, made.report, settings_.dem.max_dry_cut);
    const std::size_t tapered =
        settings_.dem.between == bed_between::channel
            ? taper_beyond_channel(made.dem, made.channel_cells, channel_ends, settings_.dem.taper)
            : taper_channel_ends(made.dem, finished_sections(), settings_.dem.taper);
    steps.finish();
    add_dem_conveyance(made.report, made.dem, run_q, run_n, settings_.run.formula);
    made.warnings = dem_conveyance_warnings(made.report, grid.cell_width);
    // Banks beyond the grid: the DEM holds no bed there, which its conveyance alone would not explain.
    std::string outside;
    arma::uword count = 0;
    const double right = grid.left + grid.columns * grid.cell_width, bottom = grid.top - grid.rows * grid.cell_height;
    for (arma::uword r = 0; r + 1 < xs_points.n_rows; r += 2)
        for (const arma::uword b : {r, r + 1})
            if (xs_points(b, 0) < grid.left || xs_points(b, 0) > right || xs_points(b, 1) < bottom ||
                xs_points(b, 1) > grid.top) {
                outside += (outside.empty() ? "" : ", ") + std::to_string(r / 2 + 1);
                ++count;
                break;
            }
    if (outline_crosses_itself(outline))
        made.warnings.push_back("Warning: the channel's outline crosses itself (its banks' lines cross between two "
                                "cross-sections, or a section's banks lie the other way round): cells there may be "
                                "burned twice or not at all. Check the cross-sections' order and their banks.");
    if (count > 0)
        made.warnings.insert(made.warnings.begin(),
                             "Warning: " + std::string(count == 1 ? "cross-section " : "cross-sections ") + outside +
                                 (count == 1 ? " lies" : " lie") +
                                 " partly or wholly outside the terrain: the DEM holds no bed there.");
    made.log = "DEM: " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + " cells of " +
               checks::num(grid.cell_width) + " m; the channel covers " + std::to_string(burned.channel_cells) +
               " cells, " + std::to_string(burned.bed_cells) + " of them set to the bed\n" + channel_log;
    const bool on_lattice = dmt_cells ? dmt_cells->on_lattice
                                      : settings_.dem.alignment == cell_alignment::centre && !dmt_grid &&
                                            lattice_under(dmt_points, grid.cell_width).has_value();
    made.log += on_lattice
                    ? "DEM: the terrain's points lie on a lattice; the cells' edges lie halfway between them\n"
                    : "DEM: cell edges at whole multiples of the cell size\n";
    made.log += settings_.dem.taper && *settings_.dem.taper == 0
                    ? "DEM: the channel ends at the first and the last cross-section (no transition)\n"
                    : "DEM: transitions beyond the first and the last cross-section (" +
                          (settings_.dem.taper ? checks::num(*settings_.dem.taper) + " m" : std::string("their widths")) + ") lowered " +
                          std::to_string(tapered) + " cells\n";
    made.log += "DEM: the bed cuts " + cubic_metres(burned.dry_cut_volume) +
                " of ground above the water level out of the terrain; the channel holds " +
                cubic_metres(burned.channel_volume) + " of water\n";
    // What the DEM carries beside what the lines' own modelled bed carries: the fill between
    // sections need not carry Q, and the DEM can only carry what the bed does.
    double lowest = INFINITY, highest = -INFINITY, bed_lowest = INFINITY, bed_highest = -INFINITY;
    const auto three = [](double v) { return checks::num(std::round(v * 1000) / 1000); };
    for (const hydraulic_line& l : made.report)
        if (std::isfinite(l.dem_ratio) && run_q > 0) {
            lowest = std::min(lowest, l.dem_ratio);
            highest = std::max(highest, l.dem_ratio);
            const double own = (settings_.run.formula == discharge_formula::manning ? l.q_manning : l.q_run_formula) / run_q;
            bed_lowest = std::min(bed_lowest, own);
            bed_highest = std::max(bed_highest, own);
        }
    if (lowest <= highest)
        made.log += "DEM: along the report's " + std::to_string(made.report.size()) + " lines the DEM carries " +
                    three(lowest) + " to " + three(highest) + " Q at their water levels (their modelled bed " +
                    three(bed_lowest) + " to " + three(bed_highest) + " Q)\n";
    if (burned.outside_terrain > 0)
        made.log += "DEM: Warning: " + std::to_string(burned.outside_terrain) + " of the channel's cells lie where "
                    "the terrain has no data (" + why_no_data(*this, grid.cell_width, count > 0) + ")\n";
    if (made.dem.no_data != dem_raster::default_no_data)
        made.log += "DEM: -9999 is an elevation here; cells without data hold " + checks::num(made.dem.no_data) + "\n";
    if (file_crs_broken)
        made.log += "DEM: the terrain file's coordinate system (\"" + file_crs_text + "\") cannot be read; " +
                    crs_source + " is used instead\n";
    made.log += crs_source.empty() ? "DEM: no coordinate system is known; the file is written without one\n"
                                   : "DEM: coordinate system " + crs_source + "\n";
    if (!file_crs_broken && !dmt_crs.empty() && !crs_text.empty())
        made.log += "DEM: the terrain file carries its own coordinate system; \"" + crs_text + "\" is not used\n";
    return made;
} catch (const std::bad_alloc&) {
    throw QuendalError("The DEM at cells of " + checks::num(cell) +
                       " m needs more memory than is available; choose larger cells.");
}

arma::mat project::merged_points() const
{
    require_terrain_and_site("merged points");
    if (dmt_cells)
        throw input_refused("The terrain was read straight into the DEM's cells, without its points: load it again "
                            "to merge its points.");
    return ::merged_points(dmt_points, site_points, outline_of(*this));
}
