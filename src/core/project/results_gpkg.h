#pragma once
// The results of a RUN as a GeoPackage for GIS: the cross-sections with their hydraulics,
// the channel's outline, the site's bed points with their depth below the water, and the
// thalweg, in the project's coordinate system, the site styled by depth for QGIS.

#include <string>

#include "core/project/project.h"
#include "core/project/qgis_project.h"

// Writes the layers "cross_sections", "channel", "bed_points" and "thalweg", each with its
// description and default style. Refuses (input_refused) before a RUN; the file is replaced
// only once it is complete. `report` is the RUN's hydraulic report, with what a DEM made
// from it carries when one was made (the project's own report otherwise).
void write_results_gpkg(const project& p, const std::string& path);
void write_results_gpkg(const project& p, const std::string& path, const std::vector<hydraulic_line>& report);

// With a DEM whose bed between sections followed the channel: its outline (a ring, rows x,
// y) is the layer "channel", its centre line the layer "centre_line", and the report's lines
// between the cross-sections, with their hydraulics, the layer "fill_lines".
struct channel_followed
{
    arma::mat outline, centreline;
};
void write_results_gpkg(const project& p, const std::string& path, const std::vector<hydraulic_line>& report,
                        const channel_followed* channel);

// What a QGIS project of these results shows: the GeoPackage, the DEM when one was written,
// the results' coordinate system and the reach's elevations (the bed's lowest to the
// highest bank) for the DEM's colours.
qgis_project_inputs qgis_project_of(const project& p, const std::string& gpkg, const std::string& dem);
