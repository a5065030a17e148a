/*
 * Checks that the scoped guards set the x87 control word and the SSE MXCSR for a block and put
 * them back on leaving it, also through an exception. Each test first saves both registers in
 * KeepRegisters, then sets a known entry state, opens a guard and reads the registers directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "raw/simd/wz_cpu.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace {

using wz_fpu_detail::ReadControlWord;
using wz_fpu_detail::ReadMXCSR;
using wz_fpu_detail::WriteControlWord;
using wz_fpu_detail::WriteMXCSR;

// Puts both registers back whatever a test does to them.
struct KeepRegisters {
  // Captured on construction, so the object must be declared before a test writes either register.
  // Being destroyed last, it also has the final word after any guard.
  uint16_t cw = ReadControlWord();
  uint32_t mxcsr = ReadMXCSR();
  ~KeepRegisters() {
    WriteControlWord(cw);
    WriteMXCSR(mxcsr);
  }
};

TEST(FpuModeGuard, SetsAndRestoresBothWordsAlsoOnAnException) {
  KeepRegisters keep;
  const uint16_t cw = ReadControlWord();
  const uint32_t mxcsr = ReadMXCSR();
  try {
    wz_fpu_mode_guard guard(2, true, true);
    EXPECT_EQ(ReadControlWord() & 0x0F00, 0x0600);  // 53-bit, round down
    EXPECT_EQ(ReadMXCSR() & 0xE000u, 0xA000u);      // flush-to-zero, round down
    // The mask covers the exception flags and their masks but leaves out bit 6,
    // denormals-are-zero, so this line makes no demand on that bit.
    EXPECT_EQ(ReadMXCSR() & 0x1FBFu, mxcsr & 0x1FBFu);
    EXPECT_TRUE(guard.ControlWordChanged());
    EXPECT_TRUE(guard.MXCSRChanged());
    EXPECT_EQ(guard.SavedMXCSR(), mxcsr);
    throw std::runtime_error("kernel failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadControlWord(), cw);
  EXPECT_EQ(ReadMXCSR(), mxcsr);
}

TEST(FpuModeGuard, PrecisionTable) {
  KeepRegisters keep;
  struct Case {
    int32_t sampleBytes;
    bool roundDown;
    // Precision and rounding bits combined: 8 bytes rounding down gives 0x0200 + 0x0400 = 0x0600.
    uint16_t field;
  } cases[] = {{4, false, 0x0000}, {2, false, 0x0200}, {8, false, 0x0200}, {4, true, 0x0400}, {8, true, 0x0600}};
  for (const Case& c : cases) {
    // No case expects the 0x0300 precision field set here, so a guard that wrote nothing would
    // fail each one.
    WriteControlWord(0x037F);  // 64-bit precision, round to nearest
    {
      wz_fpu_mode_guard guard(c.sampleBytes, c.roundDown, false);
      EXPECT_EQ(ReadControlWord() & 0x0F00, c.field) << c.sampleBytes << " " << c.roundDown;
    }
    EXPECT_EQ(ReadControlWord(), 0x037F);
  }
}

TEST(FpuModeGuard, WritesNothingWhenTheModeIsAlreadyRight) {
  KeepRegisters keep;
  WriteControlWord(0x007F);  // 24-bit, round to nearest
  const uint32_t ftz = ReadMXCSR() | 0x8000u;
  // Clearing both rounding bits selects round to nearest, which with flush-to-zero is what the
  // guard below asks for.
  WriteMXCSR(ftz & ~0x6000u);
  wz_fpu_mode_guard guard(4, false, true);
  EXPECT_FALSE(guard.ControlWordChanged());
  EXPECT_FALSE(guard.MXCSRChanged());
}

TEST(FpuModeGuard, LeavesTheSSERegisterAloneWithoutSSE) {
  KeepRegisters keep;
  const uint32_t mxcsr = ReadMXCSR();
  // The override only removes SSE2; the record's SSE stays, so the register
  // is still used: the rule is SSE, SSE2 or SSE3.
  wz_cpu_set_sse2_override(0);
  {
    wz_fpu_mode_guard guard(4, false, true);
    EXPECT_EQ(guard.SavedMXCSR(), mxcsr);
  }
  wz_cpu_set_sse2_override(-1);
  wz_fpu_mode_guard untouched(4, false, false);
  EXPECT_FALSE(untouched.MXCSRChanged());
  // With the third argument false the saved word stays 0, unlike the guard above, which recorded
  // the register.
  EXPECT_EQ(untouched.SavedMXCSR(), 0u);
  EXPECT_EQ(ReadMXCSR(), mxcsr);
}

TEST(FpuModeGuard, SSE2KernelModeSetsFlushAndDenormalsZeroForTheCall) {
  KeepRegisters keep;
  WriteMXCSR((ReadMXCSR() & ~0xE040u) | 0x4000u);  // round up, no flushing
  const uint32_t entry = ReadMXCSR();
  try {
    wz_sse2_kernel_mode mode;
    // The processor's mask drops denormals-are-zero from the expected value where that bit is
    // unsupported.
    EXPECT_EQ(ReadMXCSR(), entry | (mxcsr_mask() & 0x8040u));
    EXPECT_EQ(ReadMXCSR() & 0x6000u, 0x4000u);
    // Volatile keeps the product from being folded at compile time, outside the mode under test.
    volatile float tiny = 1e-38f;
    volatile float product = tiny * 0.001f;  // a denormal result is flushed
    EXPECT_EQ(product, 0.0f);
    throw std::runtime_error("kernel failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadMXCSR(), entry);
}

}  // namespace
