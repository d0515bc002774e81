// quendal-batch dem: the terrain as a GeoTIFF with the modelled bed burned in, and the
// merged points for models that take points.

#include <cmath>
#include <iostream>
#include <sstream>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/run_options.h"
#include "core/dem/dem_raster.h"
#include "core/dem/wetted_outline.h"
#include "core/io/bank_lines.h"
#include "core/io/las_reader.h"
#include "core/io/las_stream.h"
#include "core/io/vector_sections.h"
#include "core/io/point_files.h"
#include "core/io/terrain_sources.h"
#include "core/project/project.h"
#include "core/project/project_channel.h"

namespace
{
// The terrain's points kept beside a DEM read straight into cells: those within this many
// metres of the cross-sections' outline (the default search radius of the banks).
constexpr double channel_margin = 10;

class dem_command : public batch_command
{
public:
    explicit dem_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("dem", "Build the site and burn it into the terrain as a GeoTIFF DEM"))
    {
        app_->add_option("--dmt", dmt_files_, std::string(terrain_option_help) + " (default: the project's)");
        options_.add_to(app_);
        options_.settings().add_terrain_options(app_);
        options_.settings().add_dem_options(app_);
        app_->add_option("--out", out_file_, "Where to write the DEM (GeoTIFF)")->required();
        app_->add_option("--format", format_, "GTiff (tiled, compressed; default) or COG (Cloud Optimized)")
            ->check(CLI::IsMember({"GTiff", "COG"}));
        app_->add_option("--points-out", points_out_, "Also write the merged points x y z here");
        app_->add_option("--banks", banks_file_,
                         "The channel's banks as two lines or one polygon in a GIS file, instead of the water the "
                         "terrain shows (the bed along the channel, not --bed-between sections)");
    }

    void check_usage() const override
    {
        options_.check_usage();
        if (dmt_files_.empty() && options_.project_terrain().empty())
            throw CLI::RequiredError("--dmt (or a --project with a terrain)");
    }

    void execute(std::ostream& out) override
    {
        // Everything typed is checked before any file is read.
        project work;
        options_.apply_settings(work);
        if (dmt_files_.empty()) {
            dmt_files_ = options_.project_terrain();
            dmt_option_ = "--project";
        }
        const double cell = work.settings().dem.cell;
        const double corridor = work.settings().terrain.corridor;
        const std::string& xs_file = options_.xs_file();
        require_output_file(out_file_, "--out");
        require_output_file(points_out_, "--points-out");
        options_.require_output_files();
        std::vector<named_file> inputs = terrain_inputs(dmt_option_, dmt_files_);
        for (const named_file& read : options_.input_files())
            inputs.push_back(read);
        if (!banks_file_.empty()) {
            if (work.settings().dem.between != bed_between::channel)
                throw input_refused("--banks gives the outline the bed between sections follows along the channel: "
                                    "give --bed-between channel too.");
            inputs.push_back({"--banks", banks_file_});
        }
        require_separate_files({{"--out", out_file_},
                                {"--points-out", points_out_},
                                {"--report", options_.report_file()},
                                {"--gpkg", options_.gpkg_file()},
                                {"--qgis-project", options_.qgis_project_file()}},
                               inputs,
                               "--out, --points-out, --report and --gpkg must name files other than --xs and --dmt.",
                               "--out, --points-out, --report and --gpkg must name different files.");
        const std::string crs = options_.settings().crs();

        // Where the terrain's header gives its extent, the grid is checked before the points
        // are read: a tiny file must not make a long load before its refusal.
        if (const auto extent = las_header_extent(dmt_files_.front()); extent && cell > 0 && dmt_files_.size() == 1)
            grid_for_extent((*extent)[0], (*extent)[1], (*extent)[2], (*extent)[3], cell, "--cell");
        // Points are read before the terrain, to be refused before a long load; lines after
        // it, whose coordinate system is compared with the terrain's and whose banks may take
        // its elevations.
        const bool lines = is_vector_file(xs_file);
        std::ostringstream first_read; // lines read for the corridor alone are read again
        if (!lines || corridor > 0)
            options_.load_cross_sections(work, lines ? first_read : out, lines);
        if (corridor > 0 && work.xs_points.n_rows < 4)
            throw input_refused("--corridor needs two or more cross-sections (--xs, or the project's).");
        step_progress steps = standard_error_steps();
        // Without merged points and bank elevations from the terrain, the DEM needs only its
        // cells: a LAS terrain, one file or tiles (LAZ ones where that pays), goes straight
        // into them, its points never held as a matrix. A bed along the channel takes the
        // cells' marks of where points and water lie.
        if (points_out_.empty() && !lines && cell > 0 && corridor <= 0 &&
            streams_into_cells(terrain_files_of(dmt_files_))) {
            steps.begin("load");
            work.load_terrain_into_cells(dmt_files_, cell, channel_margin,
                                         [&steps](double fraction) { return steps.may_go_on(fraction); });
            steps.finish();
        } else {
            load_terrain_step(work, dmt_files_, steps);
        }
        if (lines)
            options_.load_cross_sections(work, out, true);
        options_.require_coordinates_in_metres(work, true);
        // The banks' own elevations are compared with the terrain before any is taken from it.
        options_.require_banks_on_terrain(work);
        if (lines)
            options_.banks_from_terrain(work, out);
        if (!work.dmt_note.empty())
            out << work.dmt_note << "\n";
        channel_guides(work);
        const run_result ran = options_.run(work);
        write_log(out, ran.log, ran.warnings);
        const project::dem_made made = work.make_dem(cell, crs, steps);
        write_log(out, made.log, made.warnings);
        write_dem(made.dem, out_file_, format_ == "COG" ? dem_format::cog : dem_format::gtiff, steps);
        out << "DEM written to " << out_file_ << "\n";
        const bool along_channel = made.channel_cells.count() > 0;
        if (!points_out_.empty()) {
            const arma::mat merged = along_channel ? channel_merged_points(work, made) : work.merged_points();
            save_site(merged, points_out_, site_format::xyz);
            out << "Merged points written to " << points_out_ << " (" << merged.n_rows << " points)\n";
        }
        // The report with what the written DEM carries along each line.
        if (!options_.report_file().empty()) {
            write_text_file(hydraulic_report_csv(made.report), options_.report_file());
            out << "Hydraulic report written to " << options_.report_file() << "\n";
        }
        if (along_channel) {
            const channel_followed channel{outline_ring(made.channel_cells), made.centreline};
            options_.write_results(work, out, &made.report, out_file_, &channel);
        } else
            options_.write_results(work, out, &made.report, out_file_);
    }

private:
    // The lines the bed between sections follows along the channel, when given.
    void channel_guides(project& work) const
    {
        if (work.settings().dem.between != bed_between::channel)
            return;
        const vector_section_options& lines = options_.vector_options();
        if (!lines.centreline.empty())
            work.dem_centreline = read_guide_line(lines.centreline, work.dmt_crs, lines.reproject, lines.centreline_layer);
        if (!banks_file_.empty())
            work.dem_banks = read_bank_outline(banks_file_, work.dmt_crs, lines.reproject);
    }

    std::vector<std::string> dmt_files_;
    std::string banks_file_;
    std::string dmt_option_ = "--dmt";
    run_options options_;
    std::string out_file_;
    std::string format_ = "GTiff";
    std::string points_out_;
};
} // namespace

std::unique_ptr<batch_command> make_dem_command(CLI::App& parent)
{
    return std::make_unique<dem_command>(parent);
}
