// Shared by the raster benchmarks: a console reporter that remembers every run's pixel (or
// item) rate and, at the end, prints each benchmark's rate as a fraction of the memset
// benchmark of the same frame measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // base: the name of the memset benchmark; pixel counters are compared with it.
  void PrintRatios(const std::string& base) const {
    auto b = rates_.find(base);
    if (b == rates_.end() || b->second <= 0) return;
    std::printf("\nRates relative to %s (%.2f G pixels/s):\n", base.c_str(), b->second / 1e9);
    for (const auto& [name, rate] : rates_)
      std::printf("  %-48s %10.3f M/s  %8.3f %%\n", name.c_str(), rate / 1e6, 100.0 * rate / b->second);
  }

private:
  std::map<std::string, double> rates_;
};

inline int RunWithRatios(int argc, char** argv, const char* base) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(base);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio
