#include "core/reach/section_order.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::optional<double> crossing_along(const arma::mat& centre, const section_line& s)
{
    double along = 0;
    for (arma::uword i = 0; i + 1 < centre.n_rows; ++i) {
        const double ax = centre(i, 0), ay = centre(i, 1), bx = centre(i + 1, 0), by = centre(i + 1, 1);
        const double dx = bx - ax, dy = by - ay, ex = s.x2 - s.x1, ey = s.y2 - s.y1;
        const double d = dx * ey - dy * ex;
        const double length = std::hypot(dx, dy);
        if (d != 0) {
            const double t = ((s.x1 - ax) * ey - (s.y1 - ay) * ex) / d;
            const double u = ((s.x1 - ax) * dy - (s.y1 - ay) * dx) / d;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                return along + t * length;
        }
        along += length;
    }
    return std::nullopt;
}

void sort_by_order(std::vector<section_line>& sections)
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const section_line& a, const section_line& b) { return a.order < b.order; });
}

void put_left_bank_first(std::vector<section_line>& sections, std::vector<std::string>& log)
{
    if (sections.size() < 2)
        return;
    std::string reversed;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const section_line& a = sections[k == sections.size() - 1 ? k - 1 : k];
        const section_line& b = sections[k == sections.size() - 1 ? k : k + 1];
        const double down_x = (b.x1 + b.x2 - a.x1 - a.x2) / 2, down_y = (b.y1 + b.y2 - a.y1 - a.y2) / 2;
        section_line& s = sections[k];
        // Bank 2 lies to the right of the flow when the turn from the flow to bank 2 is clockwise.
        if (down_x * (s.y2 - s.y1) - down_y * (s.x2 - s.x1) > 0) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
            std::swap(s.z1, s.z2);
            reversed += (reversed.empty() ? "" : ", ") + std::to_string(k + 1);
        }
    }
    log.push_back(reversed.empty() ? "Cross-sections: bank 1 is the left bank looking downstream in each; none reversed"
                                   : "Cross-sections " + reversed +
                                         " reversed, so that bank 1 is the left bank looking downstream in each");
}
