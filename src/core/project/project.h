#pragma once
// What the user works on between commands: the terrain, the cross-section points, the
// settings, and the site with the tables of the RUN that built it. Every front end changes
// it through these operations, which refuse with QuendalError and then leave it as it was.
// It knows whether the site and the cross-section points have changed since they were last
// saved or loaded, so that closing can ask before work is lost.
//
// The data members are open so that the main window can show them under the names users
// and the tests know; changing them through the operations keeps the saved-state right.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "core/dem/channel_coordinates.h"
#include "core/dem/dem_raster.h"
#include "core/dem/las_cells.h"
#include "core/io/point_files.h"
#include "core/reach/corridor.h"
#include "core/io/terrain_reader.h"
#include "core/io/vector_sections.h"
#include "core/io/whitespace_loader.h"
#include "core/model/hydraulics.h"
#include "core/model/run.h"
#include "core/model/settings.h"
#include "core/model/terrain_search.h"
#include "core/project/cross_section_edits.h"
#include "core/project/project_file.h"
#include "core/project/project_settings.h"

class project
{
public:
    // The terrain and the file it came from (with that file's stamp when it was read).
    arma::mat dmt_points;
    std::string dmt_path;
    std::vector<std::string> dmt_more_paths; // the other files of a terrain read from several
    std::string dmt_stamp;
    std::string dmt_crs;                     // the terrain file's coordinate system, if it has one
    // Whether the terrain file carries a coordinate system that can be read (a DEM uses it).
    bool terrain_crs_readable() const;
    std::optional<raster_geometry> dmt_grid; // a raster terrain's own cells
    std::string dmt_note;                    // what the load took from the file, for the log

    // Two rows per cross-section, bank point 1 then bank point 2; columns x, y, z.
    arma::mat xs_points;
    std::string xs_path;
    std::string xs_crs; // the coordinate system of cross-sections read from a GIS file, or empty
    std::string xs_lines_path; // the GIS file the cross-sections were read from as lines, until they change
    // The deep banks the user gave: one mark per cross-section point (see deep_bank.h); empty:
    // the bank lengths decide everywhere. Edits carry them with their points.
    arma::vec xs_deep_marks;
    // The fields of the GIS layer the cross-sections were read from, and each one's values;
    // results carry them on. Gone once the cross-sections are changed in any way.
    std::vector<std::pair<std::string, char>> xs_fields;
    std::vector<std::vector<std::string>> xs_field_values;
    // Marks the deep bank of every cross-section a thalweg line (in a GIS file) crosses, as one
    // step of the undo history; the log's lines say how many it crossed.
    std::vector<std::string> deep_banks_from_thalweg(const std::string& path, bool reproject);
    // Cross-section k's deep bank set to 1 or 2 by an edit (0: the bank lengths decide).
    void set_deep_bank(arma::uword k, int bank);

    // Every setting the user chose, as one value.
    const project_settings& settings() const { return settings_; }
    // Takes new settings as one step of the undo history; a terrain already read is read
    // again when they change how (its LAS points, or its corridor while cross-sections are
    // there). True when it was read again. A terrain that cannot be read with them refuses
    // the change (QuendalError, or load_cancelled) and leaves the project as it was.
    bool change_settings(const project_settings& value, const load_progress& progress = {});
    // The DEM's cell size last used (0: a raster's own cells), kept as a choice made in
    // passing: no step of the undo history.
    void keep_dem_cell(double cell) { settings_.dem.cell = cell; }
    // The coordinate system given for a DEM of a terrain that carries none, kept as the
    // settings' "Coordinate system" (the terrain's from now on) in the same way.
    void keep_terrain_crs(const std::string& text) { settings_.terrain.crs = text; }
    // Whether the settings differ from those last saved in, or opened from, a project file.
    bool settings_unsaved() const { return settings_ != saved_settings_; }
    void settings_saved() { saved_settings_ = settings_; }

    // The site and the working tables of the last RUN that computed.
    arma::mat site_points;
    arma::mat xs_table;
    arma::mat shape_terms;
    arma::cube xs_profiles;
    arma::cube xs_resampled;
    std::optional<site_kind> run_site_type; // none until a RUN has computed
    double run_q = 0;                       // Q and n of that RUN
    double run_n = 0;
    int run_points_between = 0; // the fill points between cross-sections of that RUN
    std::vector<deep_bank_of_section> run_deep_banks; // each cross-section's deep half in that RUN
    // The settings that RUN used (its point count made even) and the coordinate system its
    // results had then, for Show used parameters: the settings may have changed since.
    std::optional<project_settings> run_settings;
    std::string run_crs;
    arma::mat run_xs_points;  // the cross-sections that RUN took
    std::string run_terrain;  // the terrain there was then (its file and stamp), "" for none
    // Whether a RUN now, of the project as it stands with `q` and `n`, would build the same
    // site: then the project keeps it, and only a site built otherwise is work of its own.
    bool site_from_current_inputs(double q, double n) const;
    // The terrain (file and stamp) as run_terrain names it.
    std::string terrain_identity() const;

    // What a DEM's bed between cross-sections follows when given (rows x, y): a centre line
    // drawn from upstream to downstream, and the channel's outline from bank lines. Empty:
    // the sections' middles and the water the terrain shows.
    arma::mat dem_centreline, dem_banks;

    // Reads a terrain (points or a raster). Throws load_cancelled when `progress` cancels.
    void load_terrain(const std::string& path, const load_progress& progress = {});
    // Reads several terrain files as one (tiles); the terrain's path is the first of them.
    void load_terrain_files(const std::vector<std::string>& paths, const load_progress& progress = {});
    // Reads a LAS or LAZ terrain (`paths` as load_terrain_files takes them: one file, folder
    // or list of files, or several files; their files as streams_into_cells takes them)
    // straight into a DEM's cells of `cell` metres, for a DEM that needs no point matrix (no
    // merged points, no bank elevations from the terrain): dmt_cells then holds the cells,
    // and dmt_points only the points within `keep` metres of the cross-sections' outline. A
    // file with an infinite coordinate or an elevation too large for a DEM is read into the
    // matrix as load_terrain_files reads it (and refused there).
    void load_terrain_into_cells(const std::vector<std::string>& paths, double cell, double keep,
                                 const load_progress& progress = {});
    // The cells of a terrain read by load_terrain_into_cells; none otherwise.
    std::optional<las_terrain_cells> dmt_cells;
    // The terrain's files: its path, then the others of a terrain of several.
    std::vector<std::string> terrain_paths() const;

    // Reads the terrain file again when it changed since it was read; true when it did. A
    // file that is no longer there leaves the terrain as it is.
    bool reload_terrain_if_changed(const load_progress& progress = {});

    // Terrain points whose elevation is not a number: the plot and the search leave them out.
    arma::uword terrain_points_without_elevation() const;

    // The lowest terrain elevation within `radius` of each point (columns x, y). The search
    // grid is built on the first call after a terrain is loaded and kept with that terrain.
    arma::mat lowest_terrain_points(const arma::mat& points, double radius);

    // Reads cross-section points; they count as saved (they are in that file).
    void load_cross_sections(const std::string& path);

    // Reads cross-sections from a GIS vector file (lines from bank to bank), compared with the
    // terrain's coordinate system (else the settings'); the project is not changed. Banks
    // whose line carries no elevation hold NaN. Refuses (input_refused) naming the file,
    // layer and feature.
    vector_sections read_cross_section_lines(const std::string& path, vector_section_options options) const;

    // Gives the banks in `points` (x, y, z) the lowest terrain elevation within `radius`, as
    // Define XS does: every bank when `all`, else those without an elevation. Refuses
    // without a terrain.
    void banks_from_terrain(arma::mat& points, double radius, bool all);

    // Lines read as the cross-sections: ordered, turned and maybe given elevations, they
    // are not the file's lines, so they count as unsaved (a project keeps them in its own
    // form).
    void take_cross_section_lines(vector_sections lines, std::string from_path = {});

    // Both: reads, takes, and returns the reading's lines for the log.
    std::vector<std::string> load_vector_cross_sections(const std::string& path, vector_section_options options);

    // The banks whose elevation lies more than `tolerance` metres below or above the terrain
    // under them (its points within a metre, else the nearest within `radius`), one line
    // each naming the cross-section, the bank and the amount; empty without a terrain.
    std::vector<std::string> banks_off_terrain(double radius, double tolerance = 2) const;

    // The name of the cross-sections' coordinate system when it is geographic and their
    // coordinates are degrees, else empty: a model in metres cannot use them as they are.
    std::string cross_sections_in_degrees() const;

    // banks_from_terrain on the cross-sections themselves.
    void bank_elevations_from_terrain(double radius, bool all);
    bool banks_without_elevation() const;

    // The coordinate system results are written in: the terrain's, else the settings', else
    // that of the cross-sections' GIS file; empty when none is known or readable.
    std::string results_crs() const;

    // Cross-sections clicked or edited: unsaved until saved. `marks` are their deep banks
    // (none: the bank lengths decide).
    void set_cross_sections(arma::mat points, arma::vec marks = {});

    // Builds the site from the cross-section points, Q, n and the settings. Throws
    // run_refused for unusable inputs, QuendalError when the computation fails; only a RUN
    // that computed replaces the site. The settings' point count is made even, as the run
    // uses it.
    run_result run(double Q, double n, bool allow_implausible = false);

    void save_site(const std::string& path, site_format format);

    // The finished cross-sections of the last RUN (one slice each, columns x, y, z or depth,
    // station): site type 1 keeps them in the modelled profiles, types 2 and 3 resampled.
    const arma::cube& finished_sections() const
    {
        return run_site_type == site_kind::profiles_straight_fill ? xs_profiles : xs_resampled;
    }

    // Refuses, with input_refused, to make `what` ("a DEM", "merged points") without a
    // terrain or without a site.
    void require_terrain_and_site(const char* what) const;

    // The terrain as a DEM with the site's bed burned in. `cell` in metres; 0 keeps a raster
    // terrain's own cells (and is refused for points). The coordinate system is the
    // terrain's own, else `crs_text` (EPSG code or WKT), else the settings', else (when
    // `sections_crs_too`) that of cross-sections read from a GIS file. Refuses without a
    // terrain or a site, with input_refused.
    struct dem_made
    {
        dem_raster dem;
        std::string log; // lines for the log: the grid, the channel, the coordinate system
        std::vector<hydraulic_line> report; // the RUN's report with what the DEM carries per line
        std::vector<std::string> warnings;  // lines where the DEM does not carry Q, one each
        // With the bed between sections along the channel: its outline's cells and centre line.
        cell_mask channel_cells;
        arma::mat centreline;
    };
    dem_made make_dem(double cell, const std::string& crs_text = {}, step_progress steps = {},
                      bool sections_crs_too = true) const;

    // Undo and redo of the changes to the cross-sections and the settings: call
    // remember_for_undo(name) before such a change, naming it as the log will ("Load XSs",
    // "move bank 2 of XS 4"); undo() and redo() say whether they did one.
    void remember_for_undo(std::string name);
    // With a state taken before a change that may fail.
    void remember_for_undo(edit_snapshot before, std::string name);
    edit_snapshot snapshot() const;
    bool undo();
    bool redo();
    bool can_undo() const { return history_.can_undo(); }
    bool can_redo() const { return history_.can_redo(); }
    std::string undo_name() const { return history_.undo_name(); }
    std::string redo_name() const { return history_.redo_name(); }

    // What a project file keeps of this project, with Q and n as typed.
    project_file as_project_file(const std::string& q, const std::string& n) const;

    // Takes a project file's content: the settings, the cross-section points (saved, as in
    // their file) and the terrain, read again. A terrain file that cannot be read leaves the
    // terrain empty and is reported among the returned notes, with the file's own notes.
    std::vector<std::string> take_project_file(const project_file& f, const load_progress& progress = {});

    // The hydraulic report of the last RUN: each cross-section and fill line.
    std::vector<hydraulic_line> hydraulic_report() const;

    // The terrain points outside the channel and the site's points, rows x, y, z.
    arma::mat merged_points() const;
    void save_cross_sections(const std::string& path);

    bool site_unsaved() const { return site_unsaved_; }
    bool cross_sections_unsaved() const { return cross_sections_unsaved_; }

private:
    void take_terrain(terrain_file terrain);
    // The terrain read from `paths`, which it is then known by.
    void take_terrain_of(const std::vector<std::string>& paths, terrain_file terrain);
    std::optional<corridor> terrain_corridor() const;
    std::string terrain_stamp() const;
    terrain_file read_terrain_of(const std::vector<std::string>& paths, const load_progress& progress) const;

    void restore(edit_snapshot s);
    bool terrain_read_again_for(const project_settings& value) const;

    project_settings settings_;
    project_settings saved_settings_;

    edit_history history_;
    std::shared_ptr<const terrain_index> terrain_index_; // over dmt_points, once built
    bool site_unsaved_ = false;
    bool cross_sections_unsaved_ = false;
};
