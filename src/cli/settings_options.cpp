#include "cli/settings_options.h"

#include "core/io/las_reader.h"
#include "core/dem/dem_raster.h"

std::string& settings_options::text()
{
    return texts_.emplace_back();
}

number_option& settings_options::number(const std::string& name, const number_rule& rule)
{
    return numbers_.emplace_back(number_option{name, &rule, 0, {}});
}

void settings_options::when_typed(CLI::Option* option, std::function<void(project_settings&)> put)
{
    settings_.push_back({option, std::move(put)});
}

void settings_options::add_run_options(CLI::App* app)
{
    std::string& site_type = text();
    when_typed(app->add_option("--site-type", site_type, "Site type 1, 2 or 3 (default 3)")->check(CLI::IsMember({"1", "2", "3"})),
               [&site_type](project_settings& s) { s.run.site_type = *site_kind_numbered(std::stoi(site_type)); });
    const auto count = [this, app](const char* name, const number_rule& rule, const std::string& help, int run_settings::*field) {
        number_option& option = number(name, rule);
        when_typed(add_number(app, option, help), [&option, field](project_settings& s) { s.run.*field = option.count(); });
    };
    count("--points-in-xs", rules::points_in_xs, "Points in a cross-section (default 20)", &run_settings::n_points_in_xs);
    count("--points-between-xs", rules::points_between_xs, "Points between cross-sections (default 20)",
          &run_settings::n_points_between_xs);
    number_option& step = number("--depth-step", rules::depth_step);
    when_typed(add_number(app, step, "Depth iteration step (default 0.01)"),
               [&step](project_settings& s) { s.run.depth_step = step.value(); });
    std::vector<std::string>& params = lists_.emplace_back();
    when_typed(add_params(app, params), [&params](project_settings& s) { s.run.params = params_row(params); });
    std::string& formula = text();
    when_typed(app->add_option("--formula", formula,
                               "Discharge: root, A (R S)^(1/2) / n (default), or manning, A R^(2/3) S^(1/2) / n")
                   ->check(CLI::IsMember({"root", "manning"})),
               [&formula](project_settings& s) {
                   s.run.formula = formula == "manning" ? discharge_formula::manning : discharge_formula::root_radius;
               });
    std::string& bend = text();
    when_typed(app->add_option("--bend-term", bend,
                               "The shaping equation's angle term: river, the change of direction between "
                               "consecutive cross-sections (default), or map, the compass angles of earlier results")
                   ->check(CLI::IsMember({"river", "map"})),
               [&bend](project_settings& s) { s.run.bend = bend == "map" ? bend_term::map : bend_term::river; });
}

void settings_options::add_terrain_options(CLI::App* app, bool corridor)
{
    if (corridor) {
        number_option& distance = number("--corridor", rules::non_negative);
        when_typed(add_number(app, distance,
                              "Keep only the terrain points within this many metres of the cross-sections' outline"),
                   [&distance](project_settings& s) { s.terrain.corridor = distance.value(); });
    }
    std::string& classes = text();
    when_typed(add_classes(app, classes),
               [&classes](project_settings& s) { s.terrain.las_classes = read_las_classes(classes, "--classes"); });
    bool& keep = flags_.emplace_back(false);
    when_typed(add_keep_flagged(app, keep), [&keep](project_settings& s) { s.terrain.keep_flagged = keep; });
}

void settings_options::add_dem_options(CLI::App* app, bool cell)
{
    std::string& crs = text();
    crs_ = &crs;
    when_typed(app->add_option("--crs", crs, "Coordinate system when the terrain has none: EPSG code or WKT"),
               [this](project_settings& s) { s.terrain.crs = this->crs(); });
    std::string& align = text();
    when_typed(app->add_option("--align", align, "centre (default: for a lattice terrain and a cell a whole multiple of its spacing, cell edges "
                                                "halfway between its points) or edge (edges at whole multiples of the cell); "
                                                "either way a point on an edge counts half in each cell, so the points a "
                                                "cell averages have their centroid at its centre")
                   ->check(CLI::IsMember({"centre", "edge"})),
               [&align](project_settings& s) {
                   s.dem.alignment = align == "edge" ? cell_alignment::edge : cell_alignment::centre;
               });
    std::string& fill = text();
    when_typed(app->add_option("--fill", fill, "Who fills the cells without a point within two cells of one: gdal "
                                               "(default: GDAL's fill) or own (the same inverse-distance rule on "
                                               "every core, without GDAL's passes along rows and columns)")
                   ->check(CLI::IsMember({"gdal", "own"})),
               [&fill](project_settings& s) { s.dem.fill = fill == "own" ? gap_filler::own : gap_filler::gdal; });
    number_option& taper = number("--taper", rules::non_negative);
    when_typed(add_number(app, taper, "Transition beyond each end in metres (default: the end's width; 0: none)"),
               [&taper](project_settings& s) { s.dem.taper = taper.value(); });
    number_option& dry_cut = number("--max-dry-cut", rules::non_negative);
    when_typed(add_number(app, dry_cut,
                          "The most ground above the water level the bed may cut away, in m3 (default: 10 % of the "
                          "water the channel holds); more is refused"),
               [&dry_cut](project_settings& s) { s.dem.max_dry_cut = dry_cut.value(); });
    std::string& between = text();
    when_typed(app->add_option("--bed-between", between,
                               "channel (default: the bed follows the channel the terrain shows, or --banks, in "
                               "channel coordinates, each profile carrying Q) or sections (the site the RUN built; a "
                               "project saved before this choice keeps it)")
                   ->check(CLI::IsMember({"channel", "sections"})),
               [&between](project_settings& s) {
                   s.dem.between = between == "sections" ? bed_between::sections : bed_between::channel;
               });
    number_option& tolerance = number("--water-tolerance", rules::non_negative);
    when_typed(add_number(app, tolerance,
                          "How far above the water surface the terrain still counts as the channel's water, in metres "
                          "(default 0.05)"),
               [&tolerance](project_settings& s) { s.dem.water_tolerance = tolerance.value(); });
    if (cell) {
        number_option& size = number("--cell", rules::positive);
        when_typed(add_number(app, size, "Cell size in metres (default: the project's, else a raster terrain's own cells)"),
                   [&size](project_settings& s) { s.dem.cell = size.value(); });
    }
}

project_settings settings_options::applied_to(project_settings value) const
{
    for (const typed_setting& setting : settings_)
        if (setting.option->count())
            setting.put(value);
    return value;
}

std::string settings_options::crs() const
{
    if (!crs_ || crs_->empty())
        return {};
    if (crs_wkt_of(*crs_, "--crs").empty())
        throw input_refused("--crs: \"" + *crs_ + "\" is blank; give an EPSG code such as 5514 or EPSG:32633, or WKT.");
    return *crs_;
}
