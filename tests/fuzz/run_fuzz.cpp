// Fuzz target: bytes as cross-section points and settings. A RUN must hand back a site of
// finite numbers or refuse with QuendalError; never crash or read outside its matrices.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "core/model/diagnostics.h"
#include "core/model/run.h"

namespace
{
struct reader
{
    const std::uint8_t* data;
    std::size_t size;

    double number()
    {
        double value = 0;
        if (size >= sizeof value) {
            std::memcpy(&value, data, sizeof value);
            data += sizeof value;
            size -= sizeof value;
        }
        return value;
    }
    int small(int low, int high)
    {
        if (size == 0)
            return low;
        const int value = low + data[0] % (high - low + 1);
        ++data;
        --size;
        return value;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::ostream nowhere(nullptr);
    set_diagnostic_sink(nowhere);
    reader in{data, size};
    run_settings settings;
    settings.site_type = static_cast<site_kind>(in.small(0, 2));
    settings.n_points_in_xs = in.small(0, 40);
    settings.n_points_between_xs = in.small(0, 30);
    settings.depth_step = in.small(1, 99) / 100.0;
    const double Q = in.number(), n = in.number();
    const int rows = in.small(0, 12);
    arma::mat xs(static_cast<arma::uword>(rows), 3);
    for (double& v : xs)
        v = in.number();
    try {
        const run_result r = run_model(xs, Q, n, settings);
        if (!r.site_points.is_finite())
            std::abort(); // a site that is not finite must never be handed back
    } catch (const QuendalError&) {
    }
    return 0;
}
