// quendal-batch compare: measured cross-sections against the model shape, and the shape
// fitted to them.

#include <cstdio>

#include "cli/batch_command.h"
#include "cli/options.h"
#include "core/compare/comparison.h"
#include "core/compare/fit.h"
#include "core/compare/survey.h"
#include "core/io/point_files.h"

namespace
{
class compare_command : public batch_command
{
public:
    explicit compare_command(CLI::App& parent)
        : batch_command(parent.add_subcommand("compare", "Compare measured cross-sections with the model shape"))
    {
        app_->add_option("--section", section_files_,
                         "Measured section: distance depth (or x y z with --survey); may be repeated")
            ->required();
        add_params(app_, params_);
        app_->add_flag("--fit", fit_,
                       "Fit intercept and ST to all the sections together (a and b kept), the shape mirrored for "
                       "each section to the side its deepest point is on (or to its --deep-bank)");
        app_->add_option("--deep-bank", deep_banks_,
                         "The deep bank of each --section, in their order: 1 (its first point's side) or 2; the model "
                         "shape is mirrored to it")
            ->check(CLI::IsMember({1, 2}));
        app_->add_flag("--survey", survey_, "The sections are surveyed x y z lines across the river");
        add_number(app_, water_level_, "Water level of the surveyed lines (default: the lower end point)")
            ->needs("--survey");
    }

    // Without --fit, prints "Error = " and each section's error with %f; with --fit, first
    // "Parameters = INTERCEPT,A,B,ST" (each %.6f), then each section's error for them.
    void execute(std::ostream& out) override
    {
        arma::mat params = params_row(params_);
        std::vector<arma::mat> sections;
        for (const std::string& file : section_files_)
            sections.push_back(read_section(file));

        if (!deep_banks_.empty() && deep_banks_.size() != sections.size())
            throw input_refused("--deep-bank: " + std::to_string(deep_banks_.size()) + " given for " +
                                std::to_string(sections.size()) + " --section; give one for each section, in their order.");
        std::vector<int> deep = deep_banks_;
        if (deep.empty() && fit_)
            for (const arma::mat& section : sections)
                deep.push_back(measured_deep_half(section));

        char text[512];
        std::vector<double> errors;
        if (fit_) {
            // The fit's own errors: recomputed from the printed parameters they could lose
            // the shape where a and b are large and cancel.
            const fit_result fit = fit_parameters(sections, params, deep);
            params = fit.params;
            std::snprintf(text, sizeof text, "Parameters = %.6f,%.6f,%.6f,%.6f\n", params(0), params(1), params(2),
                          params(3));
            out << text;
            errors = fit.errors;
        } else {
            for (std::size_t k = 0; k < sections.size(); ++k)
                errors.push_back(compare_section(sections[k], params, deep.empty() ? 0 : deep[k]).error);
        }
        for (const double error : errors) {
            std::snprintf(text, sizeof text, "Error = %f\n", error);
            out << text;
        }
    }

private:
    arma::mat read_section(const std::string& file) const
    {
        const arma::mat points = load_matrix(file);
        if (!survey_)
            return points;
        try {
            return section_from_survey(points, water_level_.text.empty()
                                                   ? std::nullopt
                                                   : std::optional<double>(water_level_.value()));
        } catch (const input_refused&) {
            throw;
        } catch (const QuendalError& e) {
            throw QuendalError("\"" + file + "\": " + e.what());
        }
    }

    std::vector<std::string> section_files_;
    std::vector<std::string> params_;
    bool fit_ = false;
    std::vector<int> deep_banks_;
    bool survey_ = false;
    number_option water_level_{"--water-level", &rules::any_finite, 0, {}};
};
} // namespace

std::unique_ptr<batch_command> make_compare_command(CLI::App& parent)
{
    return std::make_unique<compare_command>(parent);
}
