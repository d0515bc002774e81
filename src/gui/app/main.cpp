// Quendal's entry point.

#include "gui/app/quendal_app.h"

wxIMPLEMENT_APP(QuendalApp);
