/*
 * Checks that the site type numbers shown to users map to site_kind and back, with other numbers
 * giving no kind, and that the default texts match the default values.
 */
#include <gtest/gtest.h>

#include "core/model/settings.h"

TEST(Settings, SiteTypesAreNumberedOneToThreeForUsers)
{
    const std::pair<int, std::optional<site_kind>> cases[] = {
        {1, site_kind::profiles_straight_fill}, {2, site_kind::resampled_straight_fill},
        {3, site_kind::resampled_curved_fill},  {0, std::nullopt},
        {4, std::nullopt},                      {-1, std::nullopt},
    };
    for (const auto& [number, kind] : cases) {
        EXPECT_EQ(site_kind_numbered(number), kind) << number;
        if (kind) {
            EXPECT_EQ(site_type_number(*kind), number);
        }
    }
}

TEST(Settings, TheDialogTextsReadAsTheDefaults)
{
    const arma::mat params = defaults::params();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::stod(defaults::param_texts[k]), params(0, k)) << k;
    // Equality is exact, so a text rounded to fewer digits than its constant fails here.
    EXPECT_EQ(std::stod(defaults::depth_step_text), defaults::depth_step);
    EXPECT_EQ(site_type_number(run_settings().site_type), 3);
}
