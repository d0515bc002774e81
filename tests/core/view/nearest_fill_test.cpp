#include <gtest/gtest.h>

#include <random>

#include "core/view/nearest_fill.h"

// Against every pair counted out, on marks scattered at random and on a single mark in a
// corner: the distance is exact and the nearest mark lies at it.
TEST(NearestFill, FindsTheNearestMarkExactly)
{
    std::mt19937 random(3);
    for (const int marks : {1, 5, 60}) {
        const int width = 37, height = 23;
        std::vector<std::uint8_t> marked(width * height, 0);
        for (int m = 0; m < marks; ++m)
            marked[random() % marked.size()] = 1;
        const nearest_marks near = nearest_marked(marked, width, height);
        for (int i = 0; i < width * height; ++i) {
            double best = 1e30;
            for (int k = 0; k < width * height; ++k)
                if (marked[k])
                    best = std::min(best, double((i % width - k % width) * (i % width - k % width) +
                                                 (i / width - k / width) * (i / width - k / width)));
            ASSERT_EQ(near.squared[i], best) << marks << " marks, pixel " << i;
            const std::int32_t n = near.nearest[i];
            ASSERT_TRUE(n >= 0 && marked[n]);
            EXPECT_EQ((i % width - n % width) * (i % width - n % width) + (i / width - n / width) * (i / width - n / width),
                      best);
        }
    }
}

TEST(NearestFill, NothingMarkedLeavesEveryPixelWithout)
{
    const nearest_marks near = nearest_marked(std::vector<std::uint8_t>(12, 0), 4, 3);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(near.nearest[i], nearest_marks::none);
}
