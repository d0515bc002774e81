#pragma once
// The nearest marked pixel of every pixel of a picture, by the exact Euclidean distance:
// how the plan view fills the pixels between terrain points with the nearest point.

#include <cstdint>
#include <vector>

struct nearest_marks
{
    // For each pixel (row after row), the squared distance in pixels to the nearest marked
    // pixel, and that pixel's index; `none` and infinity where nothing is marked.
    std::vector<float> squared;
    std::vector<std::int32_t> nearest;
    static constexpr std::int32_t none = -1;
};

// `marked` holds width x height flags, row after row (fewer than 2^31 of them).
nearest_marks nearest_marked(const std::vector<std::uint8_t>& marked, int width, int height);
