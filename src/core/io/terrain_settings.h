#pragma once
// How a terrain is read: which LAS classes and flagged points, which points near the
// cross-sections, and the coordinate system it is taken to have when its file names none.

#include <string>
#include <vector>

struct terrain_settings
{
    std::vector<int> las_classes; // empty: ground and water (every point when a file has neither)
    bool keep_flagged = false;    // a LAS terrain's points flagged withheld or overlap taken too
    // Metres around the cross-sections' outline within which terrain points are kept when
    // cross-sections are there as the terrain is read; 0 keeps every point.
    double corridor = 0;
    // The coordinate system results get when the terrain carries none (EPSG code or WKT;
    // empty: none); GIS cross-sections are compared with it then.
    std::string crs;

    bool operator==(const terrain_settings&) const = default;
};
