// quendal-batch run: the site from a cross-section file, Q, n and the settings.

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/run_options.h"
#include "core/io/point_files.h"
#include "core/project/project.h"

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

class run_command : public batch_command
{
public:
    explicit run_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("run", "Build the site from a cross-section file"))
    {
        options_.add_to(app_);
        app_->add_option("--out", out_file_, "Where to write the site")->required();
        app_->add_option("--format", format_, "Site file format: arma, xyz or csv (default arma)")
            ->check(CLI::IsMember({"arma", "xyz", "csv"}));
        app_->add_option("--table-out", table_out_file_,
                         "Also write the cross-section table (10 columns) here");
    }

    void check_usage() const override { options_.check_usage(); }

    void execute(std::ostream& out) override
    {
        // Every number is checked before any file is read.
        project work;
        options_.apply_settings(work);
        require_output_file(out_file_, "--out");
        require_output_file(table_out_file_, "--table-out");
        options_.require_output_files();
        const char* clash = "--out, --table-out, --report and --gpkg must name files other than --xs and each other.";
        require_separate_files({{"--out", out_file_},
                                {"--table-out", table_out_file_},
                                {"--report", options_.report_file()},
                                {"--gpkg", options_.gpkg_file()},
                                {"--qgis-project", options_.qgis_project_file()}},
                               options_.input_files(), clash, clash);
        options_.load_cross_sections(work, out);
        options_.require_coordinates_in_metres(work, false);

        const run_result result = options_.run(work);
        write_log(out, result.log, result.warnings);
        // The table first: when it cannot be written, the site file is not replaced either.
        if (!table_out_file_.empty())
            save_text_matrix(work.xs_table, table_out_file_);
        work.save_site(out_file_, format_named(format_));
        out << "Site written to " << out_file_ << " (" << work.site_points.n_rows << " points)\n";
        if (!table_out_file_.empty())
            out << "Cross-section table written to " << table_out_file_ << "\n";
        options_.write_report(work, out);
        options_.write_results(work, out);
    }

private:
    run_options options_;
    std::string out_file_;
    std::string format_ = "arma";
    std::string table_out_file_;
};
} // namespace

std::unique_ptr<batch_command> make_run_command(CLI::App& parent)
{
    return std::make_unique<run_command>(parent);
}
