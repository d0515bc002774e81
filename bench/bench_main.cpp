// Benchmarks, each ours beside a named baseline in the same run; after the table the
// ratio of their rates is printed. A benchmark run several times (Repetitions) counts with
// its best run: on a shared machine other work only ever adds time, so the best run is the
// steadiest estimate of the code's own cost, for ours and the baseline alike.
// Run with scripts/bench.sh (it needs a display: Xvfb).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "bench_pairs.h"

namespace
{
// Collects each benchmark's best items per second while printing the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("items_per_second");
            if (run.run_type != Run::RT_Iteration || counter == run.counters.end())
                continue;
            best& b = rates_[run.benchmark_name()];
            b.rate = std::max(b.rate, counter->second.value);
            ++b.runs;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        for (const bench_pair& pair : bench_pairs()) {
            const auto ours = rates_.find(pair.ours), base = rates_.find(pair.baseline);
            if (ours == rates_.end() || base == rates_.end() || base->second.rate <= 0)
                continue;
            std::printf("%-34s %8.2f times the rate of %s%s\n", pair.ours.c_str(),
                        ours->second.rate / base->second.rate, pair.baseline.c_str(),
                        ours->second.runs > 1 || base->second.runs > 1 ? " (best runs)" : "");
        }
    }

private:
    struct best
    {
        double rate = 0;
        int runs = 0;
    };
    std::map<std::string, best> rates_;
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
