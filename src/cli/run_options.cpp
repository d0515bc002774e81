#include "cli/run_options.h"

#include "core/io/las_reader.h"
#include "core/io/project_files.h"
#include "core/model/hydraulics.h"

void run_options::add_to(CLI::App* app)
{
    app->add_option("--xs", xs_file_, "Cross-section points: x y z, two lines per cross-section")->required();
    add_number(app, q_, "Flow rate Q in m3/s")->required();
    add_number(app, n_, "Manning's roughness coefficient n")->required();
    app->add_option("--site-type", site_type_, "Site type 1, 2 or 3 (default 3)")->check(CLI::IsMember({1, 2, 3}));
    add_number(app, points_in_xs_, "Points in a cross-section (default 20)");
    add_number(app, points_between_xs_, "Points between cross-sections (default 20)");
    add_number(app, depth_step_, "Depth iteration step (default 0.01)");
    add_params(app, params_);
    app->add_option("--formula", formula_,
                    "Discharge: root, A (R S)^(1/2) / n (default), or manning, A R^(2/3) S^(1/2) / n")
        ->check(CLI::IsMember({"root", "manning"}));
    app->add_option("--report", report_file_, "Also write the hydraulic report (CSV) of every cross-section and fill line");
}

void run_options::write_report(const project& work, std::ostream& out) const
{
    if (report_file_.empty())
        return;
    write_text_file(hydraulic_report_csv(work.hydraulic_report()), report_file_);
    out << "Hydraulic report written to " << report_file_ << "\n";
}

void run_options::apply_settings(project& work) const
{
    work.settings.params = params_row(params_);
    work.settings.site_type = *site_kind_numbered(site_type_); // checked by the option
    work.settings.n_points_in_xs = points_in_xs_.count();
    work.settings.n_points_between_xs = points_between_xs_.count();
    work.settings.depth_step = depth_step_.value();
    work.settings.formula = formula_ == "manning" ? discharge_formula::manning : discharge_formula::root_radius;
    // Q and n are read here too, for their refusal to come before any file is read.
    static_cast<void>(q());
    static_cast<void>(n());
}

CLI::Option* add_classes(CLI::App* app, std::string& text)
{
    return app->add_option("--classes", text,
                           "LAS classes of the terrain, such as 2,9 (default: ground 2 and water 9, or every "
                           "point when the file has neither)");
}
