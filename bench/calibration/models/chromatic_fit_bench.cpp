// Chromatic channel fit on point counts of real calibrations: a group of
// 5 to 40 chart images with about 200 corners each.
//
// The fit writes its traces to standard output; the results are reported on
// standard error so that they stay readable (stdout goes to /dev/null).

#include "bench/BenchMain.h"
#include "calibration/models/solver/camera_point_functions.h"
#include "calibration/models/solver/lm_camera_fit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <random>
#include <vector>

namespace chromatic_fit_bench {

namespace {

constexpr double kCx = 3010.0, kCy = 2005.0, kFx = 4400.0, kFy = 4390.0;

struct Pairs {
  std::vector<std::array<double, 2>> green, channel;
};

Pairs MakePairs(std::size_t count) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> px(50.0, 5950.0), py(50.0, 3950.0);
  std::normal_distribution<double> noise(0.0, 0.05);
  const double k[5] = {-2.2e-4, 9.0e-5, 1.5e-5, -1.2e-5, 3.0e-5};
  const double s = 1.00022;
  Pairs p;
  for (std::size_t i = 0; i < count; ++i) {
    const double gx = px(rng), gy = py(rng);
    double D[2];
    kelbo_pmt::distort_radial_tangential((gx - kCx) / kFx, (gy - kCy) / kFy, k, D);
    p.green.push_back({gx, gy});
    p.channel.push_back({D[0] * s * kFx + kCx + noise(rng), D[1] * s * kFy + kCy + noise(rng)});
  }
  return p;
}

void BM_ChromaticFit(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto variant = static_cast<std::int32_t>(state.range(1));
  const Pairs pairs = MakePairs(count);
  const double start[6] = {1, 0, 0, 0, 0, 0};
  std::int64_t failures = 0;
  for (auto _ : state) {
    kelbo_pmt::lm_camera_fit fit(static_cast<std::uint32_t>(count), pairs.green.begin(), pairs.channel.begin(), kCx,
                                 kCy, kFx, kFy, start, variant, 0);
    failures += fit.has_failed() ? 1 : 0;
    benchmark::DoNotOptimize(fit.unknowns().data());
  }
  state.counters["pairs"] = static_cast<double>(count);
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

BENCHMARK(BM_ChromaticFit)
    ->ArgsProduct({{1000, 3000, 8000}, {2, 4}})
    ->ArgNames({"pairs", "variant"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace chromatic_fit_bench

KESTRIN_BENCH_MAIN(
        .before =
            [](int&, char**) {
              // The fit's traces go nowhere, the table to standard error.
              return std::freopen("/dev/null", "w", stdout) ? -1 : 1;
            },
        .table = &std::cerr)
