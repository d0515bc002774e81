#include "cli/options.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "core/model/settings.h"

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

load_progress terminal_progress(const std::string& what)
{
    if (!::isatty(STDERR_FILENO))
        return {};
    auto shown = std::make_shared<int>(-1);
    return [what, shown](double fraction) {
        const int percent = static_cast<int>(fraction * 100);
        if (percent != *shown) {
            *shown = percent;
            std::fprintf(stderr, "\r%s: %3d%%%s", what.c_str(), percent, percent >= 100 ? "\n" : "");
            std::fflush(stderr);
        }
        return true;
    };
}

bool same_file(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}
