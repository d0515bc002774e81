// quendal-batch dem: the terrain as a GeoTIFF with the modelled bed burned in, and the
// merged points for models that take points.

#include <cmath>
#include <iostream>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/run_options.h"
#include "core/dem/dem_raster.h"
#include "core/io/las_reader.h"
#include "core/io/vector_sections.h"
#include "core/io/project_files.h"
#include "core/project/project.h"

namespace
{
class dem_command : public batch_command
{
public:
    explicit dem_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("dem", "Build the site and burn it into the terrain as a GeoTIFF DEM"))
    {
        app_->add_option("--dmt", dmt_file_, "Terrain: points x y z, a LAS file or a raster (default: the project's)");
        options_.add_to(app_);
        add_number(app_, cell_, "Cell size in metres (default: a raster terrain's own cells)");
        app_->add_option("--out", out_file_, "Where to write the DEM (GeoTIFF)")->required();
        app_->add_option("--format", format_, "GTiff (tiled, compressed; default) or COG (Cloud Optimized)")
            ->check(CLI::IsMember({"GTiff", "COG"}));
        app_->add_option("--points-out", points_out_, "Also write the merged points x y z here");
        add_classes(app_, classes_);
        dem_options_.add_to(app_);
    }

    void check_usage() const override
    {
        options_.check_usage();
        if (dmt_file_.empty() && options_.project_terrain().empty())
            throw CLI::RequiredError("--dmt (or a --project with a terrain)");
    }

    void execute(std::ostream& out) override
    {
        // Everything typed is checked before any file is read.
        project work;
        options_.apply_settings(work);
        if (dmt_file_.empty())
            dmt_file_ = options_.project_terrain();
        const double cell = cell_.value();
        if (!classes_.empty() || options_.project_terrain().empty())
            work.las_classes = read_las_classes(classes_, "--classes");
        const std::string& xs_file = options_.xs_file();
        require_output_file(out_file_, "--out");
        require_output_file(points_out_, "--points-out");
        options_.require_output_files();
        dem_options_.apply(work);
        require_separate_files({out_file_, points_out_, options_.report_file(), options_.gpkg_file()},
                               {xs_file, dmt_file_},
                               "--out, --points-out, --report and --gpkg must name files other than --xs and --dmt.",
                               "--out, --points-out, --report and --gpkg must name different files.");
        const std::string& crs = dem_options_.crs();
        if (work.crs.empty())
            work.crs = crs; // what lines in a GIS file are compared with when the terrain has no system

        // Where the terrain's header gives its extent, the grid is checked before the points
        // are read: a tiny file must not make a long load before its refusal.
        if (const auto extent = las_header_extent(dmt_file_); extent && cell > 0)
            grid_for_extent((*extent)[0], (*extent)[1], (*extent)[2], (*extent)[3], cell, "--cell");
        // Points are read before the terrain, to be refused before a long load; lines after
        // it, whose coordinate system is compared with the terrain's and whose banks may take
        // its elevations.
        const bool lines = is_vector_file(xs_file);
        if (!lines)
            options_.load_cross_sections(work, out);
        step_progress steps = standard_error_steps();
        load_terrain_step(work, dmt_file_, steps);
        if (lines) {
            options_.load_cross_sections(work, out, true);
            options_.banks_from_terrain(work);
        }
        if (!work.dmt_note.empty())
            out << work.dmt_note << "\n";
        const run_result ran = work.run(options_.q(), options_.n());
        out << ran.log;
        for (const std::string& warning : ran.warnings)
            std::cerr << warning << "\n";
        const project::dem_made made = work.make_dem(cell, crs, steps);
        out << made.log;
        write_dem(made.dem, out_file_, format_ == "COG" ? dem_format::cog : dem_format::gtiff, steps);
        out << "DEM written to " << out_file_ << "\n";
        if (!points_out_.empty()) {
            const arma::mat merged = work.merged_points();
            save_site(merged, points_out_, site_format::xyz);
            out << "Merged points written to " << points_out_ << " (" << merged.n_rows << " points)\n";
        }
        options_.write_report(work, out);
        options_.write_results(work, out);
    }

private:
    std::string dmt_file_;
    run_options options_;
    number_option cell_{"--cell", &rules::positive, 0, {}};
    std::string out_file_;
    std::string format_ = "GTiff";
    std::string points_out_;
    std::string classes_;
    dem_options dem_options_;
};
} // namespace

std::unique_ptr<batch_command> make_dem_command(CLI::App& parent)
{
    return std::make_unique<dem_command>(parent);
}
