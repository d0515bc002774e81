// quendal-batch project: writes a .quendal project from options, for scripts that prepare
// many reaches (and, with --project, changes one).

#include <filesystem>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "cli/run_options.h"
#include "core/dem/dem_raster.h"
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
        add_classes(app_, classes_);
        app_->add_option("--crs", crs_, "Coordinate system for a DEM when the terrain carries none");
        align_option_ = app_->add_option("--align", align_, "The DEM's cells: centre or edge")
                            ->check(CLI::IsMember({"centre", "edge"}));
        add_number(app_, taper_, "The DEM's transitions beyond the ends in metres");
        app_->add_option("--out", out_file_, "Where to write the project (.quendal)")->required();
    }

    void execute(std::ostream& out) override
    {
        require_output_file(out_file_, "--out");
        project work;
        options_.apply_settings(work);
        if (!classes_.empty())
            work.las_classes = read_las_classes(classes_, "--classes");
        if (!crs_.empty() && crs_wkt_of(crs_, "--crs").empty())
            throw input_refused("--crs: \"" + crs_ + "\" is blank; give an EPSG code such as 5514, or WKT.");
        if (!crs_.empty())
            work.crs = crs_;
        if (align_option_->count())
            work.dem_alignment = align_ == "edge" ? cell_alignment::edge : cell_alignment::centre;
        if (!taper_.text.empty())
            work.dem_taper = taper_.value();
        options_.load_cross_sections(work);
        project_file f = work.as_project_file(options_.q_text(), options_.n_text());
        // The terrain is kept as a path, not read: a project names its terrain.
        f.terrain = dmt_file_.empty() ? options_.project_terrain() : std::filesystem::absolute(dmt_file_).string();
        save_project_file(f, out_file_);
        out << "Project written to " << out_file_ << " (" << f.xs_points.n_rows / 2 << " cross-sections)\n";
    }

private:
    std::string dmt_file_;
    run_options options_;
    std::string classes_;
    std::string crs_;
    std::string align_ = "centre";
    CLI::Option* align_option_ = nullptr;
    number_option taper_{"--taper", &rules::non_negative, 0, {}};
    std::string out_file_;
};
} // namespace

std::unique_ptr<batch_command> make_project_command(CLI::App& parent)
{
    return std::make_unique<project_command>(parent);
}
