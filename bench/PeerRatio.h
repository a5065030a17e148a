// A benchmark main that, after the usual console table, prints how our time
// compares with a peer's time measured in the same run: "ratio" is ours
// divided by the peer's (below 1 means we are faster).
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrin_bench {

struct RatioPair {
  std::string ours;  // full benchmark names, as printed
  std::string peer;
  double oursScale = 1.0;  // multiplies our time first, e.g. a per-item cost
  double peerScale = 1.0;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& r : reports) {
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
        const auto ratio = r.counters.find("ratio");
        if (ratio != r.counters.end()) fAlternated.emplace_back(r.benchmark_name(), ratio->second.value);
        // Processor seconds per iteration, whatever unit the benchmark prints in:
        // on a loaded machine they hold steadier than wall time, and every
        // pair compared runs on one thread.
        fSeconds[r.benchmark_name()] = r.cpu_accumulated_time / double(r.iterations);
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // Seconds per iteration of a benchmark that ran (or of a peer timed
  // outside), or a negative number.
  double Seconds(const std::string& name) const {
    const auto it = fSeconds.find(name);
    if (it != fSeconds.end()) return it->second;
    const auto outside = OutsideSeconds().find(name);
    return outside == OutsideSeconds().end() ? -1.0 : outside->second;
  }

  // Times a peer program measured itself, by the name its ratio pair uses.
  static std::map<std::string, double>& OutsideSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
  }

  // Every benchmark that ran, by name, with its seconds per iteration.
  const std::map<std::string, double>& AllSeconds() const { return fSeconds; }

  // The ratios that alternating benchmarks measured themselves.
  const std::vector<std::pair<std::string, double>>& Alternated() const { return fAlternated; }

 private:
  std::map<std::string, double> fSeconds;
  std::vector<std::pair<std::string, double>> fAlternated;
};

// Times `ours` and `peer` in turns, round after round, so that a load that
// comes and goes while the benchmark runs weighs on both alike; the
// counters give each side's milliseconds a round and "ratio", ours over the
// peer's. Processor time of this thread, or wall time for work that runs on
// several threads.
inline void AlternateWithPeer(benchmark::State& state, const std::function<void()>& ours,
                              const std::function<void()>& peer, bool wallTime = false) {
  const clockid_t clock = wallTime ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
  auto now = [clock] {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  double oursSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    const double t0 = now();
    ours();
    const double t1 = now();
    peer();
    const double t2 = now();
    oursSeconds += t1 - t0;
    peerSeconds += t2 - t1;
  }
  const double rounds = double(state.iterations());
  state.counters["ours_ms"] = oursSeconds * 1e3 / rounds;
  state.counters["peer_ms"] = peerSeconds * 1e3 / rounds;
  state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0;
}

// Records the processor time a peer running in another process measured for
// one round of the work.
inline void NoteOutsideSeconds(const std::string& name, double seconds) {
  RatioReporter::OutsideSeconds()[name] = seconds;
}

// Runs the selected benchmarks and prints one ratio line per pair whose two
// sides both ran, and one per alternating benchmark.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const RatioPair& p : pairs) {
    const double ours = reporter.Seconds(p.ours), peer = reporter.Seconds(p.peer);
    if (ours <= 0 || peer <= 0) continue;
    std::printf("ratio %-40s / %-40s = %.2f\n", p.ours.c_str(), p.peer.c_str(),
                ours * p.oursScale / (peer * p.peerScale));
  }
  for (const auto& [name, ratio] : reporter.Alternated())
    std::printf("ratio %-40s (ours / peer, in turns)     = %.2f\n", name.c_str(), ratio);
  return 0;
}

// Runs the selected benchmarks and prints, for every benchmark whose name
// holds a variant's mark ("BM_Blur_SSE2/3", "Resample16/SSE2"), its time over
// that of the one named with the reference's mark instead ("BM_Blur/3",
// "Resample16/reference"), when both ran: below 1 the variant is faster.
inline int RunWithVariantRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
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
  return 0;
}

}  // namespace kestrin_bench
