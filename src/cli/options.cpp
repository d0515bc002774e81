#include "cli/options.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "core/io/terrain_sources.h"
#include "core/model/settings.h"
#include "core/quendal_error.h"

namespace
{
// Accepts a text that reads as one number (its range is checked when the command runs), and
// refuses anything else with the window's wording. CLI11 puts the option's name in front.
CLI::Validator readable_as(const std::string& name)
{
    return CLI::Validator(
        [name](std::string& text) {
            try {
                read_number(name, text, rules::any_finite);
            } catch (const unreadable_number& e) {
                return std::string(e.what()).substr(name.size() + 2);
            } catch (const number_out_of_range&) {
            }
            return std::string();
        },
        "NUMBER");
}

std::string default_params_text()
{
    std::string text;
    for (const char* value : defaults::param_texts) {
        std::string shown = value;
        shown.erase(shown.find_last_not_of('0') + 1); // "1.06540" reads 1.0654
        text += (text.empty() ? "" : ",") + shown;
    }
    return text;
}
} // namespace

double number_option::value() const
{
    return text.empty() ? fallback : read_number(name, text, *rule);
}

CLI::Option* add_number(CLI::App* app, number_option& option, const std::string& help)
{
    return app->add_option(option.name, option.text, help)->check(readable_as(option.name))->type_name("NUMBER");
}

CLI::Option* add_params(CLI::App* app, std::vector<std::string>& texts)
{
    return app->add_option("--params", texts, "Shaping parameters INTERCEPT,A,B,ST (default " + default_params_text() + ")")
        ->delimiter(',')
        ->expected(4)
        ->check(readable_as("--params"))
        ->type_name("INTERCEPT,A,B,ST");
}

arma::mat params_row(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return defaults::params();
    arma::mat row(1, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        row(0, i) = read_number("--params", texts[i], rules::any_finite);
    return row;
}

step_progress standard_error_steps()
{
    const bool terminal = ::isatty(STDERR_FILENO);
    auto shown = std::make_shared<int>(-1);
    step_progress::on_progress progress;
    if (terminal)
        progress = [shown](const std::string& step, double fraction) {
            const int percent = static_cast<int>(fraction * 100);
            if (percent != *shown) {
                *shown = percent;
                std::fprintf(stderr, "\r%s: %3d%%", step.c_str(), percent);
                std::fflush(stderr);
            }
            return true;
        };
    return {progress, [terminal, shown](const std::string& step, double seconds) {
                *shown = -1;
                std::fprintf(stderr, "%s%s %.1f s%s\n", terminal ? "\r" : "", step.c_str(), seconds,
                             terminal ? "      " : "");
                std::fflush(stderr);
            }};
}

void load_terrain_step(project& work, const std::vector<std::string>& paths, step_progress& steps)
{
    steps.begin("load");
    work.load_terrain_files(paths, [&steps](double fraction) { return steps.may_go_on(fraction); });
    steps.finish();
}

namespace
{
// A file's identity: its folder's device and inode and its own name, so that "new.tif" and
// "./new.tif" are one file even before either exists.
struct file_identity
{
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
    std::string name;
    bool known = false;
};

file_identity identity_of(const std::string& path, int hops = 0)
{
    const std::filesystem::path p(path);
    file_identity id;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        id.folder_device = info.st_dev; // an existing file: itself, whatever links lead to it
        id.folder_inode = info.st_ino;
        id.known = true;
        return id;
    }
    // A link to a file yet to be written is the file it will write.
    if (hops < 40 && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(p, error);
        if (!error)
            return identity_of((target.is_absolute() ? target : p.parent_path() / target).string(), hops + 1);
    }
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (::stat(folder.c_str(), &info) != 0)
        return id;
    id.folder_device = info.st_dev;
    id.folder_inode = info.st_ino;
    id.name = p.filename().string();
    id.known = true;
    return id;
}
} // namespace

bool same_file(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    const file_identity x = identity_of(a), y = identity_of(b);
    return x.known && y.known && x.folder_device == y.folder_device && x.folder_inode == y.folder_inode &&
           x.name == y.name;
}

void require_output_file(const std::string& path, const std::string& option)
{
    if (path.empty())
        return;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw input_refused(option + ": \"" + path + "\" is a folder; give the name of a file to write.");
        if (S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) != 0)
            throw input_refused(option + ": \"" + path + "\" is read-only; it is not replaced.");
        return; // a file to replace, or a device or FIFO written in place
    }
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw input_refused(option + ": the folder of \"" + path + "\" does not exist.");
    if (::access(folder.c_str(), W_OK) != 0)
        throw input_refused(option + ": the folder of \"" + path + "\" cannot be written.");
}

std::vector<named_file> terrain_inputs(const std::string& option, const std::vector<std::string>& paths)
{
    std::vector<named_file> files;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        files.push_back({option, path});
        try {
            for (const std::string& named : terrain_sources(path))
                if (named != path)
                    files.push_back({option, named});
        } catch (const QuendalError&) {
            // an empty folder or a broken list: refused when the terrain is read
        }
    }
    return files;
}

void require_separate_files(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs,
                            const std::string& against_inputs, const std::string& against_each_other)
{
    for (const named_file& written : outputs)
        for (const named_file& read : inputs)
            if (same_file(written.path, read.path))
                throw input_refused(against_inputs + " " + written.option + " \"" + written.path + "\" is \"" +
                                    read.path + "\", which " + read.option + " reads.");
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (same_file(outputs[i].path, outputs[j].path))
                throw input_refused(against_each_other + " " + outputs[j].option + " \"" + outputs[j].path +
                                    "\" and " + outputs[i].option + " \"" + outputs[i].path + "\" are one file.");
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
