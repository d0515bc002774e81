#pragma once
// Small helpers shared by the core tests.

#include <gtest/gtest.h>

#include <armadillo>
#include <functional>
#include <string>

#include "core/model/diagnostics.h"
#include "core/quendal_error.h"

// Runs `action` and returns the model's diagnostic lines it wrote, which would otherwise go
// to standard output.
inline std::string captured_diagnostics(const std::function<void()>& action)
{
    const diagnostics_capture capture;
    action();
    return capture.text();
}

// The QuendalError message that `action` throws; fails the test when it throws nothing.
inline std::string refusal_of(const std::function<void()>& action)
{
    try {
        captured_diagnostics(action);
    } catch (const QuendalError& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected a QuendalError";
    return "";
}

// Two cross-sections about 100 m apart across a channel running along +x, slightly skewed
// (banks that share their x would make every shape term not a number).
inline arma::mat two_sections()
{
    return arma::mat{{0, 10, 101}, {2, -10, 100.5}, {100, 10, 100.6}, {103, -10, 100.2}};
}

inline arma::mat three_sections()
{
    return arma::mat{{0, 10, 101},   {2, -10, 100.5},  {100, 12, 100.6},
                     {103, -8, 100.2}, {200, 9, 100.0}, {201, -11, 99.9}};
}
