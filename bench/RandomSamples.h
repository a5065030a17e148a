#pragma once
// Reproducible noise for benchmark images: the same samples on every run, so
// that figures taken on different days time the same work.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin_bench {

inline std::vector<std::uint16_t> RandomSamples16(std::size_t count, std::uint32_t seed = 12345) {
  std::vector<std::uint16_t> samples(count);
  for (std::uint16_t& v : samples) {
    seed = seed * 1664525u + 1013904223u;
    v = std::uint16_t(seed >> 16);
  }
  return samples;
}

}  // namespace kestrin_bench
