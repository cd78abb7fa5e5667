#pragma once
// The benchmarks' main: runs what is registered, and exits with 1 when any benchmark failed (its setup called
// SkipWithError), after printing every row. A benchmark that cannot measure what its name says then fails the
// run, instead of leaving a row without a time among rows that pass.
//
//   PW_BENCHMARK_MAIN()              in place of BENCHMARK_MAIN()
//   return pw::bench::Run(argc, argv);   from a main of one's own
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace pw::bench {

// Passes every run on to the reporter the command line asks for, noting the failed ones.
template <typename Base>
class FailureNoting : public Base {
 public:
  using Base::Base;
  void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
    for (const auto& run : runs) failed += run.error_occurred ? 1 : 0;
    Base::ReportRuns(runs);
  }
  int failed = 0;
};

inline int Finish(int failed) {
  if (failed == 0) return 0;
  std::fprintf(stderr, "%d benchmark%s failed\n", failed, failed == 1 ? "" : "s");
  return 1;
}

inline int Run(int argc, char** argv) {
  std::string_view format = "console";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0) format = arg.substr(19);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int failed = 0;
  if (format == "json") {
    FailureNoting<benchmark::JSONReporter> reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    failed = reporter.failed;
  } else {
    FailureNoting<benchmark::ConsoleReporter> reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    failed = reporter.failed;
  }
  benchmark::Shutdown();
  return Finish(failed);
}

}  // namespace pw::bench

#define PW_BENCHMARK_MAIN()            \
  int main(int argc, char** argv) {    \
    return pw::bench::Run(argc, argv); \
  }
