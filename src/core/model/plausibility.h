#pragma once
// What a RUN will not pass over in silence in the shapes and beds it models: parameters that
// leave a cross-section's shape undefined (refused), parameters outside the ranges they were
// calibrated in (warned), and beds no river has (refused unless the user asks for them).

#include <string>
#include <vector>

#include <armadillo>

// The ranges Settings shows beside intercept, a, b and ST.
namespace calibrated
{
inline constexpr double low[4] = {1.00896, -0.17584, 0.01179, 1.38};
inline constexpr double high[4] = {1.19303, -0.01348, 0.20065, 1.70};
inline constexpr const char* names[4] = {"intercept", "a", "b", "ST"};
} // namespace calibrated

// Refuses (run_refused) a shape that is undefined for some cross-section: ST not greater than
// 0, or x = intercept + a*p_brehy + b*p_uhly not greater than 0 (so that beta = x*ST is not),
// or shape terms that are not numbers (`sharing_x` names the sections whose banks share their
// x, which makes the map's term so).
void refuse_undefined_shapes(const arma::mat& shape_terms, const arma::mat& params, const std::string& sharing_x);

// A warning line for each parameter outside its calibrated range.
std::vector<std::string> parameter_range_warnings(const arma::mat& params);

// The largest share of a depth profile's area (columns: depth 2, station 3) that lies within
// a tenth of its width, the profile taken as straight between its points.
double largest_tenth_share(const arma::mat& profile);

// A line for each modelled cross-section (one slice each) whose depth exceeds its width, or
// whose shape puts more than half of its area in a tenth of its width: a spike, not a channel.
std::vector<std::string> implausible_sections(const arma::cube& profiles);
