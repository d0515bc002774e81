#pragma once
// The benchmarks' big terrain: 5 million "x y z" lines (about 140 MB) with national-grid
// coordinates and two decimals, always the same bytes. Written once into build/bench-data as
// terrain_5M.xyz. QUENDAL_BENCH_POINTS=N makes a smaller one (terrain_N.xyz), so that a quick
// run checks the benchmarks work.

#include <string>

// How many points the terrain has, and the name it goes by in files ("5M", or the count).
long bench_terrain_points();
std::string bench_terrain_label();

std::string bench_terrain_text();

// The same points as a LAS 1.2 file of point format 1, class 2 (ground), in centimetres,
// its header declaring their extent: each coordinate loads to the same double as its text.
std::string bench_terrain_las();
