#pragma once
// A saved working session, `.quendal`: a small versioned text file of sections and
// `key = value` lines that a person can read and a diff can show.
//
//   # Quendal project
//   version = 1
//   [terrain]
//   file = valley_dmt.las        (relative to the project file where it lies below it; a
//                                 terrain of several files has a line for each)
//   las_classes = 2,9
//   corridor = 50                (absent: every point)
//   keep_flagged = yes           (absent: no)
//   crs = 32633
//   [cross_sections]             (the points themselves: a project is whole)
//   512037 1043136 244.85
//   ...
//   [deep_banks]                 (the cross-sections whose deep bank was given)
//   3 = 2 thalweg                (cross-section 3: bank 2, from a thalweg, a field or an edit)
//   [run]
//   q = 40
//   n = 0.035
//   site_type = 3
//   points_in_xs = 20
//   points_between_xs = 20
//   depth_step = 0.01
//   params = 1.0654,-0.08152,0.11097,1.47
//   formula = root | manning
//   bend_term = river | map      (absent: map, the term of projects saved before it)
//   [comparison]
//   params = ...                 (the parameters a comparison or fit handed back)
//   [dem]
//   cell = 1                     (absent: not chosen)
//   cells = centre | edge
//   taper = 20                   (absent: the end's width)
//   bed_between = channel | sections   (absent: sections)
//   water_tolerance = 0.05
//
// Numbers are written in the shortest form that reads back to the same double, so a project
// saved and opened again gives the same site bit for bit. Keys this version does not know
// are kept out of the project and reported; a later version's file opens with a note.

#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "core/model/deep_bank.h"
#include "core/project/project_settings.h"

inline constexpr int project_file_version = 1;

struct project_file
{
    std::string terrain;         // the terrain file's path (absolute once read), or empty
    std::vector<std::string> more_terrain; // the other files of a terrain of several
    arma::mat xs_points = arma::mat(0, 3); // (braces would make the row 0, 3)
    arma::vec xs_deep_marks;     // the deep banks given (see deep_bank.h); empty: none
    std::string q, n;            // as typed: "40", or empty when not given
    project_settings settings; // every key the file has; the defaults for those it has not
    std::vector<std::string> notes; // what reading it had to say (unknown keys, a newer version)
};

// Writes the project, replacing the file only once complete. Paths below the project's
// folder are written relative to it.
void save_project_file(const project_file& p, const std::string& path);

// The text save_project_file writes for `path`.
std::string project_file_text(const project_file& p, const std::string& path);

// Reads a project; throws QuendalError naming the file, the line and what is wrong.
project_file read_project_file(const std::string& path);

// Whether `path` names a project file (by its extension, .quendal).
bool is_project_path(const std::string& path);
