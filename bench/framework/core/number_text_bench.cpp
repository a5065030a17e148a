// Numbers as text and back beside the C library: NumberToText against
// snprintf "%.13Lg", DecimalToText against the same half-away-from-zero
// rounding and snprintf "%.*Lf", TextToNumber against strtod_l in the C
// locale, on one set of doubles of every magnitude.
#include <benchmark/benchmark.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/PeerRatio.h"
#include "framework/core/text/CString.h"
#include "framework/core/text/NumberText.h"

namespace number_text_bench {

namespace {

// Pairs framework conversions with C library runs on the same input, and passes the pairs to the
// bench main. Values makes 1024 doubles once from a fixed seed, and Texts turns them into strings
// with NumberToText, so both parsers read identical text. The C formatting runs also build a
// CString from their buffer, which adds the cost of making a string. A pass covers the whole set,
// so a reported time is for 1024 conversions.
const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-8, 12);
    std::vector<double> out(1024);
    for (double& v : out) v = mantissa(random) * std::pow(10.0, exponent(random));
    return out;
  }();
  return values;
}

const std::vector<Tarvo::CString>& Texts() {
  static const std::vector<Tarvo::CString> texts = [] {
    std::vector<Tarvo::CString> out;
    for (double v : Values()) out.push_back(Tarvo::NumberToText(v));
    return out;
  }();
  return texts;
}

constexpr int kDigits = 3;

void BM_NumberToText(benchmark::State& state) {
  for (auto _ : state)
    for (double v : Values()) benchmark::DoNotOptimize(Tarvo::NumberToText(v));
}
BENCHMARK(BM_NumberToText);

void BM_SnprintfG13(benchmark::State& state) {
  char buffer[64];
  for (auto _ : state)
    for (double v : Values()) {
      // The L in the format requires a long double argument, hence the cast.
      std::snprintf(buffer, sizeof(buffer), "%.13Lg", static_cast<long double>(v));
      benchmark::DoNotOptimize(Tarvo::CString(buffer));
    }
}
BENCHMARK(BM_SnprintfG13);

void BM_DecimalToText(benchmark::State& state) {
  for (auto _ : state)
    for (double v : Values()) benchmark::DoNotOptimize(Tarvo::DecimalToText(v, kDigits, true));
}
BENCHMARK(BM_DecimalToText);

void BM_SnprintfFixed(benchmark::State& state) {
  char buffer[512];
  const double scale = std::pow(10.0, kDigits);
  for (auto _ : state)
    for (double v : Values()) {
      // std::round takes halves away from zero, whereas printf alone would normally take an exact
      // tie to even. For 0.0625, 62.5 becomes 63 and the text is 0.063, not 0.062.
      const double rounded = std::round(v * scale) / scale;
      std::snprintf(buffer, sizeof(buffer), "%.*Lf", kDigits, static_cast<long double>(rounded));
      benchmark::DoNotOptimize(Tarvo::CString(buffer));
    }
}
BENCHMARK(BM_SnprintfFixed);

void BM_TextToNumber(benchmark::State& state) {
  for (auto _ : state)
    for (const Tarvo::CString& text : Texts()) {
      double value = 0;
      Tarvo::TextToNumber(text, value);
      benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TextToNumber);

void BM_StrtodCLocale(benchmark::State& state) {
  // Created once outside the loop, so only parsing is timed. Naming the C locale keeps the full
  // stop as decimal point whatever locale the process uses.
  const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  for (auto _ : state)
    for (const Tarvo::CString& text : Texts()) benchmark::DoNotOptimize(strtod_l(text.GetUTF8(), nullptr, c));
  freelocale(c);
}
BENCHMARK(BM_StrtodCLocale);

}  // namespace

}  // namespace number_text_bench

KESTRIN_BENCH_MAIN(.pairs = {{"BM_NumberToText", "BM_SnprintfG13"},
                             {"BM_DecimalToText", "BM_SnprintfFixed"},
                             {"BM_TextToNumber", "BM_StrtodCLocale"}})
