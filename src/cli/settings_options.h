#pragma once
// The options that set a project's settings. Each one the user typed puts its value over
// the project's (or over the defaults, without a project); one not typed never does. A new
// setting gets its option here, in the group of its part of the settings, and nothing else.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "core/project/project_settings.h"

class settings_options
{
public:
    // How the site is built: --site-type, --points-in-xs, --points-between-xs,
    // --depth-step, --params, --formula.
    void add_run_options(CLI::App* app);
    // How the terrain is read: --classes, --keep-flagged and, with `corridor`, --corridor.
    void add_terrain_options(CLI::App* app, bool corridor = true);
    // How a DEM is made: --crs, --align, --taper and, with `cell`, --cell.
    void add_dem_options(CLI::App* app, bool cell = true);

    // `value` with every typed option put over it; a number out of range is refused
    // (number_out_of_range) before any file is read.
    project_settings applied_to(project_settings value) const;

    // --crs as typed (empty when not given); refused when only blanks were typed.
    std::string crs() const;

private:
    // Where an option's text is kept: stable, since CLI11 writes through the address.
    std::string& text();
    number_option& number(const std::string& name, const number_rule& rule);
    void when_typed(CLI::Option* option, std::function<void(project_settings&)> put);

    std::deque<std::string> texts_;
    std::deque<number_option> numbers_;
    std::deque<std::vector<std::string>> lists_;
    std::deque<bool> flags_;
    struct typed_setting
    {
        CLI::Option* option;
        std::function<void(project_settings&)> put;
    };
    std::vector<typed_setting> settings_;
    const std::string* crs_ = nullptr;
};
