// The process event queue: posting throughput with four posting threads
// while the UI thread drains, and the time from a post on another thread
// to the event running on the UI thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"

namespace event_queue_bench {

namespace {

using Tarvo::CProcess;
using Tarvo::CProcessEvent;

class CountEvent : public CProcessEvent {
 public:
  CountEvent(std::atomic<long>& counter, std::int8_t priority) : CProcessEvent(priority), fCounter(counter) {}
  void Run() override { fCounter.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<long>& fCounter;
};

void BM_PostFromFourThreads(benchmark::State& state) {
  constexpr int kThreads = 4;
  const int perThread = static_cast<int>(state.range(0));
  CProcess process;
  std::atomic<long> ran{0};
  for (auto _ : state) {
    ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
      posters.emplace_back([&, t] {
        for (int i = 0; i < perThread; ++i)
          process.PostEvent(new CountEvent(ran, static_cast<std::int8_t>((i + t) % 3)));
      });
    const long total = static_cast<long>(kThreads) * perThread;
    while (ran.load(std::memory_order_relaxed) < total)
      process.Pump(CProcess::kNeverBlock | CProcess::kNoMouseTracking);
    for (auto& poster : posters) poster.join();
  }
  state.SetItemsProcessed(state.iterations() * kThreads * perThread);
}
BENCHMARK(BM_PostFromFourThreads)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

class StampEvent : public CProcessEvent {
 public:
  StampEvent(std::chrono::steady_clock::time_point posted, std::atomic<long long>& latency)
      : fPosted(posted), fLatency(latency) {}
  void Run() override {
    fLatency = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - fPosted).count();
  }

 private:
  std::chrono::steady_clock::time_point fPosted;
  std::atomic<long long>& fLatency;
};

// The UI thread waits in its blocking message wait, as an idle program
// does; the post must wake it.
void BM_PostToRunLatency(benchmark::State& state) {
  CProcess process;
  std::atomic<long long> latency{-1};
  double totalNs = 0;
  for (auto _ : state) {
    latency = -1;
    std::thread poster([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      process.PostEvent(new StampEvent(std::chrono::steady_clock::now(), latency));
    });
    while (latency.load() < 0) process.Pump(CProcess::kNoMouseTracking);
    poster.join();
    totalNs += static_cast<double>(latency.load());
  }
  state.counters["latency_us"] = benchmark::Counter(totalNs / 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PostToRunLatency)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace event_queue_bench

KESTRIN_BENCH_MAIN()
