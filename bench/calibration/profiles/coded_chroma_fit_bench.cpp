// The coded colour differences' fit alone, on planes of the size and make
// of the ten 1800 x 1200 JPEGs the window's "Generate Profiles" benchmark
// takes: some 535000 coefficients each, steps of 2 to 10 levels, templates
// spread over three decades (the shifts of blocks near and far from edges
// and the centre), a scale well within its own error of zero and nearly
// every coefficient quantised to zero; beside each the shifts' higher
// templates, of the size the light's second and third slopes give (the
// slope's times the radius and its square), so that the second fit, with
// the higher terms, runs as the program runs it. On one thread (the fit's
// parts on the pool otherwise) and on OpenCV's default.

#include "bench/BenchMain.h"
#include "calibration/profiles/CodedChromaScale.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

#include <array>
#include <cmath>
#include <random>

namespace coded_chroma_fit_bench {

namespace {

CodedChromaSamples MakeSamples(size_t count) {
  std::mt19937 random(20270101);
  std::uniform_real_distribution<double> decades(std::log(20.0), std::log(40000.0));
  std::normal_distribution<double> error(0, 0.45);
  std::uniform_real_distribution<double> radii(0, 1080);
  const double steps[] = {2, 3, 5, 6, 7, 10}, scales[] = {5e-7, -2.5e-7};
  CodedChromaSamples samples;
  for (size_t plane = 0; plane < 2; ++plane)
    for (size_t k = 0; k < count; ++k) {
      const double unit = (random() & 1 ? 1 : -1) * std::exp(decades(random));
      const double step = steps[random() % 6];
      CodedChromaPlane& p = samples.planes[plane];
      p.unitShift.push_back(unit);
      p.index.push_back(static_cast<int32_t>(std::lround((scales[plane] * unit + error(random)) / step)));
      p.step.push_back(step);
      const double radius = radii(random);
      p.secondShift.push_back(static_cast<float>(unit * radius));
      p.thirdShift.push_back(static_cast<float>(unit * radius * radius));
      p.radius.push_back(static_cast<float>(radius));
    }
  return samples;
}

void BM_CodedChromaFit(benchmark::State& state) {
  static const CodedChromaSamples samples = MakeSamples(535000);
  const int threads = cv::getNumThreads();
  if (state.range(0) == 1) cv::setNumThreads(1);
  std::array<double, 2> scales{}, errors{};
  int64_t failures = 0;
  for (auto _ : state) {
    failures += FitCodedChromaDifferences(samples, scales, errors) ? 0 : 1;
    benchmark::DoNotOptimize(scales.data());
  }
  cv::setNumThreads(threads);
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations() * 2 * 535000);
}

BENCHMARK(BM_CodedChromaFit)->ArgName("one_thread")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace coded_chroma_fit_bench

KESTRIN_BENCH_MAIN()
