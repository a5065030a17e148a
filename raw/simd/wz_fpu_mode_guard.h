// Scoped floating-point modes for the pixel kernels: the x87 precision and
// rounding (and, when asked, the SSE rounding and flush-to-zero) are fixed for
// the guard's lifetime and put back when it ends, also by an exception.
#pragma once

#include <cstdint>

#include "raw/simd/wz_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define WZ_FPU_X86 1
#else
#define WZ_FPU_X86 0
#endif

namespace wz_fpu_detail {
#if WZ_FPU_X86
inline uint16_t ReadControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void WriteControlWord(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }
inline bool HasSSE() {
  const wz_cpu_features f = wz_cpu_current();
  return f.SSE || f.SSE2 || f.SSE3;
}
inline uint32_t ReadMXCSR() { return _mm_getcsr(); }
inline void WriteMXCSR(uint32_t v) { _mm_setcsr(v); }
#else
inline uint16_t ReadControlWord() { return 0; }
inline void WriteControlWord(uint16_t) {}
inline bool HasSSE() { return false; }
inline uint32_t ReadMXCSR() { return 0; }
inline void WriteMXCSR(uint32_t) {}
#endif
}  // namespace wz_fpu_detail

class wz_fpu_mode_guard {
 public:
  // sampleBytes 4 selects 24-bit x87 precision, anything else 53-bit (64-bit
  // is never chosen); roundDown rounds toward minus infinity instead of to
  // nearest; useSSE also sets the SSE register (flush-to-zero on).
  wz_fpu_mode_guard(int32_t sampleBytes, bool roundDown, bool useSSE) {
    if (useSSE && wz_fpu_detail::HasSSE()) {
      savedMXCSR_ = wz_fpu_detail::ReadMXCSR();
      uint32_t v = (savedMXCSR_ & ~0x6000u) | 0x8000u;
      if (roundDown) v |= 0x2000u;
      if (v != savedMXCSR_) {
        wz_fpu_detail::WriteMXCSR(v);
        mxcsrChanged_ = true;
      }
    }
    const uint16_t old = wz_fpu_detail::ReadControlWord();
    uint16_t cw = uint16_t(old & 0xF0FFu);
    if (roundDown) cw |= 0x0400u;
    if (sampleBytes != 4) cw |= 0x0200u;
    if (WZ_FPU_X86 && cw != old) {
      savedControlWord_ = old;
      controlWordChanged_ = true;
      wz_fpu_detail::WriteControlWord(cw);
    }
  }
  ~wz_fpu_mode_guard() {
    if (mxcsrChanged_) wz_fpu_detail::WriteMXCSR(savedMXCSR_);
    if (controlWordChanged_) wz_fpu_detail::WriteControlWord(savedControlWord_);
  }
  wz_fpu_mode_guard(const wz_fpu_mode_guard&) = delete;
  wz_fpu_mode_guard& operator=(const wz_fpu_mode_guard&) = delete;

  bool ControlWordChanged() const { return controlWordChanged_; }
  bool MXCSRChanged() const { return mxcsrChanged_; }
  uint32_t SavedMXCSR() const { return savedMXCSR_; }

 private:
  uint16_t savedControlWord_ = 0;
  uint32_t savedMXCSR_ = 0;
  bool controlWordChanged_ = false;
  bool mxcsrChanged_ = false;
};

// Writes the held SSE register value back when it goes out of scope; the
// kernel that owns it stores the value it read on entry.
class wz_mxcsr_guard {
 public:
  explicit wz_mxcsr_guard(uint32_t saved = 0) : saved_(saved) {}
  ~wz_mxcsr_guard() { wz_fpu_detail::WriteMXCSR(saved_); }
  wz_mxcsr_guard(const wz_mxcsr_guard&) = delete;
  wz_mxcsr_guard& operator=(const wz_mxcsr_guard&) = delete;
  uint32_t saved_;
};

// The SSE register convention of the float SSE2 raw kernels: for the call,
// flush-to-zero and denormals-are-zero wherever the processor allows them;
// rounding and exception masks as found; the entry value restored on every
// exit.
class wz_sse2_kernel_mode {
 public:
  wz_sse2_kernel_mode() : restore_(wz_fpu_detail::ReadMXCSR()) {
    wz_fpu_detail::WriteMXCSR(restore_.saved_ | (mxcsr_mask() & 0x8040u));
  }
  wz_sse2_kernel_mode(const wz_sse2_kernel_mode&) = delete;
  wz_sse2_kernel_mode& operator=(const wz_sse2_kernel_mode&) = delete;

 private:
  wz_mxcsr_guard restore_;
};
