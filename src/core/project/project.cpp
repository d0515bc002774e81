#include "core/project/project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include <ogr_spatialref.h>

#include "core/io/file_stamp.h"
#include "core/reach/section_order.h"
#include "core/io/las_reader.h"
#include "core/io/terrain_sources.h"
#include "core/io/vector_output.h"
#include "core/io/point_table.h"

namespace
{
void require_terrain_xyz(const terrain_file& terrain, const std::string& path)
{
    require_xyz(terrain.points, "terrain points", path);
}
} // namespace

// The corridor the terrain is read through: around the cross-sections, when there are two
// or more and a distance is set.
std::optional<corridor> project::terrain_corridor() const
{
    const double distance = settings_.terrain.corridor;
    if (distance <= 0 || xs_points.n_rows < 4 || xs_points.n_cols < 2)
        return std::nullopt;
    return corridor(corridor::outline_of_sections(xs_points), distance);
}

// One path (a file, a folder, a list) or several files, read as one terrain.
terrain_file project::read_terrain_of(const std::vector<std::string>& paths, const load_progress& progress) const
try {
    const auto within = terrain_corridor();
    const corridor* through = within ? &*within : nullptr;
    const terrain_settings& how = settings_.terrain;
    terrain_file terrain = paths.size() == 1
                               ? read_terrain(paths.front(), how.las_classes, progress, through, how.keep_flagged)
                               : read_terrain_files(paths, how.las_classes, progress, through, how.keep_flagged);
    require_terrain_xyz(terrain, paths.front());
    return terrain;
} catch (const std::bad_alloc&) {
    throw QuendalError("Cannot load " + terrain_files_named(paths) + ": there is not enough memory for " +
                       (paths.size() == 1 ? "its" : "their") + " points.");
}

std::vector<std::string> project::terrain_paths() const
{
    std::vector<std::string> paths{dmt_path};
    paths.insert(paths.end(), dmt_more_paths.begin(), dmt_more_paths.end());
    return paths;
}

void project::take_terrain(terrain_file terrain)
{
    dmt_points = std::move(terrain.points);
    dmt_crs = std::move(terrain.crs);
    dmt_grid = terrain.grid;
    dmt_note = std::move(terrain.note);
    dmt_cells.reset();
    terrain_index_.reset();
}

void project::load_terrain(const std::string& path, const load_progress& progress)
{
    load_terrain_files({path}, progress);
}

void project::load_terrain_files(const std::vector<std::string>& paths, const load_progress& progress)
{
    take_terrain_of(paths, read_terrain_of(paths, progress));
}

void project::take_terrain_of(const std::vector<std::string>& paths, terrain_file terrain)
{
    take_terrain(std::move(terrain));
    dmt_path = paths.front();
    dmt_more_paths.assign(paths.begin() + 1, paths.end());
    dmt_stamp = terrain_stamp();
}

// The stamps of the terrain's files together: any of them changed changes it; empty when the
// first is gone.
std::string project::terrain_stamp() const
{
    std::string stamp = file_stamp(dmt_path);
    for (const std::string& more : dmt_more_paths)
        if (!stamp.empty())
            stamp += "|" + file_stamp(more);
    return stamp;
}

bool project::reload_terrain_if_changed(const load_progress& progress)
{
    // An unchanged file is not read twice: a second copy of a big terrain for nothing. A
    // file that is gone (deleted, moved) leaves the terrain as it was read.
    const std::string stamp = terrain_stamp();
    if (stamp == dmt_stamp || stamp.empty())
        return false;
    take_terrain(read_terrain_of(terrain_paths(), progress));
    dmt_stamp = stamp;
    return true;
}

arma::uword project::terrain_points_without_elevation() const
{
    if (dmt_points.n_cols < 3)
        return 0;
    const double* z = dmt_points.colptr(2);
    arma::uword count = 0;
    for (arma::uword i = 0; i < dmt_points.n_rows; ++i)
        count += std::isnan(z[i]) ? 1 : 0;
    return count;
}

arma::mat project::lowest_terrain_points(const arma::mat& points, double radius)
{
    if (!terrain_index_ || !terrain_index_->serves(dmt_points))
        terrain_index_ = std::make_shared<const terrain_index>(dmt_points);
    return terrain_index_->lowest_points(points, radius);
}

void project::load_cross_sections(const std::string& path)
{
    unsigned long first_line = 1;
    arma::mat points = load_matrix(path, {}, &first_line);
    require_xyz(points, "cross-section points", path);
    if (points.n_cols != 3)
        throw QuendalError(
            "Cannot load \"" + path + "\": its rows hold " + std::to_string(points.n_cols) +
            " values; cross-section points are exactly x, y and z" +
            (points.n_cols == 6 ? " (numbers written with a decimal comma split in two: write them with a decimal point)"
                                : "") +
            ".");
    for (arma::uword r = 0; r < points.n_rows; ++r)
        for (arma::uword c = 0; c < 3; ++c)
            if (!std::isfinite(points(r, c)))
                throw QuendalError("Cannot load \"" + path + "\": line " + std::to_string(r + first_line) +
                                   " holds a value that is not a finite number; cross-section points "
                                   "need finite x, y and z.");
    xs_points = std::move(points);
    xs_deep_marks.reset();
    xs_fields.clear();
    xs_field_values.clear();
    xs_path = path;
    cross_sections_unsaved_ = false;
}

vector_sections project::read_cross_section_lines(const std::string& path, vector_section_options options) const
{
    options.target_crs = dmt_crs.empty() ? settings_.terrain.crs : dmt_crs;
    return read_vector_sections(path, options);
}

void project::take_cross_section_lines(vector_sections lines, std::string from_path)
{
    arma::vec marks;
    for (arma::uword k = 0; k < lines.deep_banks.size(); ++k)
        marks = with_deep_bank(marks, lines.points.n_rows, k, lines.deep_banks[k], deep_source::field);
    set_cross_sections(std::move(lines.points), std::move(marks));
    xs_crs = std::move(lines.crs_wkt);
    xs_lines_path = std::move(from_path);
    xs_fields = std::move(lines.fields);
    xs_field_values = std::move(lines.field_values);
}

std::vector<std::string> project::load_vector_cross_sections(const std::string& path, vector_section_options options)
{
    vector_sections read = read_cross_section_lines(path, std::move(options));
    std::vector<std::string> log = std::move(read.log);
    take_cross_section_lines(std::move(read), path);
    return log;
}

std::string project::results_crs() const
{
    for (const std::string& candidate : {dmt_crs, settings_.terrain.crs, xs_crs})
        if (spatial_reference(candidate))
            return candidate;
    return {};
}

bool project::banks_without_elevation() const
{
    return xs_points.n_cols >= 3 && xs_points.col(2).has_nan();
}

void project::banks_from_terrain(arma::mat& points, double radius, bool all)
{
    if (!all && !(points.n_cols >= 3 && points.col(2).has_nan()))
        return;
    if (dmt_points.n_rows == 0)
        throw input_refused("The cross-sections' lines carry no elevations: load a terrain first, and each bank "
                            "takes the lowest terrain point within the search radius.");
    const arma::mat lowest = lowest_terrain_points(points.cols(0, 1), radius);
    for (arma::uword r = 0; r < points.n_rows; ++r)
        if (all || std::isnan(points(r, 2)))
            points(r, 2) = lowest(r, 2);
}

std::vector<std::string> project::banks_off_terrain(double radius, double tolerance) const
{
    std::vector<std::string> off;
    const arma::uword banks = xs_points.n_cols >= 3 ? xs_points.n_rows - xs_points.n_rows % 2 : 0;
    if (banks == 0 || dmt_points.n_rows == 0 || dmt_points.n_cols < 3)
        return off;
    // One pass over the terrain for all banks: the range of elevations within a metre of
    // each, and the nearest point within the radius for a bank with none that close.
    constexpr double near = 1.0;
    const double reach = std::max(radius, near);
    std::vector<double> low(banks, INFINITY), high(banks, -INFINITY), nearest(banks, INFINITY), nearest_z(banks, NAN);
    const double min_x = xs_points.col(0).rows(0, banks - 1).min() - reach, max_x = xs_points.col(0).rows(0, banks - 1).max() + reach;
    const double min_y = xs_points.col(1).rows(0, banks - 1).min() - reach, max_y = xs_points.col(1).rows(0, banks - 1).max() + reach;
    for (arma::uword i = 0; i < dmt_points.n_rows; ++i) {
        const double x = dmt_points(i, 0), y = dmt_points(i, 1), z = dmt_points(i, 2);
        if (!(x >= min_x && x <= max_x && y >= min_y && y <= max_y) || !std::isfinite(z))
            continue;
        for (arma::uword b = 0; b < banks; ++b) {
            const double d = std::hypot(x - xs_points(b, 0), y - xs_points(b, 1));
            if (d <= near) {
                low[b] = std::min(low[b], z);
                high[b] = std::max(high[b], z);
            }
            if (d <= reach && d < nearest[b]) {
                nearest[b] = d;
                nearest_z[b] = z;
            }
        }
    }
    char text[256];
    for (arma::uword b = 0; b < banks; ++b) {
        if (low[b] > high[b] && std::isfinite(nearest_z[b]))
            low[b] = high[b] = nearest_z[b];
        const double z = xs_points(b, 2);
        if (!(low[b] <= high[b]) || !std::isfinite(z))
            continue;
        const double below = low[b] - z, above = z - high[b];
        if (below <= tolerance && above <= tolerance)
            continue;
        std::snprintf(text, sizeof text, "cross-section %llu, bank %llu: its elevation %.2f m lies %.2f m %s the terrain "
                      "under it (%.2f m)",
                      static_cast<unsigned long long>(b / 2 + 1), static_cast<unsigned long long>(b % 2 + 1), z,
                      below > tolerance ? below : above, below > tolerance ? "below" : "above",
                      below > tolerance ? low[b] : high[b]);
        off.emplace_back(text);
    }
    return off;
}

std::string project::cross_sections_in_degrees() const
{
    const auto srs = spatial_reference(xs_crs);
    if (!srs || !srs->IsGeographic())
        return {};
    // GeoJSON without a "crs" member reads as WGS 84 whatever its numbers are: coordinates
    // no longitude and latitude can have are taken as the plain numbers they are.
    if (xs_points.n_cols < 2 || xs_points.n_rows == 0 || arma::abs(xs_points.col(0)).max() > 180 ||
        arma::abs(xs_points.col(1)).max() > 90)
        return {};
    const char* name = srs->GetName();
    return name && *name ? name : "a geographic coordinate system";
}

void project::bank_elevations_from_terrain(double radius, bool all)
{
    banks_from_terrain(xs_points, radius, all);
}

void project::set_cross_sections(arma::mat points, arma::vec marks)
{
    xs_deep_marks = marks.n_elem == points.n_rows ? std::move(marks) : arma::vec();
    xs_points = std::move(points);
    xs_fields.clear();
    xs_field_values.clear();
    xs_lines_path.clear();
    cross_sections_unsaved_ = true;
}

std::vector<std::string> project::deep_banks_from_thalweg(const std::string& path, bool reproject)
{
    if (xs_points.n_rows < 2)
        throw input_refused("There are no cross-sections for the thalweg to cross: define or load them first.");
    const arma::mat line = read_guide_line(path, dmt_crs.empty() ? settings_.terrain.crs : dmt_crs, reproject);
    const std::vector<int> banks = ::deep_banks_from_thalweg(line, xs_points);
    remember_for_undo("Load thalweg");
    std::size_t crossed = 0;
    for (arma::uword k = 0; k < banks.size(); ++k)
        if (banks[k] != 0) {
            xs_deep_marks = with_deep_bank(xs_deep_marks, xs_points.n_rows, k, banks[k], deep_source::thalweg);
            ++crossed;
        }
    cross_sections_unsaved_ = true;
    return {"The thalweg in \"" + path + "\" crosses " + std::to_string(crossed) + " of " +
            std::to_string(banks.size()) + " cross-sections: their deep banks are on its side" +
            (crossed < banks.size() ? "; the others keep theirs" : "")};
}

void project::set_deep_bank(arma::uword k, int bank)
{
    if (k >= xs_points.n_rows / 2)
        throw input_refused("There is no cross-section " + std::to_string(k + 1) + ".");
    remember_for_undo("deep bank of XS " + std::to_string(k + 1));
    xs_deep_marks = with_deep_bank(xs_deep_marks, xs_points.n_rows, k, bank, deep_source::edit);
    cross_sections_unsaved_ = true;
}

run_result project::run(double Q, double n, bool allow_implausible)
{
    run_result result = run_model(xs_points, Q, n, settings_.run, allow_implausible, xs_deep_marks);
    run_deep_banks = result.deep_banks;
    site_points = std::move(result.site_points);
    xs_table = std::move(result.xs_table);
    shape_terms = std::move(result.shape_terms);
    xs_profiles = std::move(result.xs_profiles);
    xs_resampled = std::move(result.xs_resampled);
    settings_.run.n_points_in_xs = result.n_points_in_xs;
    run_site_type = settings_.run.site_type;
    run_q = Q;
    run_n = n;
    run_points_between = settings_.run.n_points_between_xs;
    run_settings = settings_;
    run_crs = results_crs();
    run_xs_points = xs_points;
    run_terrain = terrain_identity();
    site_unsaved_ = true;
    return result;
}

std::string project::terrain_identity() const
{
    return dmt_points.is_empty() ? std::string() : dmt_path + "\n" + dmt_stamp;
}

bool project::site_from_current_inputs(double q, double n) const
{
    return run_settings && run_settings->run == settings_.run && q == run_q && n == run_n &&
           arma::approx_equal(run_xs_points, xs_points, "absdiff", 0);
}

void project::save_site(const std::string& path, site_format format)
{
    ::save_site(site_points, path, format);
    site_unsaved_ = false;
}

void project::save_cross_sections(const std::string& path)
{
    if (is_vector_file(path))
        save_vector_sections(xs_points, path, results_crs());
    else
        save_text_matrix(xs_points, path);
    cross_sections_unsaved_ = false;
}

std::vector<hydraulic_line> project::hydraulic_report() const
{
    if (!run_site_type)
        return {};
    std::vector<hydraulic_line> lines = ::hydraulic_report({xs_table, xs_profiles, site_points, *run_site_type,
                                                           run_points_between, settings_.run.n_points_in_xs, run_q, run_n,
                                                           settings_.run.formula});
    std::size_t k = 0;
    for (hydraulic_line& l : lines)
        if (l.cross_section && k < run_deep_banks.size()) {
            l.deep_bank = run_deep_banks[k].bank;
            l.deep_bank_from = deep_source_name(run_deep_banks[k].source);
            ++k;
        }
    return lines;
}

project_file project::as_project_file(const std::string& q, const std::string& n) const
{
    project_file f;
    f.terrain = dmt_path;
    f.more_terrain = dmt_more_paths;
    f.xs_points = xs_points.n_cols >= 3 ? arma::mat(xs_points.cols(0, 2)) : arma::mat(0, 3);
    f.q = q;
    f.n = n;
    f.settings = settings_;
    f.xs_deep_marks = xs_deep_marks.n_elem == xs_points.n_rows ? xs_deep_marks : arma::vec();
    return f;
}

std::vector<std::string> project::take_project_file(const project_file& f, const load_progress& progress)
{
    std::vector<std::string> notes = f.notes;
    *this = project(); // nothing of the session before: no site, no terrain, no history
    settings_ = f.settings;
    saved_settings_ = f.settings;
    xs_points = f.xs_points; // saved: they are in the project file
    xs_deep_marks = f.xs_deep_marks;
    if (!f.terrain.empty()) {
        try {
            std::vector<std::string> paths{f.terrain};
            paths.insert(paths.end(), f.more_terrain.begin(), f.more_terrain.end()); // as terrain_paths() gives them back
            load_terrain_files(paths, progress);
        } catch (const load_cancelled&) {
            throw;
        } catch (const QuendalError& e) {
            notes.push_back(std::string("The project's terrain was not loaded: ") + e.what());
        }
    }
    return notes;
}

edit_snapshot project::snapshot() const
{
    return {xs_points, settings_, xs_deep_marks};
}

void project::restore(edit_snapshot s)
{
    if (!arma::approx_equal(s.xs_points, xs_points, "absdiff", 0)) // false for other sizes too
        cross_sections_unsaved_ = true;
    xs_points = std::move(s.xs_points);
    settings_ = std::move(s.settings);
    if (s.xs_deep_marks.n_elem != xs_deep_marks.n_elem || arma::any(s.xs_deep_marks != xs_deep_marks))
        cross_sections_unsaved_ = true;
    xs_deep_marks = std::move(s.xs_deep_marks);
}

bool project::terrain_read_again_for(const project_settings& value) const
{
    if (dmt_path.empty())
        return false;
    const terrain_rereading again = terrain_rereading_for(settings_, value);
    const std::vector<std::string> paths = terrain_paths();
    const bool las = std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return is_las_file(p); });
    return (again.las_points && las) || (again.corridor && xs_points.n_rows >= 4);
}

bool project::change_settings(const project_settings& value, const load_progress& progress)
{
    if (value == settings_)
        return false;
    const bool read_again = terrain_read_again_for(value);
    edit_snapshot before = snapshot();
    if (read_again) {
        // Read with the new settings before anything changes: a refusal keeps the old ones.
        project_settings old = std::move(settings_);
        settings_ = value;
        try {
            take_terrain(read_terrain_of(terrain_paths(), progress));
        } catch (...) {
            settings_ = std::move(old);
            throw;
        }
        dmt_stamp = terrain_stamp();
    }
    settings_ = value;
    history_.remember(std::move(before), "settings");
    return read_again;
}

void project::remember_for_undo(std::string name)
{
    history_.remember(snapshot(), std::move(name));
}

void project::remember_for_undo(edit_snapshot before, std::string name)
{
    history_.remember(std::move(before), std::move(name));
}

bool project::undo()
{
    if (!history_.can_undo())
        return false;
    restore(history_.undo(snapshot()));
    return true;
}

bool project::redo()
{
    if (!history_.can_redo())
        return false;
    restore(history_.redo(snapshot()));
    return true;
}
