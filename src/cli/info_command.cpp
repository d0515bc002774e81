// quendal-batch info: what a terrain file holds, as Load DMT reads it: its point count, its
// extent and its elevation range.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/batch_command.h"
#include "cli/run_options.h"
#include "core/io/las_reader.h"
#include "core/project/project.h"

namespace
{
class info_command : public batch_command
{
public:
    explicit info_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("info", "Load a terrain and say what it holds"))
    {
        app_->add_option("--dmt", dmt_files_, terrain_option_help)->required();
        app_->add_option("--xs", xs_file_, "Cross-sections (points, two rows each) whose --corridor is kept");
        terrain_.add_terrain_options(app_);
    }

    void execute(std::ostream& out) override
    {
        project work;
        work.change_settings(terrain_.applied_to({}));
        if (work.settings().terrain.corridor > 0 && xs_file_.empty())
            throw input_refused("--corridor needs cross-sections: give --xs.");
        if (!xs_file_.empty() && is_vector_file(xs_file_))
            work.load_vector_cross_sections(xs_file_, {});
        else if (!xs_file_.empty())
            work.load_cross_sections(xs_file_);
        if (work.settings().terrain.corridor > 0 && work.xs_points.n_rows < 4)
            throw input_refused("--corridor needs two or more cross-sections (--xs).");
        step_progress steps = standard_error_steps();
        load_terrain_step(work, dmt_files_, steps);
        if (!work.dmt_note.empty())
            out << work.dmt_note << "\n";
        const arma::mat& t = work.dmt_points;
        const auto range = [&](arma::uword column, double& low, double& high) {
            low = arma::datum::inf;
            high = -arma::datum::inf;
            for (const double v : t.col(column))
                if (std::isfinite(v)) {
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
        };
        double x0, x1, y0, y1, z0, z1;
        range(0, x0, x1);
        range(1, y0, y1);
        range(2, z0, z1);
        // Each number on its own: a coordinate near 1e308 in %.2f is 300 digits long.
        const auto fixed = [](double v) {
            char text[400];
            std::snprintf(text, sizeof text, "%.2f", v);
            return std::string(text);
        };
        out << t.n_rows << " points\nx from " << fixed(x0) << " to " << fixed(x1) << "\ny from " << fixed(y0) << " to "
            << fixed(y1) << "\nelevation from " << fixed(z0) << " to " << fixed(z1) << "\n";
        if (const arma::uword unknown = work.terrain_points_without_elevation())
            out << unknown << " points have an elevation that is not a number\n";
        if (!work.dmt_crs.empty())
            out << "coordinate system: " << work.dmt_crs.substr(0, work.dmt_crs.find('\n')) << "\n";
    }

private:
    std::vector<std::string> dmt_files_;
    std::string xs_file_;
    settings_options terrain_;
};
} // namespace

std::unique_ptr<batch_command> make_info_command(CLI::App& parent)
{
    return std::make_unique<info_command>(parent);
}
