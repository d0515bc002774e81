#pragma once

// How RUN turns a depth profile into a discharge. `root_radius`, the calibrated default,
// is A (R S)^(1/2) / n: the hydraulic radius R = A / P under the root with the slope.
// `manning` is Manning's equation A R^(2/3) S^(1/2) / n.
enum class discharge_formula
{
    root_radius,
    manning
};
