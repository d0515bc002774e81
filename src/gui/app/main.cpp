// Quendal's entry point. --help is answered here, before the toolkit needs a display;
// everything else is the application object's.

#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>

#include "gui/app/quendal_app.h"
#include "gui/app/start_options.h"

wxIMPLEMENT_APP_NO_MAIN(QuendalApp);

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (parse_start_options(args).help) {
        std::fputs(start_usage(), stdout);
        return 0;
    }
    return wxEntry(argc, argv);
}
