#include "core/model/settings.h"

int site_type_number(site_kind kind)
{
    return static_cast<int>(kind) + 1;
}

std::optional<site_kind> site_kind_numbered(int number)
{
    if (number < 1 || number > 3)
        return std::nullopt;
    return static_cast<site_kind>(number - 1);
}
