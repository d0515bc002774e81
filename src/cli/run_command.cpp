// quendal-batch run: the site from a cross-section file, Q, n and the settings.

#include <filesystem>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "core/io/project_files.h"
#include "core/project/project.h"

namespace
{
// Whether two paths name the same file (both existing), or are the same text.
bool same_file(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

site_format format_named(const std::string& name)
{
    if (name == "xyz")
        return site_format::xyz;
    if (name == "csv")
        return site_format::csv;
    return site_format::arma;
}

class run_command : public batch_command
{
public:
    explicit run_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("run", "Build the site from a cross-section file"))
    {
        app_->add_option("--xs", xs_file_, "Cross-section points: x y z, two lines per cross-section")
            ->required();
        add_number(app_, q_, "Flow rate Q in m3/s")->required();
        add_number(app_, n_, "Manning's roughness coefficient n")->required();
        app_->add_option("--out", out_file_, "Where to write the site")->required();
        app_->add_option("--site-type", site_type_, "Site type 1, 2 or 3 (default 3)")
            ->check(CLI::IsMember({1, 2, 3}));
        add_number(app_, points_in_xs_, "Points in a cross-section (default 20)");
        add_number(app_, points_between_xs_, "Points between cross-sections (default 20)");
        add_number(app_, depth_step_, "Depth iteration step (default 0.01)");
        add_params(app_, params_);
        app_->add_option("--format", format_, "Site file format: arma, xyz or csv (default arma)")
            ->check(CLI::IsMember({"arma", "xyz", "csv"}));
        app_->add_option("--table-out", table_out_file_,
                         "Also write the cross-section table (10 columns) here");
    }

    void execute(std::ostream& out) override
    {
        // Every number is checked before any file is read.
        project work;
        work.settings.params = params_row(params_);
        work.settings.site_type = *site_kind_numbered(site_type_); // checked by the option
        work.settings.n_points_in_xs = points_in_xs_.count();
        work.settings.n_points_between_xs = points_between_xs_.count();
        work.settings.depth_step = depth_step_.value();
        const double q = q_.value(), n = n_.value();
        if (same_file(out_file_, xs_file_) || same_file(table_out_file_, xs_file_) ||
            same_file(table_out_file_, out_file_))
            throw input_refused("--out and --table-out must name files other than --xs and each other.");
        work.load_cross_sections(xs_file_);

        const run_result result = work.run(q, n);
        out << result.log;
        // The table first: when it cannot be written, the site file is not replaced either.
        if (!table_out_file_.empty())
            save_text_matrix(work.xs_table, table_out_file_);
        work.save_site(out_file_, format_named(format_));
        out << "Site written to " << out_file_ << " (" << work.site_points.n_rows << " points)\n";
        if (!table_out_file_.empty())
            out << "Cross-section table written to " << table_out_file_ << "\n";
    }

private:
    std::string xs_file_;
    number_option q_{"--q", &rules::flow_input, 0, {}};
    number_option n_{"--n", &rules::flow_input, 0, {}};
    std::string out_file_;
    int site_type_ = site_type_number(defaults::site_type);
    number_option points_in_xs_{"--points-in-xs", &rules::points_in_xs, defaults::n_points_in_xs, {}};
    number_option points_between_xs_{"--points-between-xs", &rules::points_between_xs,
                                     defaults::n_points_between_xs, {}};
    number_option depth_step_{"--depth-step", &rules::depth_step, defaults::depth_step, {}};
    std::vector<std::string> params_;
    std::string format_ = "arma";
    std::string table_out_file_;
};
} // namespace

std::unique_ptr<batch_command> make_run_command(CLI::App& parent)
{
    return std::make_unique<run_command>(parent);
}
