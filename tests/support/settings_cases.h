#pragma once
// One case for each field of the project's settings: a change of that field alone, away
// from its default. A field added to the settings without a case here is what the tests
// that walk these cases cannot see, so each field gets one.

#include <functional>
#include <string>
#include <vector>

#include "core/project/project_settings.h"

struct settings_case
{
    std::string field;
    std::function<void(project_settings&)> change;
};

inline std::vector<settings_case> settings_cases()
{
    return {
        {"run.params", [](project_settings& s) { s.run.params = arma::mat{{1.2, -0.07, 0.1 + 0.2, 1.6}}; }},
        {"run.site_type", [](project_settings& s) { s.run.site_type = site_kind::resampled_straight_fill; }},
        {"run.n_points_in_xs", [](project_settings& s) { s.run.n_points_in_xs = 30; }},
        {"run.n_points_between_xs", [](project_settings& s) { s.run.n_points_between_xs = 7; }},
        {"run.depth_step", [](project_settings& s) { s.run.depth_step = 0.02; }},
        {"run.formula", [](project_settings& s) { s.run.formula = discharge_formula::manning; }},
        {"run.bend", [](project_settings& s) { s.run.bend = bend_term::map; }},
        {"terrain.las_classes", [](project_settings& s) { s.terrain.las_classes = {2, 9, 11}; }},
        {"terrain.keep_flagged", [](project_settings& s) { s.terrain.keep_flagged = true; }},
        {"terrain.corridor", [](project_settings& s) { s.terrain.corridor = 12.5; }},
        {"terrain.crs", [](project_settings& s) { s.terrain.crs = "32633"; }},
        {"dem.cell", [](project_settings& s) { s.dem.cell = 0.5; }},
        {"dem.alignment", [](project_settings& s) { s.dem.alignment = cell_alignment::edge; }},
        {"dem.taper", [](project_settings& s) { s.dem.taper = 7.5; }},
        {"dem.fill", [](project_settings& s) { s.dem.fill = gap_filler::own; }},
        {"dem.between", [](project_settings& s) { s.dem.between = bed_between::sections; }},
        {"dem.water_tolerance", [](project_settings& s) { s.dem.water_tolerance = 0.2; }},
        {"comparison_params",
         [](project_settings& s) { s.comparison_params = arma::rowvec{1.296355, -0.08152, 0.11097, 1.380777}; }},
    };
}

// Every field changed at once.
inline project_settings every_setting_changed()
{
    project_settings value;
    for (const settings_case& c : settings_cases())
        c.change(value);
    return value;
}

// `value` with `change` made to it.
inline project_settings changed(project_settings value, const std::function<void(project_settings&)>& change)
{
    change(value);
    return value;
}
