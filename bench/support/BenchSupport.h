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
// and without colour codes (the summary lines must start their lines). With Repetitions,
// unless the caller gave a count, every benchmark runs that many times in random order
// among the others, so that peers meet the same load on a shared machine, and only the
// aggregates are shown. False on an argument the library does not know.
inline bool Initialize(int argc, char** argv, const char* MinTime, int Repetitions = 0) {
  static std::string minTimeArg, repetitionsArg;
  static char noColour[] = "--benchmark_color=false";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](const char* Flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], Flag, std::strlen(Flag)) == 0) return true;
    return false;
  };
  if (!given("--benchmark_min_time")) {
    minTimeArg = std::string("--benchmark_min_time=") + MinTime;
    args.push_back(minTimeArg.data());
  }
  if (Repetitions > 0 && !given("--benchmark_repetitions")) {
    repetitionsArg = "--benchmark_repetitions=" + std::to_string(Repetitions);
    args.push_back(repetitionsArg.data());
    args.push_back(interleave);
    args.push_back(aggregatesOnly);
  }
  args.push_back(noColour);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Keeps the named counter of every run (a rate counter's seconds scaled by Scale); of a
// repeated run, the median.
class TCounterReporter : public benchmark::ConsoleReporter {
 public:
  explicit TCounterReporter(std::string Counter, double Scale = 1e9)
      : benchmark::ConsoleReporter(OO_Tabular), FCounter(std::move(Counter)), FScale(Scale) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      auto it = r.counters.find(FCounter);
      if (it != r.counters.end() && !r.error_occurred) FValues[r.run_name.str()] = it->second.value * FScale;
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
