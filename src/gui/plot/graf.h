#pragma once
// The terrain plot and the interactive definition of cross-sections, in the graphics
// window. Both are modal: they return once the user has pressed a key (or closed the
// window) and the window is closed. Matrices come by reference: a terrain of millions of
// points is never copied.

#include <optional>
#include <string>
#include <vector>

#include <armadillo>

// One change made in Edit XSs: its name for Undo ("move bank 2 of XS 4") and the
// cross-sections after it.
struct xs_edit_step
{
    std::string name;
    arma::mat xs;
};

class GRAF
{
public:
    GRAF() = default;
    virtual ~GRAF() = default;

    // The terrain coloured by elevation and shaded (W toggles plain white points), the
    // site's bed points, in plan view, the whole terrain fitting the window. Shows
    // "Channel has not been created yet!!" first when there is no site. Any other key
    // closes. Returns 0.
    // With the RUN's cross-section table, the site's points are coloured by their depth below
    // the water (light shallow, dark deep) with a legend; without it they are red.
    // `say_no_site` false leaves the message out (it was said for this terrain already).
    int show_terrain(const arma::mat& terrain, const arma::mat& site, const arma::mat& xs_table = arma::mat(),
                     bool say_no_site = true);

    // The user clicks the two ends of `count` cross-sections on the terrain, over the
    // `existing` cross-sections (drawn numbered); each new one is numbered as its first bank
    // is clicked, a line at the bottom says which cross-section and bank the next click is,
    // and Backspace or Ctrl+Z takes the last click back. Enter after both banks of at least
    // one cross-section finishes with those clicked so far. The result has two rows x, y per
    // cross-section (at most `count`) in terrain metres, in click order. Escape or closing
    // the window cancels: no result.
    std::optional<arma::mat> define_cross_sections(const arma::mat& terrain, int count,
                                                   const arma::mat& existing = arma::mat());

    // Edits the cross-sections `xs` (x, y, z) on the terrain: a bank point dragged moves
    // where it is let go; a click on one selects it, and the next click moves it there; D deletes the selected cross-section, R reverses its
    // banks, I inserts a new one after it (its two banks clicked next), U and Page Up / Page
    // Down renumber it one place earlier or later; Ctrl+Z takes the last of these edits back
    // and Ctrl+Y gives it again. A key not named, or Enter, finishes; Escape or closing the
    // window cancels: no result. The result is every edit kept, in order (none when nothing
    // changed). Points that were moved or added have z = NaN, for the caller's lowest-point
    // search.
    std::optional<std::vector<xs_edit_step>> edit_cross_sections(const arma::mat& terrain, const arma::mat& xs);
};
