// quendal-batch elevations: clicked points given the lowest terrain elevation near them.

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/settings_options.h"
#include "cli/run_options.h"
#include "core/io/las_reader.h"
#include "core/io/point_files.h"
#include "core/model/site_tarvel.h"
#include "core/project/project.h"

namespace
{
class elevations_command : public batch_command
{
public:
    explicit elevations_command(CLI::App& parent)
        : batch_command(parent.add_subcommand(
              "elevations", "Give clicked points the lowest terrain elevation within a radius"))
    {
        app_->add_option("--dmt", dmt_files_, terrain_option_help)->required();
        terrain_.add_terrain_options(app_, false);
        app_->add_option("--points", points_file_, "Points x y, in pairs")->required();
        add_number(app_, radius_, "Search radius in metres")->required();
        app_->add_option("--out", out_file_, "Where to write x y z (usable as --xs)")->required();
    }

    void execute(std::ostream& out) override
    {
        const double radius = radius_.value();
        project work;
        work.change_settings(terrain_.applied_to({}));
        require_output_file(out_file_, "--out");
        std::vector<named_file> inputs = terrain_inputs("--dmt", dmt_files_);
        inputs.push_back({"--points", points_file_});
        require_separate_files({{"--out", out_file_}}, inputs, "--out must name a file other than --dmt and --points.",
                               "");
        step_progress steps = standard_error_steps();
        load_terrain_step(work, dmt_files_, steps);
        const arma::mat points = load_matrix(points_file_);
        if (points.n_cols < 2)
            throw QuendalError("The points in \"" + points_file_ + "\" have " +
                               std::to_string(points.n_cols) + " columns; x and y are needed.");
        if (points.n_rows % 2 != 0)
            throw QuendalError("\"" + points_file_ + "\" holds " + std::to_string(points.n_rows) +
                               " points; cross-sections need them in pairs (bank point 1, bank point 2).");

        steps.begin("search");
        work.set_cross_sections(site_tarvel().lowest_terrain_points(points.cols(0, 1), work.dmt_points, radius));
        steps.finish();
        work.save_cross_sections(out_file_);
        out << work.xs_points.n_rows << " cross-section points written to " << out_file_ << "\n";
    }

private:
    std::vector<std::string> dmt_files_;
    settings_options terrain_;
    std::string points_file_;
    number_option radius_{"--radius", &rules::positive, 0, {}};
    std::string out_file_;
};
} // namespace

std::unique_ptr<batch_command> make_elevations_command(CLI::App& parent)
{
    return std::make_unique<elevations_command>(parent);
}
