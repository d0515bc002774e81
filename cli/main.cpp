// quendal-batch: the channel bed reconstruction without the window, for scripts and for
// reproducible runs. Exit status 0 on success, 2 on a usage error, 1 on a refusal or failure.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "quendal_error.h"

namespace
{
// Numbers on the command line are read strictly: the whole text must be one number.
bool parse_number(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

const CLI::Validator number_check(
    [](std::string& text) {
        double value;
        return parse_number(text, value) ? std::string() : "\"" + text + "\" is not a number";
    },
    "NUMBER");

CLI::Option* add_number(CLI::App* app, const std::string& name, double& target,
                        const std::string& help)
{
    return app->add_option_function<std::string>(
                  name,
                  [&target](const std::string& text) { parse_number(text, target); }, help)
        ->check(number_check)
        ->type_name("NUMBER");
}

CLI::Option* add_params(CLI::App* app, std::vector<double>& target)
{
    return app
        ->add_option_function<std::vector<std::string>>(
            "--params",
            [&target](const std::vector<std::string>& texts) {
                target.clear();
                for (const auto& text : texts) {
                    double value = 0.0;
                    parse_number(text, value);
                    target.push_back(value);
                }
            },
            "Shaping parameters INTERCEPT,A,B,ST (default 1.0654,-0.08152,0.11097,1.47)")
        ->delimiter(',')
        ->expected(4)
        ->check(number_check)
        ->type_name("INTERCEPT,A,B,ST");
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Quendal batch command: rebuilds a river channel bed from cross-sections.",
                 "quendal-batch"};
    app.require_subcommand(1, 1);

    batch_run_options run;
    CLI::App* run_cmd = app.add_subcommand("run", "Build the site from a cross-section file");
    run_cmd->add_option("--xs", run.xs_file, "Cross-section points: x y z, two lines per cross-section")
        ->required();
    add_number(run_cmd, "--q", run.q, "Flow rate Q in m3/s")->required();
    add_number(run_cmd, "--n", run.n, "Manning's roughness coefficient n")->required();
    run_cmd->add_option("--out", run.out_file, "Where to write the site")->required();
    run_cmd->add_option("--site-type", run.site_type, "Site type 1, 2 or 3 (default 3)")
        ->check(CLI::IsMember({1, 2, 3}));
    run_cmd->add_option("--points-in-xs", run.points_in_xs, "Points in a cross-section (default 20)");
    run_cmd->add_option("--points-between-xs", run.points_between_xs,
                        "Points between cross-sections (default 20)");
    add_number(run_cmd, "--depth-step", run.depth_step, "Depth iteration step (default 0.01)");
    add_params(run_cmd, run.params);
    run_cmd->add_option("--format", run.format, "Site file format: arma, xyz or csv (default arma)")
        ->check(CLI::IsMember({"arma", "xyz", "csv"}));
    run_cmd->add_option("--table-out", run.table_out_file,
                        "Also write the cross-section table (10 columns) here");

    batch_elevations_options elevations;
    CLI::App* elevations_cmd = app.add_subcommand(
        "elevations", "Give clicked points the lowest terrain elevation within a radius");
    elevations_cmd->add_option("--dmt", elevations.dmt_file, "Terrain points x y z")->required();
    elevations_cmd->add_option("--points", elevations.points_file, "Points x y, in pairs")->required();
    add_number(elevations_cmd, "--radius", elevations.radius, "Search radius in metres")->required();
    elevations_cmd->add_option("--out", elevations.out_file, "Where to write x y z (usable as --xs)")
        ->required();

    batch_compare_options compare;
    CLI::App* compare_cmd = app.add_subcommand(
        "compare", "Compare a measured cross-section with the model shape");
    compare_cmd->add_option("--section", compare.section_file, "Measured section: distance depth")
        ->required();
    add_params(compare_cmd, compare.params);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quendal-batch: " << e.what() << " (see quendal-batch --help)\n";
        return 2;
    }

    const std::string command = app.get_subcommands().front()->get_name();
    try {
        if (command == "run")
            batch_run(run, std::cout);
        else if (command == "elevations")
            batch_elevations(elevations, std::cout);
        else
            batch_compare(compare, std::cout);
    } catch (const QuendalError& e) {
        std::cout.flush();
        std::cerr << "quendal-batch " << command << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "quendal-batch " << command << ": unexpected failure: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
