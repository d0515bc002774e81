// quendal-batch compare: a measured cross-section against the model shape.

#include <cstdio>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "core/compare/comparison.h"
#include "core/io/project_files.h"

namespace
{
class compare_command : public batch_command
{
public:
    explicit compare_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("compare", "Compare a measured cross-section with the model shape"))
    {
        app_->add_option("--section", section_file_, "Measured section: distance depth")->required();
        add_params(app_, params_);
    }

    // Prints "Error = " and the comparison's error formatted with %f.
    void execute(std::ostream& out) override
    {
        const arma::mat params = params_row(params_);
        const arma::mat section = load_matrix(section_file_);
        const comparison_result result = compare_section(section, params);
        char text[512];
        std::snprintf(text, sizeof text, "Error = %f\n", result.error);
        out << text;
    }

private:
    std::string section_file_;
    std::vector<std::string> params_;
};
} // namespace

std::unique_ptr<batch_command> make_compare_command(CLI::App& parent)
{
    return std::make_unique<compare_command>(parent);
}
