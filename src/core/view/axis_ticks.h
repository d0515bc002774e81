#pragma once
// Tick marks for a plot's axis: round values (1, 2 or 5 times a power of ten apart) that
// fall within [low, high], about `about` of them.

#include <string>
#include <vector>

std::vector<double> nice_ticks(double low, double high, int about = 6);

// A tick's label with as many decimals as the step between ticks needs ("0.25", "240", "1e+06").
std::string tick_label(double value, double step);
