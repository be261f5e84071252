/*
 * ratios.h - what every benchmark program that compares itself with a peer
 * shares: runs the registered benchmarks repeated and interleaved, keeps each
 * one's median rate (frames/s, realtime_x or bytes_per_second, whichever it
 * reports) and prints "ours / peer" lines at the end.  Header only: each
 * folder of bench/ is a program of its own.
 */
#ifndef BENCH_SUPPORT_RATIOS_H
#define BENCH_SUPPORT_RATIOS_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_ratios {

inline std::map<std::string, double> &Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

// The median rate of a benchmark in this run (the single run's figure
// without repetitions), 0 when it did not run.
inline double Rate(const std::string &name)
{
    auto it = Rates().find(name);
    return it == Rates().end() ? 0.0 : it->second;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && !(run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                continue;
            for (const char *counter : {"frames/s", "realtime_x", "bytes_per_second"}) {
                auto it = run.counters.find(counter);
                if (it != run.counters.end()) {
                    Rates()[run.run_name.function_name] = it->second.value;
                    break;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the registered benchmarks `repetitions` times each, interleaved so
// that a busy machine slows them alike (flags given override), reporting
// only the aggregates.
inline void RunInterleaved(int argc, char **argv, int repetitions = 5)
{
    std::vector<char *> args(argv, argv + argc);
    static std::string count;
    count = "--benchmark_repetitions=" + std::to_string(repetitions);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {count.data(), interleave, aggregates});
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

// "ours / peer: 1.23 (note)", or that the pair was not measured.
inline void PrintRatio(const char *ours, const char *peer, const char *note)
{
    const double a = Rate(ours), b = Rate(peer);
    if (a <= 0.0 || b <= 0.0) {
        std::printf("%s / %s: not measured in this run\n", ours, peer);
        return;
    }
    std::printf("%s / %s: %.2f (%s)\n", ours, peer, a / b, note);
}

}  // namespace bench_ratios

#endif
