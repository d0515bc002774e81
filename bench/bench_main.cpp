// Benchmarks, each ours beside a named baseline in the same run; after the table the
// ratio of their rates is printed. Run with scripts/bench.sh (it needs a display: Xvfb).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "bench_pairs.h"

namespace
{
// Collects each benchmark's items per second while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("items_per_second");
            if (counter != run.counters.end())
                rates_[run.benchmark_name()] = counter->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        for (const bench_pair& pair : bench_pairs()) {
            const auto ours = rates_.find(pair.ours), base = rates_.find(pair.baseline);
            if (ours == rates_.end() || base == rates_.end() || base->second <= 0)
                continue;
            std::printf("%-34s %8.1f times the rate of %s\n", pair.ours.c_str(),
                        ours->second / base->second, pair.baseline.c_str());
        }
    }

private:
    std::map<std::string, double> rates_;
};
} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp());
    wxEntryStart(argc, argv);
    wxTheApp->CallOnInit();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
