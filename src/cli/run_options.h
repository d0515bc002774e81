#pragma once
// The options of a RUN, shared by the commands that build a site (run, dem): the
// cross-section file, Q, n and the settings, applied to a project.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "cli/settings_options.h"
#include "core/project/project.h"
#include "core/project/results_gpkg.h"

// Writes a log to `out`, its warning lines (those in `warnings`, or holding "Warning:")
// to standard error instead, then the warnings the log does not hold, one line each:
// a script reads the log from stdout and the warnings from stderr.
void write_log(std::ostream& out, const std::string& log, const std::vector<std::string>& warnings = {});

class run_options
{
public:
    // --project, the cross-sections, Q, n, the outputs and the RUN's settings; the commands
    // that read a terrain or make a DEM add those groups of settings through settings().
    void add_to(CLI::App* app);
    settings_options& settings() { return settings_; }

    // A usage error (exit 2) when neither a project nor --xs, --q and --n are given.
    void check_usage() const;
    // Puts the settings into `work`: the project's whole, then the options typed here over
    // them (every number checked before any file is read).
    void apply_settings(project& work) const;
    // The RUN of `work` with Q and n as given; beds no river has are refused unless
    // --allow-implausible was given.
    run_result run(project& work) const;
    double q() const;
    double n() const;
    // The cross-sections: --xs (points, or lines in a GIS vector file), else the project's;
    // the reading's lines to `out`. Lines without elevations are refused unless a terrain
    // will give them (`terrain_follows`: then banks_from_terrain once it is loaded).
    void load_cross_sections(project& work, std::ostream& out, bool terrain_follows = false) const;
    void banks_from_terrain(project& work, std::ostream& out) const;
    // Refuses banks of GIS lines more than 2 m below or above the loaded terrain, naming
    // them, with the way out: their elevations from the terrain.
    void require_banks_on_terrain(const project& work) const;
    // Refuses, once the cross-sections are read (and the terrain, with `terrain`), a
    // --reproject with nothing to convert into and cross-sections in degrees.
    void require_coordinates_in_metres(const project& work, bool terrain) const;
    // The project's terrain files (one, or the tiles of a terrain of several), or none.
    std::vector<std::string> project_terrain() const;
    // Q and n as typed here, else as the project has them (empty when neither gives them).
    std::string q_text() const;
    std::string n_text() const;
    const std::string& xs_file() const { return xs_file_; }
    // How GIS lines are read: their layer, order, centre line and whether to reproject them.
    const vector_section_options& vector_options() const { return vector_; }
    // The files these options read: --project, --xs and --centreline (not the project's terrain).
    std::vector<named_file> input_files() const;
    // --report FILE.csv: the hydraulic report of the RUN, or empty.
    const std::string& report_file() const { return report_file_; }
    // Writes the report of `work`'s last RUN when one was asked for.
    void write_report(const project& work, std::ostream& out) const;

    // Refuses, before any work, a --report or --gpkg that cannot be written (and a --gpkg
    // that names no GIS file).
    void require_output_files() const;

    // --gpkg FILE.gpkg: the results as a GeoPackage for GIS, or empty.
    const std::string& gpkg_file() const { return gpkg_file_; }
    // --qgis-project FILE.qgz: a QGIS project of the results, or empty.
    const std::string& qgis_project_file() const { return qgis_project_file_; }
    // The GeoPackage (with `report`, the RUN's report with what a written DEM carries, when
    // given) and the QGIS project beside it (showing `dem` when one was written); `channel`:
    // the outline and centre line a DEM's bed between sections followed.
    void write_results(const project& work, std::ostream& out, const std::vector<hydraulic_line>* report = nullptr,
                       const std::string& dem = {}, const channel_followed* channel = nullptr) const;

private:
    const project_file* project_read() const;

    std::string project_file_;
    mutable std::optional<project_file> project_;
    std::string xs_file_;
    std::string gpkg_file_;
    std::string qgis_project_file_;
    vector_section_options vector_;
    bool banks_from_terrain_ = false;
    bool allow_implausible_ = false;
    std::string thalweg_file_;
    number_option radius_{"--radius", &rules::positive, 10, {}};
    number_option q_{"--q", &rules::flow_input, 0, {}};
    number_option n_{"--n", &rules::flow_input, 0, {}};
    settings_options settings_;
    std::string report_file_;
};

