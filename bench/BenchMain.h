// The one main of every benchmark program: a program states what it does
// around Google Benchmark's run (its own flags, a child mode, set-up, the
// ratios to print, tables after the run) and KESTRIN_BENCH_MAIN(...) gives
// it a main that does the rest alike, with the ratio lines of PeerRatio.h
// after the console table.
//
//   KESTRIN_BENCH_MAIN()                                  // the run and its in-turns ratios
//   KESTRIN_BENCH_MAIN(.pairs = {{"BM_Ours", "BM_Peer"}})  // and ours over the peer's
//   KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({}))  // holding the XMP toolkit
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/PeerRatio.h"

namespace kestrin_bench {

struct MainOptions {
  // Before Google Benchmark reads the arguments: takes the program's own
  // flags out of them and sets up; 0 or more ends the program with that
  // exit code instead of a run (a child mode, a bad flag), -1 goes on.
  std::function<int(int& argc, char** argv)> before = {};
  // After the run, before the exit: tables of its own, tidying up.
  std::function<void()> after = {};
  // Pairs whose ratio, ours over the peer's, is printed after the table.
  std::vector<RatioPair> pairs = {};
  // Also every variant over its reference, by the marks of PeerRatio.h.
  bool variantRatios = false;
  // Where the console table goes (standard output if null).
  std::ostream* table = nullptr;
};

// Takes every "--NAME=VALUE" whose NAME is one of `names` out of argv,
// handing take(NAME, VALUE) each, so that Google Benchmark sees only its own.
inline void TakeFlags(int& argc, char** argv, std::initializer_list<std::string_view> names,
                      const std::function<void(std::string_view name, const std::string& value)>& take) {
  int kept = argc > 0 ? 1 : 0;
  for (int i = kept; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool taken = false;
    for (const std::string_view name : names) {
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        take(name, std::string(arg.substr(name.size() + 1)));
        taken = true;
        break;
      }
    }
    if (!taken) argv[kept++] = argv[i];
  }
  argc = kept;
}

inline void PrintRatios(const RatioReporter& reporter, const std::vector<RatioPair>& pairs) {
  for (const RatioPair& p : pairs) {
    const double ours = reporter.Seconds(p.ours), peer = reporter.Seconds(p.peer);
    if (ours <= 0 || peer <= 0) continue;
    std::printf("ratio %-40s / %-40s = %.2f\n", p.ours.c_str(), p.peer.c_str(),
                ours * p.oursScale / (peer * p.peerScale));
  }
  for (const auto& [name, ratio] : reporter.Alternated())
    std::printf("ratio %-40s (ours / peer, in turns)     = %.2f\n", name.c_str(), ratio);
}

// Every benchmark whose name holds a variant's mark ("BM_Blur_SSE2/3",
// "Resample16/SSE2") over the one named with the reference's mark instead
// ("BM_Blur/3", "Resample16/reference"), where both ran: below 1 the
// variant is faster.
inline void PrintVariantRatios(const RatioReporter& reporter) {
  const std::pair<std::string, std::string> marks[] = {{"_SSE2", ""}, {"/SSE2", "/reference"}};
  for (const auto& [name, seconds] : reporter.AllSeconds())
    for (const auto& [variant, reference] : marks) {
      const size_t at = name.find(variant);
      if (at == std::string::npos) continue;
      const std::string base = name.substr(0, at) + reference + name.substr(at + variant.size());
      const double other = reporter.Seconds(base);
      if (other > 0 && seconds > 0)
        std::printf("ratio %-44s / %-40s = %.2f\n", name.c_str(), base.c_str(), seconds / other);
      break;
    }
}

inline int RunMain(int argc, char** argv, const MainOptions& options) {
  if (options.before) {
    const int code = options.before(argc, argv);
    if (code >= 0) return code;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  if (options.table) {
    reporter.SetOutputStream(options.table);
    reporter.SetErrorStream(options.table);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatios(reporter, options.pairs);
  if (options.variantRatios) PrintVariantRatios(reporter);
  if (options.after) options.after();
  return 0;
}

}  // namespace kestrin_bench

// The program's main; the arguments, if any, initialise its MainOptions.
#define KESTRIN_BENCH_MAIN(...)                                                         \
  int main(int argc, char** argv) {                                                     \
    return kestrin_bench::RunMain(argc, argv, kestrin_bench::MainOptions{__VA_ARGS__}); \
  }
