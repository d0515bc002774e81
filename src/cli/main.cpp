// quendal-batch: the channel bed reconstruction without the window, for scripts and for
// reproducible runs. Exit status 0 on success, 2 on a usage error, 1 on a refusal or failure.

#include <iostream>
#include <malloc.h>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/batch_command.h"
#include "core/quendal_error.h"

int main(int argc, char** argv)
{
    // Memory is given back as it is freed: otherwise each thread of a big job keeps the last
    // megabytes it freed, and its heap's top, tens of megabytes between them, for the rest of
    // the run, and the allocator's own threshold for mapping memory rises with the first
    // big block freed.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024);
    CLI::App app{"Quendal batch command: rebuilds a river channel bed from cross-sections.",
                 "quendal-batch"};
    app.require_subcommand(1, 1);
    std::vector<std::unique_ptr<batch_command>> commands;
    commands.push_back(make_run_command(app));
    commands.push_back(make_elevations_command(app));
    commands.push_back(make_compare_command(app));
    commands.push_back(make_info_command(app));
    commands.push_back(make_dem_command(app));
    commands.push_back(make_project_command(app));

    try {
        app.parse(argc, argv);
        for (const auto& command : commands)
            if (command->chosen()) {
                try {
                    command->check_usage();
                } catch (const QuendalError& e) { // a usage that needs a file read, which failed
                    std::cerr << "quendal-batch " << command->name() << ": " << e.what() << "\n";
                    return 1;
                }
            }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quendal-batch: " << e.what() << " (see quendal-batch --help)\n";
        return 2;
    }

    for (const auto& command : commands) {
        if (!command->chosen())
            continue;
        try {
            command->execute(std::cout);
            std::cout.flush();
            if (!std::cout) {
                std::cerr << "quendal-batch " << command->name() << ": cannot write to standard output\n";
                return 1;
            }
        } catch (const QuendalError& e) {
            std::cout.flush();
            std::cerr << "quendal-batch " << command->name() << ": " << e.what() << "\n";
            return 1;
        } catch (const std::exception& e) {
            std::cout.flush();
            std::cerr << "quendal-batch " << command->name() << ": unexpected failure: " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
