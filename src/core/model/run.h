#pragma once
// RUN: from the cross-section points, Q, n and the settings to the site. The window's RUN
// and the batch command both call `run_model`, so they agree to the last digit.

#include <armadillo>
#include <string>
#include <utility>
#include <vector>

#include "core/model/deep_bank.h"
#include "core/model/settings.h"
#include "core/quendal_error.h"

// A RUN refused before anything was computed: its message is the refusal the user sees.
struct run_refused : input_refused
{
    using input_refused::input_refused;
};

// A RUN whose beds no river has (a depth beyond the width, a spike): `findings` has a line
// for each cross-section. The user may build it all the same (allow_implausible).
struct implausible_bed : QuendalError
{
    explicit implausible_bed(std::vector<std::string> lines)
        : QuendalError(joined(lines)), findings(std::move(lines))
    {
    }
    std::vector<std::string> findings;

private:
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : " ") + line;
        return text;
    }
};

struct run_result
{
    arma::mat site_points; // rows x, y, z: the fill block, then every cross-section
    arma::mat xs_table;
    arma::mat shape_terms;
    arma::cube xs_profiles;
    arma::cube xs_resampled;
    int n_points_in_xs = 0; // the count made even, as the project keeps it
    std::string log; // text for the log: warnings, "SITE: type k", "The site was build"
    std::vector<std::string> warnings; // the warning lines of the log, one per entry
    // Per cross-section, the half that holds its deepest point (1 or 2) and who said so
    // (none: the bank lengths).
    std::vector<deep_bank_of_section> deep_banks;
};

// The most site points a RUN builds: 50 million points take 1.2 GB, and building them more.
inline constexpr double max_site_points = 50'000'000;

// Refuses inputs the run cannot work with, before anything is computed, with run_refused.
// The message says what is wrong: "Define XS!!", "Q or n is not available!!", or what the
// inputs lack.
void check_run_inputs(const arma::mat& xs_points, double Q, double n, const run_settings& settings);

// Checks the inputs as above, then builds the site. Throws run_refused for the inputs and
// for shapes that do not exist, QuendalError when the computation fails (a cross-section
// without depth, or whose discharge never reaches Q), implausible_bed for beds no river has
// unless `allow_implausible` (then they are warnings); the caller stores the result only on
// success.
// `deep_marks` (one per cross-section point, see deep_bank.h) names deep banks where the
// user knows them; elsewhere the bank lengths decide.
run_result run_model(const arma::mat& xs_points, double Q, double n, const run_settings& settings,
                     bool allow_implausible = false, const arma::vec& deep_marks = {});
