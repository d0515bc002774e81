#include "cli/options.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "core/model/settings.h"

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

CLI::Option* add_number(CLI::App* app, const std::string& name, double& target, const std::string& help)
{
    return app->add_option_function<std::string>(
                  name, [&target](const std::string& text) { parse_number(text, target); }, help)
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
            "Shaping parameters INTERCEPT,A,B,ST (default " + default_params_text() + ")")
        ->delimiter(',')
        ->expected(4)
        ->check(number_check)
        ->type_name("INTERCEPT,A,B,ST");
}

arma::mat params_row(const std::vector<double>& values)
{
    arma::mat row(1, values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        row(0, i) = values[i];
    return row;
}

std::vector<double> default_param_values()
{
    return arma::conv_to<std::vector<double>>::from(defaults::params());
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
