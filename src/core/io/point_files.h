#pragma once
// Point tables as files: the terrain and cross-section points that Quendal reads as text,
// and the site (and other point tables) that it writes. No GUI code here; errors are QuendalError
// with the file's name and, for text, the line.

#include <armadillo>
#include <optional>
#include <string>

#include "core/io/whitespace_loader.h"
#include "core/quendal_error.h"

enum class site_format
{
    arma, // Armadillo's text format: "ARMA_MAT_TXT_FN008", "rows cols", one row per line
    xyz,  // "x y z" lines, the shortest digits that read back exactly
    csv,  // a header line "x,y,z", then "x,y,z" lines, the shortest digits that read back exactly
};

// Loads a matrix from whitespace-separated text (reading stops at the first empty line),
// comma- or semicolon-separated text (the first line decides which), or Armadillo's own
// text and binary formats; on text of numbers it gives the matrix Armadillo's loader gives.
// A UTF-8 byte-order mark and a first line of names are skipped; anything that is not text
// of numbers is refused, with the line at fault. `progress` hears how far a
// whitespace-separated file has got and may cancel it (load_cancelled is thrown then; the
// caller keeps what it had). `first_line`, when given, receives the file's line of row 0.
arma::mat load_matrix(const std::string& path, const load_progress& progress = {},
                      unsigned long* first_line = nullptr);

// Writes the site in the chosen format. An existing file is replaced only once the new one
// is completely written, so a failed save never leaves a half-written file behind.
void save_site(const arma::mat& site, const std::string& path, site_format format);

// Writes any matrix as whitespace-separated text, the shortest digits that read back exactly, one row per line;
// `load_matrix` reads it back exactly. Replaces an existing file only once complete.
void save_text_matrix(const arma::mat& matrix, const std::string& path);

// The shortest text that reads back to the same double: 244.68, not 244.68000000000001.
std::string number_text(double value);

// Writes `text` as the whole file, replaced only once complete.
void write_text_file(const std::string& text, const std::string& path);

// A path's extension in lower case, without its dot ("" when it has none).
std::string lower_extension(const std::string& path);

// The format a file name asks for by its extension: ".txt" arma, ".xyz", ".csv"; none for
// any other extension.
std::optional<site_format> site_format_of(const std::string& path);

// The same, with arma for a name without a known extension.
inline site_format site_format_for(const std::string& path)
{
    return site_format_of(path).value_or(site_format::arma);
}
