#include "core/view/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
double tick_step(double low, double high, int about)
{
    const double raw = (high - low) / std::max(about, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= raw)
            return factor * power;
    return 10 * power;
}
} // namespace

std::vector<double> nice_ticks(double low, double high, int about)
{
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low))
        return ticks;
    const double step = tick_step(low, high, about);
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9 && ticks.size() < 100; ++k)
        ticks.push_back(k * step == 0 ? 0.0 : k * step);
    return ticks;
}

std::string tick_label(double value, double step)
{
    const int decimals = step >= 1 ? 0 : std::min(10, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char text[64];
    if (std::fabs(value) >= 1e7)
        std::snprintf(text, sizeof text, "%g", value);
    else
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
