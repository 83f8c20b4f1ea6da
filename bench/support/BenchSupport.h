// What the benchmark programs share: a short default run with plain output, and a
// reporter that keeps one counter of every run for the summary lines printed after the
// table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Initialises the library with --benchmark_min_time=MinTime unless the caller gave one,
// and without colour codes (the summary lines must start their lines). False on an
// argument the library does not know.
inline bool Initialize(int argc, char** argv, const char* MinTime) {
  static std::string minTimeArg;
  static char noColour[] = "--benchmark_color=false";
  std::vector<char*> args(argv, argv + argc);
  bool hasMinTime = false;
  for (int i = 1; i < argc; ++i) hasMinTime |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
  if (!hasMinTime) {
    minTimeArg = std::string("--benchmark_min_time=") + MinTime;
    args.push_back(minTimeArg.data());
  }
  args.push_back(noColour);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Keeps the named counter of every run (a rate counter's seconds scaled by Scale).
class TCounterReporter : public benchmark::ConsoleReporter {
 public:
  explicit TCounterReporter(std::string Counter, double Scale = 1e9)
      : benchmark::ConsoleReporter(OO_Tabular), FCounter(std::move(Counter)), FScale(Scale) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs) {
      auto it = r.counters.find(FCounter);
      if (it != r.counters.end() && !r.error_occurred) FValues[r.benchmark_name()] = it->second.value * FScale;
    }
    ConsoleReporter::ReportRuns(Runs);
  }

  // The value of the named run in printf Format, or "-" when that run did not happen.
  std::string Value(const std::string& Name, const char* Format) const {
    auto it = FValues.find(Name);
    if (it == FValues.end()) return "-";
    char text[64];
    std::snprintf(text, sizeof text, Format, it->second);
    return text;
  }

 private:
  std::string FCounter;
  double FScale;
  std::map<std::string, double> FValues;
};

}  // namespace bench
