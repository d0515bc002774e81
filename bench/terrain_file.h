#pragma once
// The benchmarks' big terrain: 5 million "x y z" lines (about 140 MB) with national-grid
// coordinates and two decimals, always the same bytes. Written once into build/bench-data.

#include <string>

std::string five_million_point_terrain();

// The same points as a LAS 1.2 file of point format 1, class 2 (ground), in centimetres:
// each coordinate loads to the same double as its text.
std::string five_million_point_las();
