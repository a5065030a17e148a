// The engine's processor record, reduced to the one flag its early users
// (the JPEG codec, the colour engine's kernel table) ask for.
#pragma once

#include <atomic>
#include <cstdint>

namespace wz_cpu_detail {
// -1: not probed yet; 0 or 1: the answer. Tests force either answer so that
// the SSE2 and the scalar paths both run on one machine.
inline std::atomic<int> gHasSSE2{-1};

inline int Probe() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse2") ? 1 : 0;
#else
  return 0;
#endif
}
}  // namespace wz_cpu_detail

inline uint8_t wz_cpu_has_sse2() {
  int v = wz_cpu_detail::gHasSSE2.load(std::memory_order_relaxed);
  if (v < 0) {
    v = wz_cpu_detail::Probe();
    wz_cpu_detail::gHasSSE2.store(v, std::memory_order_relaxed);
  }
  return static_cast<uint8_t>(v);
}

// Overrides the probe: 0 or 1 forces the answer, -1 probes the processor again.
inline void wz_cpu_set_sse2_override(int value) {
  wz_cpu_detail::gHasSSE2.store(value < 0 ? wz_cpu_detail::Probe() : (value ? 1 : 0), std::memory_order_relaxed);
}
