/*
 * Puts cross-sections in order along a river, turns each so that its banks face one way, and
 * checks that the result runs like a river. One segment intersection, first_crossing, serves the
 * distance along a centre line, the deep bank from a thalweg and the self-crossing test. The
 * sections must be sorted before any bank is judged, because the downstream direction is taken
 * from neighbours in the vector.
 */
#include "core/reach/section_order.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Solves each piece of the line against the segment with cross products and returns at the first
// hit, so later crossings are ignored. For the line (0,0) to (10,0) and the segment (4,3) to
// (4,-1), d is -40, t is 0.4 and u is 0.75: along 4, across 0.75.
std::optional<line_crossing> first_crossing(const arma::mat& line, double x1, double y1, double x2, double y2)
{
    double along = 0;
    for (arma::uword i = 0; i + 1 < line.n_rows; ++i) {
        const double ax = line(i, 0), ay = line(i, 1), bx = line(i + 1, 0), by = line(i + 1, 1);
        const double dx = bx - ax, dy = by - ay, ex = x2 - x1, ey = y2 - y1;
        const double d = dx * ey - dy * ex;
        const double length = std::hypot(dx, dy);
        // Zero for parallel pieces and for a repeated vertex, which would otherwise divide by
        // zero; such pieces give no crossing.
        if (d != 0) {
            const double t = ((x1 - ax) * ey - (y1 - ay) * ex) / d;
            const double u = ((x1 - ax) * dy - (y1 - ay) * dx) / d;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                return line_crossing{along + t * length, u};
        }
        // Pieces without a crossing count too, so `along` stays the distance from the line's first
        // vertex.
        along += length;
    }
    return std::nullopt;
}

std::optional<double> crossing_along(const arma::mat& centre, const section_line& s)
{
    const auto crossing = first_crossing(centre, s.x1, s.y1, s.x2, s.y2);
    return crossing ? std::optional<double>(crossing->along) : std::nullopt;
}

void sort_by_order(std::vector<section_line>& sections)
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const section_line& a, const section_line& b) { return a.order < b.order; });
}

// Swapping the banks leaves a section's centre where it was, so turning one section cannot change
// the direction its neighbours are judged by.
void put_left_bank_first(std::vector<section_line>& sections, std::vector<std::string>& log)
{
    if (sections.size() < 2)
        return;
    // A few numbers and a count: a log line of every one of 100,000 sections says nothing.
    constexpr std::size_t shown = 10;
    std::string reversed;
    std::size_t count = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        section_line& s = sections[k];
        if (first_bank_on_right(sections, k)) {
            std::swap(s.x1, s.x2);
            std::swap(s.y1, s.y2);
            std::swap(s.z1, s.z2);
            // Toggled with the swap, so that deep_bank_of can still map a deep bank given as first
            // or last vertex.
            s.turned = !s.turned;
            if (++count <= shown)
                reversed += (reversed.empty() ? "" : ", ") + std::to_string(k + 1);
        }
    }
    // With 12 reversed, the first ten numbers are followed by "and 2 more (12 in all)".
    if (count > shown)
        reversed += " and " + std::to_string(count - shown) + " more (" + std::to_string(count) + " in all)";
    log.push_back(reversed.empty() ? "Cross-sections: bank 1 is the left bank looking downstream in each; none reversed"
                                   : "Cross-sections " + reversed +
                                         " reversed, so that bank 1 is the left bank looking downstream in each");
}

bool first_bank_on_right(const std::vector<section_line>& sections, std::size_t k)
{
    if (sections.size() < 2)
        return false;
    // The flow runs from this section's centre to the next one's; the last section has no next and
    // uses the step from the one before.
    const section_line& a = sections[k == sections.size() - 1 ? k - 1 : k];
    const section_line& b = sections[k == sections.size() - 1 ? k : k + 1];
    const double down_x = (b.x1 + b.x2 - a.x1 - a.x2) / 2, down_y = (b.y1 + b.y2 - a.y1 - a.y2) / 2;
    const section_line& s = sections[k];
    // Bank 2 lies to the left of the flow when the turn from the flow to bank 2 is anticlockwise.
    return down_x * (s.y2 - s.y1) - down_y * (s.x2 - s.x1) > 0;
}

int deep_bank_of(const std::vector<section_line>& sections, std::size_t k)
{
    const section_line& s = sections[k];
    switch (s.deep) {
    case 1:
        return s.turned ? 2 : 1;
    case 2:
        return s.turned ? 1 : 2;
    case 3:
    case 4: {
        // Left and right do not depend on the drawing direction, so this looks at the banks as
        // they now stand and ignores `turned`.
        const bool left_is_bank1 = !first_bank_on_right(sections, k);
        return (s.deep == 3) == left_is_bank1 ? 1 : 2;
    }
    default:
        return 0;
    }
}

std::vector<int> deep_banks_from_thalweg(const arma::mat& thalweg, const arma::mat& xs_points)
{
    std::vector<int> banks(xs_points.n_rows / 2, 0);
    for (arma::uword k = 0; k < banks.size(); ++k) {
        const auto crossing =
            first_crossing(thalweg, xs_points(2 * k, 0), xs_points(2 * k, 1), xs_points(2 * k + 1, 0), xs_points(2 * k + 1, 1));
        if (crossing && crossing->across != 0.5)
            banks[k] = crossing->across < 0.5 ? 1 : 2;
    }
    return banks;
}

std::optional<std::string> river_order_fault(const arma::mat& xs_points, double max_turn_degrees)
{
    const arma::uword n = xs_points.n_cols >= 2 ? xs_points.n_rows / 2 : 0;
    if (n < 3)
        return std::nullopt;
    arma::mat centres(n, 2);
    for (arma::uword k = 0; k < n; ++k)
        for (arma::uword c = 0; c < 2; ++c)
            centres(k, c) = (xs_points(2 * k, c) + xs_points(2 * k + 1, c)) / 2;
    const auto number = [](arma::uword k) { return std::to_string(k + 1); };
    const double pi = std::acos(-1.0);
    for (arma::uword k = 1; k + 1 < n; ++k) {
        const double ax = centres(k, 0) - centres(k - 1, 0), ay = centres(k, 1) - centres(k - 1, 1);
        const double bx = centres(k + 1, 0) - centres(k, 0), by = centres(k + 1, 1) - centres(k, 1);
        if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
            continue;
        // The angle between successive steps, 0 when straight on and 180 when fully back: steps
        // (10,0) then (-10,1) give about 174.
        const double turn = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) * 180 / pi;
        if (turn > max_turn_degrees) {
            char text[64];
            std::snprintf(text, sizeof text, "%.0f", turn);
            return "from cross-section " + number(k - 1) + " to " + number(k) + " to " + number(k + 1) +
                   " their centres turn back by " + text + " degrees (at most " +
                   std::to_string(static_cast<int>(max_turn_degrees)) + " along a river)";
        }
    }
    // Segments that are not neighbours must not meet.
    for (arma::uword i = 0; i + 1 < n; ++i)
        for (arma::uword j = i + 2; j + 1 < n; ++j) {
            // Neighbouring steps share a centre and would always meet there, hence j starts at i +
            // 2.
            const arma::mat segment = centres.rows(i, i + 1);
            if (first_crossing(segment, centres(j, 0), centres(j, 1), centres(j + 1, 0), centres(j + 1, 1)))
                return "the line through their centres crosses itself: from cross-section " + number(i) + " to " +
                       number(i + 1) + " it crosses the step from " + number(j) + " to " + number(j + 1);
        }
    return std::nullopt;
}
