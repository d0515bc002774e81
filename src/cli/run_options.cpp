#include "cli/run_options.h"

#include "core/dem/dem_raster.h"
#include "core/io/las_reader.h"
#include "core/io/point_files.h"
#include "core/io/vector_output.h"
#include "core/model/hydraulics.h"
#include "core/project/results_gpkg.h"

void run_options::add_to(CLI::App* app)
{
    app->add_option("--project", project_file_,
                    "A .quendal project: its cross-sections, Q, n and settings, unless given here");
    app->add_option("--xs", xs_file_,
                    "Cross-sections: points x y z, two lines per cross-section, or lines from bank to bank in a "
                    "GIS vector file (.gpkg, .shp, .geojson, .fgb, .dxf, .kml)");
    app->add_option("--layer", vector_.layer, "The layer of lines in --xs (when it has several)");
    app->add_option("--order-field", vector_.order_field, "A numeric field of --xs that orders the cross-sections");
    app->add_option("--centreline", vector_.centreline,
                    "A vector file with one line drawn from upstream to downstream: the cross-sections in the order "
                    "they cross it");
    app->add_flag("--keep-bank-order", vector_.keep_bank_order,
                  "Keep each line's first vertex as bank 1 (default: bank 1 is the left bank looking downstream)");
    app->add_flag("--reproject", vector_.reproject, "Convert --xs from its coordinate system into the terrain's");
    app->add_flag("--banks-from-terrain", banks_from_terrain_,
                  "Every bank takes the lowest terrain point within --radius, even on lines with elevations");
    add_number(app, radius_, "Search radius for the banks' terrain elevations in metres (default 10)");
    add_number(app, q_, "Flow rate Q in m3/s");
    add_number(app, n_, "Manning's roughness coefficient n");
    site_type_option_ =
        app->add_option("--site-type", site_type_, "Site type 1, 2 or 3 (default 3)")->check(CLI::IsMember({1, 2, 3}));
    add_number(app, points_in_xs_, "Points in a cross-section (default 20)");
    add_number(app, points_between_xs_, "Points between cross-sections (default 20)");
    add_number(app, depth_step_, "Depth iteration step (default 0.01)");
    add_params(app, params_);
    formula_option_ = app->add_option("--formula", formula_,
                    "Discharge: root, A (R S)^(1/2) / n (default), or manning, A R^(2/3) S^(1/2) / n")
        ->check(CLI::IsMember({"root", "manning"}));
    app->add_option("--report", report_file_, "Also write the hydraulic report (CSV) of every cross-section and fill line");
    app->add_option("--gpkg", gpkg_file_,
                    "Also write the results as a GeoPackage: cross-sections, channel, site with depths, thalweg");
}

void run_options::write_report(const project& work, std::ostream& out) const
{
    if (report_file_.empty())
        return;
    write_text_file(hydraulic_report_csv(work.hydraulic_report()), report_file_);
    out << "Hydraulic report written to " << report_file_ << "\n";
}

void run_options::require_output_files() const
{
    require_output_file(report_file_, "--report");
    require_output_file(gpkg_file_, "--gpkg");
    if (!gpkg_file_.empty())
        vector_driver_for(gpkg_file_, "--gpkg");
}

void run_options::write_results(const project& work, std::ostream& out) const
{
    if (gpkg_file_.empty())
        return;
    write_results_gpkg(work, gpkg_file_);
    out << "Results written to " << gpkg_file_ << "\n";
}

void run_options::check_usage() const
{
    // Without a project, the cross-sections, Q and n must be given here.
    if (project_file_.empty())
        for (const auto& [given, name] : {std::pair{!xs_file_.empty(), "--xs"}, std::pair{!q_.text.empty(), "--q"},
                                          std::pair{!n_.text.empty(), "--n"}})
            if (!given)
                throw CLI::RequiredError(std::string(name) + " (or --project)");
}

const project_file* run_options::project_read() const
{
    if (project_file_.empty())
        return nullptr;
    if (!project_)
        project_ = read_project_file(project_file_);
    return &*project_;
}

void run_options::apply_settings(project& work) const
{
    // The project's values, then what the command line gives over them.
    if (const project_file* p = project_read()) {
        work.settings = p->settings;
        work.las_classes = p->las_classes;
        work.crs = p->crs;
        work.dem_alignment = p->alignment;
        work.dem_taper = p->taper;
    }
    if (!params_.empty() || !project_read())
        work.settings.params = params_row(params_);
    if (site_type_option_->count() || !project_read())
        work.settings.site_type = *site_kind_numbered(site_type_); // checked by the option
    if (!points_in_xs_.text.empty() || !project_read())
        work.settings.n_points_in_xs = points_in_xs_.count();
    if (!points_between_xs_.text.empty() || !project_read())
        work.settings.n_points_between_xs = points_between_xs_.count();
    if (!depth_step_.text.empty() || !project_read())
        work.settings.depth_step = depth_step_.value();
    if (formula_option_->count() || !project_read())
        work.settings.formula = formula_ == "manning" ? discharge_formula::manning : discharge_formula::root_radius;
    // Q and n are read here too, for their refusal to come before any file is read.
    static_cast<void>(q());
    static_cast<void>(n());
}

double run_options::q() const
{
    const project_file* p = project_read();
    if (q_.text.empty() && p)
        return read_number("the project's q", p->q, rules::flow_input);
    return q_.value();
}

double run_options::n() const
{
    const project_file* p = project_read();
    if (n_.text.empty() && p)
        return read_number("the project's n", p->n, rules::flow_input);
    return n_.value();
}

void run_options::load_cross_sections(project& work, std::ostream& out, bool terrain_follows) const
{
    if (!xs_file_.empty() && is_vector_file(xs_file_)) {
        for (const std::string& line : work.load_vector_cross_sections(xs_file_, vector_))
            out << line << "\n";
        if (!terrain_follows && (work.banks_without_elevation() || banks_from_terrain_))
            throw input_refused("--xs: the banks' elevations from a terrain need one: give --dmt to quendal-batch dem, "
                                "or draw the lines with elevations (z).");
    } else if (!xs_file_.empty()) {
        if (!vector_.layer.empty() || !vector_.order_field.empty() || !vector_.centreline.empty() ||
            vector_.keep_bank_order || vector_.reproject || banks_from_terrain_)
            throw input_refused("--layer, --order-field, --centreline, --keep-bank-order, --reproject and "
                                "--banks-from-terrain apply to cross-sections drawn as lines in a GIS file; \"" +
                                xs_file_ + "\" holds points.");
        work.load_cross_sections(xs_file_);
    } else if (const project_file* p = project_read()) {
        work.set_cross_sections(p->xs_points);
    }
}

void run_options::banks_from_terrain(project& work) const
{
    if (xs_file_.empty() || !is_vector_file(xs_file_))
        return;
    work.bank_elevations_from_terrain(radius_.value(), banks_from_terrain_);
}

std::string run_options::project_terrain() const
{
    const project_file* p = project_read();
    return p ? p->terrain : std::string();
}

std::string run_options::q_text() const
{
    const project_file* p = project_read();
    return !q_.text.empty() || !p ? q_.text : p->q;
}

std::string run_options::n_text() const
{
    const project_file* p = project_read();
    return !n_.text.empty() || !p ? n_.text : p->n;
}

void dem_options::add_to(CLI::App* app)
{
    app->add_option("--crs", crs_, "Coordinate system when the terrain has none: EPSG code or WKT");
    align_option_ = app->add_option("--align", align_, "centre (default: cells centred on a lattice terrain's points) or edge")
                        ->check(CLI::IsMember({"centre", "edge"}));
    add_number(app, taper_, "Transition beyond each end in metres (default: the end's width; 0: none)");
}

const std::string& dem_options::crs() const
{
    if (!crs_.empty() && crs_wkt_of(crs_, "--crs").empty())
        throw input_refused("--crs: \"" + crs_ + "\" is blank; give an EPSG code such as 5514 or EPSG:32633, or WKT.");
    return crs_;
}

void dem_options::apply(project& work) const
{
    if (align_option_->count())
        work.dem_alignment = align_ == "edge" ? cell_alignment::edge : cell_alignment::centre;
    if (!taper_.text.empty())
        work.dem_taper = taper_.value();
}

CLI::Option* add_keep_flagged(CLI::App* app, bool& keep)
{
    return app->add_flag("--keep-flagged", keep,
                         "Also take a LAS or LAZ terrain's points flagged withheld or overlap (left out by default)");
}

CLI::Option* add_classes(CLI::App* app, std::string& text)
{
    return app->add_option("--classes", text,
                           "LAS classes of the terrain, such as 2,9 (default: ground 2 and water 9, or every "
                           "point when the file has neither)");
}
