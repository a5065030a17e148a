// How our time compares with a peer's measured in the same run: "ratio" is
// ours divided by the peer's (below 1 means we are faster). BenchMain.h
// prints the ratios after the console table.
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

}  // namespace kestrin_bench
