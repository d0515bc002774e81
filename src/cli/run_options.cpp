#include "cli/run_options.h"

#include <algorithm>
#include <iostream>

#include "core/dem/dem_raster.h"
#include "core/io/las_reader.h"
#include "core/io/point_files.h"
#include "core/io/vector_output.h"
#include "core/model/hydraulics.h"
#include "core/project/results_gpkg.h"

void write_log(std::ostream& out, const std::string& log, const std::vector<std::string>& warnings)
{
    std::vector<bool> written(warnings.size(), false);
    std::size_t from = 0;
    while (from < log.size()) {
        const std::size_t end = std::min(log.find('\n', from), log.size());
        const std::string line = log.substr(from, end - from);
        from = end + 1;
        bool warning = line.find("Warning:") != std::string::npos;
        for (std::size_t k = 0; k < warnings.size(); ++k)
            if (warnings[k] == line) {
                warning = true;
                written[k] = true;
            }
        (warning ? std::cerr : out) << line << "\n";
    }
    for (std::size_t k = 0; k < warnings.size(); ++k)
        if (!written[k])
            std::cerr << warnings[k] << "\n";
}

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
    app->add_option("--centreline-layer", vector_.centreline_layer,
                    "The layer of --centreline that holds the centre line (when it has several, as a GeoPackage "
                    "holding the cross-sections too)");
    app->add_flag("--keep-bank-order", vector_.keep_bank_order,
                  "Keep each line's first vertex as bank 1 (default: bank 1 is the left bank looking downstream)");
    app->add_flag("--reproject", vector_.reproject, "Convert --xs from its coordinate system into the terrain's");
    app->add_option("--deep-bank-field", vector_.deep_bank_field,
                    "A field of --xs giving each cross-section's deep bank: 1 or 2 (the line's first or last vertex), "
                    "left or right (looking downstream); empty: the bank lengths decide");
    app->add_option("--thalweg", thalweg_file_,
                    "A GIS file with a line along the deepest part of the channel: each cross-section it crosses has "
                    "its deep bank on that side");
    app->add_flag("--banks-from-terrain", banks_from_terrain_,
                  "Every bank takes the lowest terrain point within --radius, even on lines with elevations");
    add_number(app, radius_, "Search radius for the banks' terrain elevations in metres (default 10)");
    add_number(app, q_, "Flow rate Q in m3/s");
    add_number(app, n_, "Manning's roughness coefficient n");
    settings_.add_run_options(app);
    app->add_flag("--allow-implausible", allow_implausible_,
                  "Build the site even where a cross-section's modelled depth exceeds its width or its shape is a "
                  "spike (more than half its area in a tenth of its width)");
    app->add_option("--report", report_file_, "Also write the hydraulic report (CSV) of every cross-section and fill line");
    app->add_option("--qgis-project", qgis_project_file_,
                    "Also write a QGIS project (.qgz) of the results: the DEM's hillshade and colours, the "
                    "GeoPackage's layers styled (needs --gpkg)");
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
    // The results are four layers, which only a GeoPackage holds in one file: any other name
    // is refused here, before the work, not by GDAL after it.
    if (!gpkg_file_.empty() && lower_extension(gpkg_file_) != "gpkg")
        throw input_refused("--gpkg: \"" + gpkg_file_ + "\" is not a GeoPackage; end its name in .gpkg.");
    require_output_file(qgis_project_file_, "--qgis-project");
    if (!qgis_project_file_.empty() && gpkg_file_.empty())
        throw input_refused("--qgis-project shows the results GeoPackage: give --gpkg FILE.gpkg too.");
    if (!qgis_project_file_.empty() && lower_extension(qgis_project_file_) != "qgz")
        throw input_refused("--qgis-project \"" + qgis_project_file_ + "\": a QGIS project is written as FILE.qgz.");
}

void run_options::write_results(const project& work, std::ostream& out, const std::vector<hydraulic_line>* report,
                                const std::string& dem, const channel_followed* channel) const
{
    if (gpkg_file_.empty())
        return;
    if (report)
        write_results_gpkg(work, gpkg_file_, *report, channel);
    else
        write_results_gpkg(work, gpkg_file_);
    out << "Results written to " << gpkg_file_ << "\n";
    if (!qgis_project_file_.empty()) {
        write_qgis_project(qgis_project_of(work, gpkg_file_, dem), qgis_project_file_);
        out << "QGIS project written to " << qgis_project_file_ << "\n";
    }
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
    if (!project_) {
        project_ = read_project_file(project_file_);
        // What the window shows on opening it (unknown keys, a later version) is said here too.
        for (const std::string& note : project_->notes)
            std::cerr << project_file_ << ": " << note << "\n";
    }
    return &*project_;
}

void run_options::apply_settings(project& work) const
{
    const project_file* p = project_read();
    work.change_settings(settings_.applied_to(p ? p->settings : project_settings{}));
    // Q and n are read here too, for their refusal to come before any file is read.
    static_cast<void>(q());
    static_cast<void>(n());
}

run_result run_options::run(project& work) const
{
    try {
        return work.run(q(), n(), allow_implausible_);
    } catch (const implausible_bed& e) {
        throw QuendalError(std::string(e.what()) +
                           " Check Q, n and the shaping parameters, or give --allow-implausible to build it all the same.");
    }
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
    if (!vector_.centreline_layer.empty() && vector_.centreline.empty())
        throw input_refused("--centreline-layer names a layer of --centreline: give --centreline too (it may be the "
                            "file of --xs).");
    if (!xs_file_.empty() && is_vector_file(xs_file_)) {
        for (const std::string& line : work.load_vector_cross_sections(xs_file_, vector_))
            out << line << "\n";
        if (!terrain_follows && (work.banks_without_elevation() || banks_from_terrain_))
            throw input_refused("--xs: the banks' elevations from a terrain need one: give --dmt to quendal-batch dem, "
                                "or draw the lines with elevations (z).");
    } else if (!xs_file_.empty()) {
        if (!vector_.layer.empty() || !vector_.order_field.empty() || !vector_.centreline.empty() ||
            !vector_.centreline_layer.empty() ||
            vector_.keep_bank_order || (vector_.reproject && thalweg_file_.empty()) || banks_from_terrain_)
            throw input_refused("--layer, --order-field, --centreline, --centreline-layer, --keep-bank-order, --reproject and "
                                "--banks-from-terrain apply to cross-sections drawn as lines in a GIS file; \"" +
                                xs_file_ + "\" holds points.");
        if (!vector_.deep_bank_field.empty())
            throw input_refused("--deep-bank-field names a field of cross-sections drawn as lines in a GIS file; \"" +
                                xs_file_ + "\" holds points (give --thalweg, or the deep banks in a project).");
        work.load_cross_sections(xs_file_);
    } else if (const project_file* p = project_read()) {
        work.set_cross_sections(p->xs_points, p->xs_deep_marks);
    }
    if (!thalweg_file_.empty())
        for (const std::string& line : work.deep_banks_from_thalweg(thalweg_file_, vector_.reproject))
            out << line << "\n";
}

void run_options::banks_from_terrain(project& work, std::ostream& out) const
{
    if (xs_file_.empty() || !is_vector_file(xs_file_))
        return;
    const arma::uword given = banks_from_terrain_ ? work.xs_points.n_rows
                                                  : arma::uword(arma::find_nonfinite(work.xs_points.col(2)).eval().n_elem);
    work.bank_elevations_from_terrain(radius_.value(), banks_from_terrain_);
    if (given > 0)
        out << "Cross-sections: " << given << " of " << work.xs_points.n_rows
            << " bank points take the terrain's elevation (the lowest point within " << radius_.value() << " m)\n";
}

void run_options::require_banks_on_terrain(const project& work) const
{
    // Lines from a GIS file: a vertex drawn into a 3D layer gets z = 0 unasked. Points carry
    // elevations someone measured or took from the terrain, and every bank that
    // --banks-from-terrain gives takes the terrain's.
    const bool lines = !xs_file_.empty() && is_vector_file(xs_file_);
    if (!lines || banks_from_terrain_)
        return;
    const std::vector<std::string> off = work.banks_off_terrain(radius_.value());
    if (off.empty())
        return;
    std::string named = off.front();
    for (std::size_t k = 1; k < off.size() && k < 3; ++k)
        named += "; " + off[k];
    if (off.size() > 3)
        named += "; and " + std::to_string(off.size() - 3) + " more";
    throw input_refused("The banks' elevations do not match the terrain (more than 2 m off): " + named +
                        ". Give --banks-from-terrain to take every bank's elevation from the terrain, or correct "
                        "the lines' z.");
}

void run_options::require_coordinates_in_metres(const project& work, bool terrain) const
{
    const bool lines = !xs_file_.empty() && is_vector_file(xs_file_);
    if (vector_.reproject && (lines || !thalweg_file_.empty()) && work.dmt_crs.empty() &&
        work.settings().terrain.crs.empty())
        throw input_refused(terrain ? "--reproject: the terrain has no coordinate system, so there is none to convert "
                                      "the lines into. Give the terrain's with --crs, or leave out --reproject."
                                    : "--reproject: run reads no terrain, so there is no coordinate system to convert "
                                      "the lines into. Give them to dem with a terrain, or convert them in a GIS and "
                                      "leave out --reproject.");
    if (!lines)
        return;
    if (const std::string degrees = work.cross_sections_in_degrees(); !degrees.empty())
        throw input_refused("--xs: the cross-sections are in " + degrees +
                            ", a geographic coordinate system in degrees; the model measures in metres. " +
                            (terrain && (!work.dmt_crs.empty() || !work.settings().terrain.crs.empty())
                                 ? "Give --reproject to convert them into the terrain's coordinate system"
                             : terrain ? "Give the terrain's coordinate system (--crs) and --reproject to convert them into it"
                                     : "Give them to dem with --reproject and a terrain in metres") +
                            ", or convert them in a GIS to a projected system.");
}

std::vector<std::string> run_options::project_terrain() const
{
    const project_file* p = project_read();
    if (!p || p->terrain.empty())
        return {};
    std::vector<std::string> paths{p->terrain};
    paths.insert(paths.end(), p->more_terrain.begin(), p->more_terrain.end());
    return paths;
}

std::vector<named_file> run_options::input_files() const
{
    return {{"--project", project_file_}, {"--xs", xs_file_}, {"--centreline", vector_.centreline}};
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

