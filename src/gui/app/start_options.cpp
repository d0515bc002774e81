#include "gui/app/start_options.h"

#include <map>

start_options parse_start_options(const std::vector<std::string>& args)
{
    start_options o;
    const std::map<std::string, std::string*> takes_value = {
        {"--dmt", &o.dmt}, {"--xs", &o.xs}, {"--q", &o.q}, {"--n", &o.n}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            if (o.dmt.empty())
                o.dmt = arg;
            else
                o.problems.push_back("Start-up: \"" + arg + "\" is a second terrain file; it is not loaded");
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option = takes_value.find(name);
        if (option == takes_value.end()) {
            o.problems.push_back("Start-up: the option \"" + name + "\" is unknown and was ignored");
            continue;
        }
        if (equals != std::string::npos)
            *option->second = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            *option->second = args[++i];
        else
            o.problems.push_back("Start-up: the option \"" + name + "\" needs a value and was ignored");
    }
    return o;
}

const char* start_usage()
{
    return "Usage: quendal [FILE] [--dmt FILE] [--xs FILE] [--q Q] [--n N]\n"
           "  FILE, --dmt FILE  load this terrain file, as Load DMT does (a .quendal project opens as the project)\n"
           "  --xs FILE         load these cross-section points, as Load XSs does\n"
           "  --q Q             the flow rate Q in m3/s\n"
           "  --n N             Manning's roughness coefficient n\n";
}
