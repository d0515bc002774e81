#pragma once
// A subcommand of quendal-batch: it adds its switches to the command line, and `execute`
// does its work once they are parsed. Refusals and failures are QuendalError.

#include <memory>
#include <ostream>

#include <CLI/CLI.hpp>

class batch_command
{
public:
    virtual ~batch_command() = default;

    // Whether the command line chose this subcommand.
    bool chosen() const { return app_->parsed(); }
    const std::string& name() const { return app_->get_name(); }

    // Usage the parser cannot check alone (a choice between options): throws a CLI error.
    virtual void check_usage() const {}
    virtual void execute(std::ostream& out) = 0;

protected:
    explicit batch_command(CLI::App* app) : app_(app) {}
    CLI::App* app_;
};

std::unique_ptr<batch_command> make_run_command(CLI::App& parent);
std::unique_ptr<batch_command> make_elevations_command(CLI::App& parent);
std::unique_ptr<batch_command> make_compare_command(CLI::App& parent);
std::unique_ptr<batch_command> make_info_command(CLI::App& parent);
std::unique_ptr<batch_command> make_dem_command(CLI::App& parent);
std::unique_ptr<batch_command> make_project_command(CLI::App& parent);
