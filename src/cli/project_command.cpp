// quendal-batch project: writes a .quendal project from options, for scripts that prepare
// many reaches (and, with --project, changes one).

#include <filesystem>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/run_options.h"
#include "core/io/las_reader.h"
#include "core/project/project_file.h"

namespace
{
class project_command : public batch_command
{
public:
    explicit project_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("project", "Write a .quendal project from these options"))
    {
        app_->add_option("--dmt", dmt_file_, "Terrain file (kept as its path)");
        options_.add_to(app_);
        options_.settings().add_terrain_options(app_);
        options_.settings().add_dem_options(app_);
        app_->add_option("--out", out_file_, "Where to write the project (.quendal)")->required();
    }

    void execute(std::ostream& out) override
    {
        require_output_file(out_file_, "--out");
        // The project given may be rewritten in place; the files it names may not.
        std::vector<named_file> inputs = terrain_inputs("--dmt", {dmt_file_});
        for (const named_file& read : terrain_inputs("--project", options_.project_terrain()))
            inputs.push_back(read);
        for (const named_file& read : options_.input_files())
            if (read.option != "--project")
                inputs.push_back(read);
        require_separate_files({{"--out", out_file_}}, inputs,
                               "--out must name a file other than the terrain, --xs and --centreline.", "");
        project work;
        options_.apply_settings(work);
        options_.load_cross_sections(work, out);
        project_file f = work.as_project_file(options_.q_text(), options_.n_text());
        // The terrain is kept as its paths, not read: a project names its terrain.
        if (dmt_file_.empty()) {
            const std::vector<std::string> paths = options_.project_terrain();
            f.terrain = paths.empty() ? std::string() : paths.front();
            f.more_terrain.assign(paths.empty() ? paths.end() : paths.begin() + 1, paths.end());
        } else {
            f.terrain = std::filesystem::absolute(dmt_file_).string();
        }
        save_project_file(f, out_file_);
        out << "Project written to " << out_file_ << " (" << f.xs_points.n_rows / 2 << " cross-sections)\n";
    }

private:
    std::string dmt_file_;
    run_options options_;
    std::string out_file_;
};
} // namespace

std::unique_ptr<batch_command> make_project_command(CLI::App& parent)
{
    return std::make_unique<project_command>(parent);
}
