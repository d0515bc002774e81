/*
 * Builds QGIS style documents as text, joined from string pieces without an XML library. Each
 * public function makes a symbol from option entries, puts it in a renderer and has qml wrap the
 * whole. The line layers share line_symbol and single, while the bed points and the channel spell
 * out a marker and a fill. Nothing is escaped on the way, so colours, widths and labels must hold
 * no double quote, ampersand or less-than sign.
 */
#include "core/project/results_styles.h"

#include <cstdio>

namespace
{
// Labels are switched on, and named among the style's categories, only if `labeling` is given;
// otherwise the document speaks for the symbols alone.
std::string qml(const std::string& renderer, const std::string& labeling = {})
{
    // One operand has to be a std::string here, because two literals cannot be joined with +.
    return "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'><qgis version=\"3.22.0\" styleCategories=\"" +
           std::string(labeling.empty() ? "Symbology" : "Symbology|Labeling") + "\" labelsEnabled=\"" +
           (labeling.empty() ? "0" : "1") + "\">" + renderer + labeling + "</qgis>";
}

std::string option(const char* name, const std::string& value)
{
    return "<Option type=\"QString\" name=\"" + std::string(name) + "\" value=\"" + value + "\"/>";
}

// The colour is "red,green,blue,alpha", each 0 to 255, and the width is in millimetres on the
// page, so lines keep their thickness at every zoom.
std::string line_symbol(const char* colour, const char* width)
{
    return "<symbol type=\"line\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\"><layer class=\"SimpleLine\" "
           "enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">" +
           option("line_color", colour) + option("line_width", width) + option("line_width_unit", "MM") +
           option("line_style", "solid") + option("capstyle", "round") + "</Option></layer></symbol>";
}

// QGIS takes the symbol named "0" for this renderer, so the symbol passed in must carry that name.
std::string single(const std::string& symbol)
{
    return "<renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\"><symbols>" +
           symbol + "</symbols></renderer-v2>";
}

} // namespace

// The bed points coloured by depth, light to dark blue; points above the water (a bank's
// slope, a fill above the level) in a class of their own, in orange.
std::string depth_style()
{
    // Nine bounds for eight classes: class k runs from bounds[k] to bounds[k + 1] with the colour
    // and label of the same index. For k = 3 that is 0.5 to 1, "158,202,225" and "0.5 - 1 m". The
    // outer bounds only stand for open ends. A new class needs an entry in all three arrays and a
    // higher loop limit.
    const double bounds[] = {-1000, 0, 0.25, 0.5, 1, 1.5, 2, 3, 1000};
    const char* colours[] = {"240,140,40",  "222,235,247", "198,219,239", "158,202,225",
                             "107,174,214", "66,146,198",  "33,113,181",  "8,69,148"};
    const char* labels[] = {"above the water", "0 - 0.25 m", "0.25 - 0.5 m", "0.5 - 1 m",
                            "1 - 1.5 m",       "1.5 - 2 m",  "2 - 3 m",      ">= 3 m"};
    std::string ranges, symbols;
    for (int k = 0; k < 8; ++k) {
        char range[200];
        std::snprintf(range, sizeof range, "<range lower=\"%g\" upper=\"%g\" symbol=\"%d\" label=\"%s\" render=\"true\"/>",
                      bounds[k], bounds[k + 1], k, labels[k]);
        ranges += range;
        // The symbol's name is the number its range refers to; this alone ties a colour to its
        // depths.
        symbols += "<symbol type=\"marker\" name=\"" + std::to_string(k) +
                   "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\"><layer class=\"SimpleMarker\" enabled=\"1\" "
                   "pass=\"0\" locked=\"0\"><Option type=\"Map\">" +
                   option("color", std::string(colours[k]) + ",255") + option("name", "circle") +
                   option("outline_style", "no") + option("size", "1.4") + option("size_unit", "MM") +
                   "</Option></layer></symbol>";
    }
    // The attribute must be the field that write_bed_points fills, depth_m.
    return qml("<renderer-v2 type=\"graduatedSymbol\" attr=\"depth_m\" graduatedMethod=\"GraduatedColor\" "
               "symbollevels=\"0\" enableorderby=\"0\" forceraster=\"0\"><ranges>" +
               ranges + "</ranges><symbols>" + symbols + "</symbols></renderer-v2>");
}

// The cross-sections red, each labelled with its number.
std::string cross_section_style()
{
    // The label is the plain field "number", not an expression, with a white buffer so that it
    // stays legible over the terrain.
    const std::string labels =
        "<labeling type=\"simple\"><settings calloutType=\"simple\"><text-style fieldName=\"number\" "
        "isExpression=\"0\" fontSize=\"10\" fontSizeUnit=\"Point\" textColor=\"200,20,20,255\" fontWeight=\"75\">"
        "<text-buffer bufferDraw=\"1\" bufferSize=\"0.8\" bufferSizeUnits=\"MM\" bufferColor=\"255,255,255,255\"/>"
        "</text-style><placement placement=\"2\" dist=\"1\" distUnits=\"MM\"/><rendering/></settings></labeling>";
    return qml(single(line_symbol("220,30,30,255", "0.6")), labels);
}

// The outline only: no fill to hide what lies under it.
std::string channel_style()
{
    // Brush style "no" leaves the area unpainted; the outline is drawn from its own options.
    return qml(single("<symbol type=\"fill\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\"><layer "
                      "class=\"SimpleFill\" enabled=\"1\" pass=\"0\" locked=\"0\"><Option type=\"Map\">" +
                      option("style", "no") + option("color", "0,0,0,0") + option("outline_color", "20,60,160,255") +
                      option("outline_style", "solid") + option("outline_width", "0.5") +
                      option("outline_width_unit", "MM") + "</Option></layer></symbol>"));
}

std::string thalweg_style()
{
    // The widest of the line styles, so the thalweg stands out among the lines it crosses.
    return qml(single(line_symbol("255,200,0,255", "0.8")));
}

std::string centre_line_style()
{
    return qml(single(line_symbol("30,90,220,255", "0.5")));
}

std::string fill_line_style()
{
    // The thinnest, as many of these lines can lie between two cross-sections.
    return qml(single(line_symbol("120,120,120,255", "0.26")));
}

