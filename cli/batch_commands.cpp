#include "batch_commands.h"

#include <cstdio>
#include <memory>

#include <unistd.h>

#include <armadillo>

#include "comparison.h"
#include "project_files.h"
#include "raster_terrain.h"
#include "run.h"
#include "site_tarvel.h"

namespace
{
site_format format_named(const std::string& name)
{
    if (name == "xyz")
        return site_format::xyz;
    if (name == "csv")
        return site_format::csv;
    return site_format::arma;
}

// Progress of a long load on standard error, when a person is there to see it.
load_progress terminal_progress(const std::string& what)
{
    if (!::isatty(STDERR_FILENO))
        return {};
    auto shown = std::make_shared<int>(-1);
    return [what, shown](double fraction) {
        const int percent = static_cast<int>(fraction * 100);
        if (percent != *shown) {
            *shown = percent;
            std::fprintf(stderr, "\r%s: %3d%%%s", what.c_str(), percent, percent >= 100 ? "\n" : "");
            std::fflush(stderr);
        }
        return true;
    };
}

arma::mat params_row(const std::vector<double>& values)
{
    arma::mat row(1, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        row(0, i) = values[i];
    return row;
}
} // namespace

void batch_run(const batch_run_options& o, std::ostream& out)
{
    const arma::mat xs_points = load_matrix(o.xs_file);
    run_settings settings;
    settings.params = params_row(o.params);
    settings.site_type = o.site_type - 1;
    settings.n_points_in_xs = o.points_in_xs;
    settings.n_points_between_xs = o.points_between_xs;
    settings.depth_step = o.depth_step;

    const run_result result = run_model(xs_points, o.q, o.n, settings);
    out << result.log;
    save_site(result.site_points, o.out_file, format_named(o.format));
    out << "Site written to " << o.out_file << " (" << result.site_points.n_rows << " points)\n";
    if (!o.table_out_file.empty()) {
        save_text_matrix(result.xs_table, o.table_out_file);
        out << "Cross-section table written to " << o.table_out_file << "\n";
    }
}

void batch_elevations(const batch_elevations_options& o, std::ostream& out)
{
    const arma::mat terrain = load_terrain_file(o.dmt_file, terminal_progress("Loading " + o.dmt_file));
    const arma::mat points = load_matrix(o.points_file);
    if (terrain.n_rows == 0 || terrain.n_cols < 3)
        throw QuendalError("The terrain in \"" + o.dmt_file + "\" has " +
                           std::to_string(terrain.n_rows) + " points of " +
                           std::to_string(terrain.n_cols) + " columns; x, y and z are needed.");
    if (points.n_cols < 2)
        throw QuendalError("The points in \"" + o.points_file + "\" have " +
                           std::to_string(points.n_cols) + " columns; x and y are needed.");
    if (points.n_rows % 2 != 0)
        throw QuendalError("\"" + o.points_file + "\" holds " + std::to_string(points.n_rows) +
                           " points; cross-sections need them in pairs (bank point 1, bank point 2).");

    const site_tarvel site;
    const arma::mat xs_points =
        site.lowest_terrain_points(points.cols(0, 1), terrain, o.radius);
    save_text_matrix(xs_points, o.out_file);
    out << xs_points.n_rows << " cross-section points written to " << o.out_file << "\n";
}

void batch_compare(const batch_compare_options& o, std::ostream& out)
{
    const arma::mat section = load_matrix(o.section_file);
    const comparison_result result = compare_section(section, params_row(o.params));
    char text[512];
    std::snprintf(text, sizeof text, "Error = %f\n", result.error);
    out << text;
}
