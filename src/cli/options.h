#pragma once
// What the subcommands share: numbers read as the window reads typed numbers (an unreadable
// one is a usage error, exit 2; one out of range a refusal, exit 1, when the command runs),
// the parameter row, progress on a terminal.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <armadillo>

#include "core/io/field_numbers.h"
#include "core/io/terrain_formats.h"
#include "core/io/whitespace_loader.h"
#include "core/project/project.h"

// A number option as typed, with the rule it must meet.
struct number_option
{
    std::string name;
    const number_rule* rule;
    double fallback;
    std::string text; // empty: not given

    // The value, or `fallback` when not given; throws number_out_of_range (exit 1).
    double value() const;
    int count() const { return static_cast<int>(value()); }
};

// Adds `option` to `app`; a text that is not one number is refused while parsing.
CLI::Option* add_number(CLI::App* app, number_option& option, const std::string& help);

// --params INTERCEPT,A,B,ST as typed; `params_row` reads them (each a finite number).
CLI::Option* add_params(CLI::App* app, std::vector<std::string>& texts);
arma::mat params_row(const std::vector<std::string>& texts);

// Progress of a job's steps on standard error: on a terminal the step under way with its
// percentage, replaced by its time when it ends; elsewhere (a pipe, a log file) one line a
// finished step, "cells 1.2 s".
step_progress standard_error_steps();

// Reads the terrain (one path or several, each a file, a folder or a list of files) as the
// step "load" of `steps`.
void load_terrain_step(project& work, const std::vector<std::string>& paths, step_progress& steps);

// What --dmt says.
inline const std::string terrain_option_help =
    "Terrain: " + terrain_families_text() +
    "; several files, a folder of them or a list of them (one path a line) make one terrain";

// Whether two paths name the same file: the same existing file, or the same name in the same
// folder (compared by the folder's identity, not its spelling) for files yet to be written.
bool same_file(const std::string& a, const std::string& b);

// A file a command reads or writes, with the option that names it.
struct named_file
{
    std::string option;
    std::string path;
};

// The files a terrain option reads: each path and, for a list or a folder, the files it names.
std::vector<named_file> terrain_inputs(const std::string& option, const std::vector<std::string>& paths);

// Refuses outputs that name one of the inputs (with `against_inputs`), then outputs that
// name one another (with `against_each_other`), each followed by the two files that clash;
// empty names are no files.
void require_separate_files(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs,
                            const std::string& against_inputs, const std::string& against_each_other);

// Refuses, before any work, an output that is a folder or lies in a folder that is missing or
// cannot be written; `option` names it in the message.
void require_output_file(const std::string& path, const std::string& option);

// --classes LIST: the LAS classes a terrain is read with.
CLI::Option* add_classes(CLI::App* app, std::string& text);

// --keep-flagged: a LAS terrain's withheld and overlap points taken too.
CLI::Option* add_keep_flagged(CLI::App* app, bool& keep);
