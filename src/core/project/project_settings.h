#pragma once
// Every setting a user can set, as one value: how the site is built (the RUN's settings),
// how the terrain is read, how a DEM is made, and the parameters a comparison handed back.
// The Settings dialog takes it and gives it back, a project file keeps it whole, the batch
// command starts from a project's and puts over it only the options typed.
//
// A new setting goes into one of the parts below, with its control in the dialog, its key
// in the project file and its option in the batch command; nothing else copies it.

#include <optional>

#include <armadillo>

#include "core/dem/dem_settings.h"
#include "core/io/terrain_settings.h"
#include "core/model/settings.h"

struct project_settings
{
    run_settings run;
    terrain_settings terrain;
    dem_settings dem;
    std::optional<arma::rowvec> comparison_params; // what a comparison or its fit found
};

bool operator==(const project_settings& a, const project_settings& b);

// What a change of settings asks of a terrain already read: read again for its LAS points
// (classes, flagged points) or for its corridor.
struct terrain_rereading
{
    bool las_points = false;
    bool corridor = false;
};
terrain_rereading terrain_rereading_for(const project_settings& before, const project_settings& after);
