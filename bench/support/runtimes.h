#pragma once
// For benchmarks that print a summary of their own after Google Benchmark's console report
// (ratios between sizes, or against a reference implementation).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace vxbench
{

// The middle of the values (0 for none).
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The console report, keeping the times of every measured run (one a repetition) by function
// name, then by its argument (0 where it has none), for the summary a subclass prints in
// Finalize().
class RunTimesReporter : public benchmark::ConsoleReporter
{
public:
    struct Times {
        std::vector<double> real;
        std::vector<double> cpu;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            Times &times
                = m_times[run.run_name.function_name][std::atoi(run.run_name.args.c_str())];
            times.real.push_back(run.GetAdjustedRealTime());
            times.cpu.push_back(run.GetAdjustedCPUTime());
        }
    }

protected:
    std::map<std::string, std::map<int, Times>> m_times;
};

} // namespace vxbench
