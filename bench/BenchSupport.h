#pragma once
// What the benchmark programs share: a throw-away home folder, and a reporter that prints each
// measured time against its baseline from the same run, since only ratios compare across machines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

namespace corvana::bench {

// A fresh CORVANA_HOME for the run, so a benchmark never reads or writes the user's own files.
class BenchHome {
public:
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvana-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        ::setenv("CORVANA_HOME", m_path.c_str(), 1);
        kit::paths::reset();
        kit::UserDefaults::resetAll();
    }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Prints the usual table, then "measured / baseline = ratio" for each pair, in seconds per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string measured;
        std::string baseline;
        std::string note;  // printed after the ratio, e.g. the target
    };
    explicit RatioReporter(std::vector<Pair> pairs, std::function<void(const RatioReporter&)> epilogue = {})
        : m_pairs(std::move(pairs)), m_epilogue(std::move(epilogue)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            m_seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& p : m_pairs) {
            double a = seconds(p.measured), b = seconds(p.baseline);
            if (a <= 0 || b <= 0) continue;
            std::printf("%s %.3f ms / %s %.3f ms = %.2f%s%s\n", p.measured.c_str(), a * 1e3, p.baseline.c_str(),
                        b * 1e3, a / b, p.note.empty() ? "" : " ", p.note.c_str());
        }
        if (m_epilogue) m_epilogue(*this);
    }
    // Seconds per iteration of a benchmark of this run; 0 when it did not run.
    double seconds(const std::string& name) const {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0 : it->second;
    }

private:
    std::vector<Pair> m_pairs;
    std::function<void(const RatioReporter&)> m_epilogue;
    std::map<std::string, double> m_seconds;
};

// Runs the registered benchmarks with the reporter; the usual main() body.
inline int runBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvana::bench
