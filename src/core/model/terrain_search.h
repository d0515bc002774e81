#pragma once
// Finding the lowest terrain elevation within a radius of many points. A uniform grid of
// cells over the terrain lets each point look only at the terrain near it; the plain scan
// of every terrain point is kept as the reference the grid must match exactly.

#include <cstdint>
#include <memory>

#include <armadillo>

// For each point (columns x, y), the lowest z of the terrain points (columns x, y, z)
// strictly closer than `radius`; NaN elevations count only when nothing else is near.
// Throws QuendalError naming the first point that has no terrain point within the radius.
// The work of the grid is bounded by the rim of each disc, not its area: a radius wider than
// the terrain costs each point a step. `steps`, when given, grows by every terrain point,
// cell and block of cells looked at.
arma::mat lowest_points_by_grid(const arma::mat& points, const arma::mat& terrain, double radius,
                                std::uint64_t* steps = nullptr);
arma::mat lowest_points_by_scan(const arma::mat& points, const arma::mat& terrain, double radius);

// The same by whichever is quicker for the work: the scan for a few points, the grid for many.
arma::mat lowest_points(const arma::mat& points, const arma::mat& terrain, double radius);

class terrain_grid;

// A grid over one terrain matrix, built once and kept with it, that answers the search for
// any points and any radius exactly as the plain scan does. It refers to the matrix: the
// matrix must outlive it and stay unchanged; `serves` tells whether it still fits a matrix.
class terrain_index
{
public:
    explicit terrain_index(const arma::mat& terrain);
    ~terrain_index();
    terrain_index(const terrain_index&) = delete;
    terrain_index& operator=(const terrain_index&) = delete;

    bool serves(const arma::mat& terrain) const;
    arma::mat lowest_points(const arma::mat& points, double radius, std::uint64_t* steps = nullptr) const;

private:
    const arma::mat* terrain_;
    std::unique_ptr<terrain_grid> grid_;
};
