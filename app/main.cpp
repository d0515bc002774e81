// Quendal's entry point.

#include "quendal_app.h"

wxIMPLEMENT_APP(QuendalApp);
