#pragma once
// How QGIS draws the results' layers, as QGIS's own style files (QML): the results
// GeoPackage keeps them as its layers' default styles, and the QGIS project uses them too.

#include <string>

// The bed points coloured by depth below the water, light to dark blue; points above the
// water in a class of their own.
std::string depth_style();
// The cross-sections red, labelled by number.
std::string cross_section_style();
// The channel's outline without fill.
std::string channel_style();
// The thalweg as a yellow line.
std::string thalweg_style();
// The centre line the bed between sections followed, a thin blue line.
std::string centre_line_style();
// The report's fill lines across the channel, thin grey lines.
std::string fill_line_style();
