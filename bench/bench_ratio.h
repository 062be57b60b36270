// Shared by the raster benchmarks: a console reporter that remembers every run's pixel (or
// item) rate and, at the end, prints each benchmark's rate as a fraction of the memset
// benchmark of the same frame measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  // With --benchmark_repetitions the median of the repetitions stands for a benchmark;
  // otherwise its one run does. Other aggregates (mean, stddev, cv) are not rates.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[name] = it->second.value;
      } else {
        rates_[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // base: the name of the memset benchmark; pixel counters are compared with it.
  void PrintRatios(const std::string& base) const {
    std::map<std::string, double> rates = rates_;
    for (const auto& [name, rate] : medians_) rates[name] = rate;
    auto b = rates.find(base);
    if (b == rates.end() || b->second <= 0) return;
    std::printf("\nRates relative to %s (%.2f G pixels/s)%s:\n", base.c_str(), b->second / 1e9,
                medians_.empty() ? "" : ", medians of the repetitions");
    for (const auto& [name, rate] : rates)
      std::printf("  %-48s %10.3f M/s  %8.3f %%\n", name.c_str(), rate / 1e6,
                  100.0 * rate / b->second);
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> medians_;
};

// Ratios come from runs measured side by side: unless the command line says otherwise, every
// benchmark runs three times and the runs of all benchmarks are interleaved in a random order
// (so the memset base and the others meet the same load of the machine), and the medians
// count.
inline int RunWithRatios(int argc, char** argv, const char* base) {
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
  };
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char repeat[] = "--benchmark_repetitions=3";
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
  if (!given("--benchmark_repetitions")) args.push_back(repeat);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(base);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio
