#pragma once
// The settings of a RUN and their defaults: the one place the window, the dialogs, the
// batch command and the tests take them from.

#include <armadillo>

#include "core/model/discharge_formula.h"
#include <optional>

// How the site is built from the modelled cross-sections. Users read and type these as
// site types 1, 2 and 3; inside the program they are only ever these three names.
enum class site_kind
{
    profiles_straight_fill = 0,  // type 1: the modelled profiles joined by straight fill
    resampled_straight_fill = 1, // type 2: resampled around the deepest point, straight fill
    resampled_curved_fill = 2,   // type 3: resampled around the deepest point, curved fill
};

// Where the angle term of the shaping equation comes from: the river's own change of
// direction between consecutive cross-sections, or the map's compass angles chained row to
// row (which depends on where north is; kept to reproduce results made with it).
enum class bend_term
{
    river,
    map,
};

// The site type as users number it (1, 2, 3), and back; nullopt for any other number.
int site_type_number(site_kind kind);
std::optional<site_kind> site_kind_numbered(int number);

namespace defaults
{
// The shaping equation "x = intercept + a*p_brehy + b*p_uhly" and the Kumaraswamy ST.
inline constexpr double intercept = 1.0654;
inline constexpr double a = -0.08152;
inline constexpr double b = 0.11097;
inline constexpr double st = 1.47;
inline constexpr int n_points_in_xs = 20;
inline constexpr int n_points_between_xs = 20;
inline constexpr double depth_step = 0.01;
inline constexpr site_kind site_type = site_kind::resampled_curved_fill;

// The parameter row intercept, a, b, ST (1 x 4).
inline arma::mat params()
{
    arma::mat row(1, 4);
    row(0, 0) = intercept;
    row(0, 1) = a;
    row(0, 2) = b;
    row(0, 3) = st;
    return row;
}

// How the dialogs' fields show the defaults: intercept, a, b, ST, then the depth step.
inline constexpr const char* param_texts[4] = {"1.06540", "-0.08152", "0.11097", "1.47"};
inline constexpr const char* depth_step_text = "0.01";
} // namespace defaults

struct run_settings
{
    arma::mat params = defaults::params();
    site_kind site_type = defaults::site_type;
    int n_points_in_xs = defaults::n_points_in_xs;
    int n_points_between_xs = defaults::n_points_between_xs;
    double depth_step = defaults::depth_step;
    discharge_formula formula = discharge_formula::root_radius;
    bend_term bend = bend_term::river;
};

// Exactly equal: the same doubles (a NaN parameter equals no value).
bool operator==(const run_settings& a, const run_settings& b);
