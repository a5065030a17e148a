// Test support for SSE2 kernels: planes laid out as the render pipe lays out
// its buffers, inputs that reach the corners of the number formats, and the
// checks every vector form must pass against its reference.
//
// A KernelPlane is what a pipe buffer hands a kernel: rows padded to whole
// 16-byte blocks plus one block, a 32-byte head before the first row, and a
// first sample `phase` samples past a 16-byte boundary (every plane of a call
// gets the same phase, as AlignPhaseWith arranges in the pipe). Guard bytes
// lie before the head and past the last row; with `pageEnd` the last row's
// padding ends instead at an inaccessible page, so a read or write past the
// padding faults.
//
// A vector form may read and write the samples of the 16-byte blocks that
// hold a row's area (the slack) but nothing else: OutsideBlocksUnchanged
// checks that, ExpectArea checks the area against a per-sample oracle.
//
// The harness is compiled into a test program by naming
// tests/support/KernelHarness.cpp among its sources.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kestrin_test {

template <typename T>
class KernelPlane {
 public:
  KernelPlane(uint32_t rows, uint32_t cols, uint32_t phase, bool pageEnd = false);
  ~KernelPlane();
  KernelPlane(const KernelPlane&) = delete;
  KernelPlane& operator=(const KernelPlane&) = delete;

  uint32_t Rows() const { return fRows; }
  uint32_t Cols() const { return fCols; }
  uint32_t Phase() const { return fPhase; }
  // Samples per block of 16 bytes.
  static constexpr uint32_t kBlock = 16 / sizeof(T);

  T* Data() { return fData; }
  const T* Data() const { return fData; }
  int32_t RowStep() const { return int32_t(fRowStep); }
  // Column c may reach into the row's padding (negative down to -phase).
  T& At(uint32_t r, int32_t c) { return fData[ptrdiff_t(r) * ptrdiff_t(fRowStep) + c]; }
  const T& At(uint32_t r, int32_t c) const { return fData[ptrdiff_t(r) * ptrdiff_t(fRowStep) + c]; }

  // Every sample of the rows, padding included, from `fill` (called in
  // memory order); the guards keep their pattern. A template rather than a
  // std::function: unoptimised, its calls took more time than the samples'
  // draws.
  template <typename Source>
  void Fill(Source&& fill) {
    for (size_t i = 0; i < fSamples; ++i) fRowsStart[i] = fill();
  }
  // The same samples as another plane of the same shape.
  void CopyFrom(const KernelPlane& other);

  // Guards intact, and every sample outside the blocks of the rows' areas as
  // in `before` (a plane of the same shape that the kernel did not touch).
  ::testing::AssertionResult OutsideBlocksUnchanged(const KernelPlane& before) const;

 private:
  bool InBlocks(size_t sampleIndex) const;

  uint32_t fRows, fCols, fPhase;
  size_t fRowStep;
  size_t fSamples = 0;  // of the rows, from the first row's block start
  unsigned char* fMap = nullptr;
  size_t fMapBytes = 0;
  unsigned char* fGuardLow = nullptr;  // the head and the guard before it
  unsigned char* fGuardHigh = nullptr;
  size_t fGuardLowBytes = 0, fGuardHighBytes = 0;
  T* fRowsStart = nullptr;  // the 16-byte boundary at or before the first sample
  T* fData = nullptr;
};

extern template class KernelPlane<float>;
extern template class KernelPlane<int16_t>;
extern template class KernelPlane<uint16_t>;
extern template class KernelPlane<uint8_t>;

// Values at the corners of the formats: +-0, denormals, the smallest normal,
// NaN, +-inf, 1 and -1 and their neighbours, the largest finite values.
const std::vector<float>& SpecialFloats();
// -32768, 32767, 0, +-1 and the values around the signed coding's zero.
const std::vector<int16_t>& SpecialInt16();

// What std::uniform_real_distribution<float>(lo, hi) draws, without the
// cost its general form has in unoptimised test code.
float UniformFloat(std::mt19937& rng, float lo, float hi);
// Uniform in [lo, hi), or with probability `specialShare` a special value.
float RandomFloat(std::mt19937& rng, float lo, float hi, double specialShare);
int16_t RandomInt16(std::mt19937& rng, double specialShare);

// Ulps between two floats: NaN and NaN 0 apart, NaN and a number (or two
// infinities of different sign) never close; +0 and -0 0 apart.
uint32_t UlpDistance(float a, float b);
// What flush-to-zero and denormals-are-zero make of a float.
float FlushDenormal(float v);
// True when the processor lets the kernels set denormals-are-zero.
bool DenormalsAreZeroAvailable();

// Scalar models of one single-precision SSE operation in the float kernels'
// mode: a denormal operand reads as zero where the processor allows it, and
// a result that is tiny before rounding (the processor's test) becomes a zero
// of its sign.
float SseIn(float v);
float SseAdd(float a, float b);
float SseSub(float a, float b);
float SseMul(float a, float b);

// Checks every area sample of `got` with accept(row, col, value); the message
// names the first few that fail.
template <typename T>
::testing::AssertionResult ExpectArea(const KernelPlane<T>& got,
                                      const std::function<bool(uint32_t, uint32_t, T)>& accept);

// The SSE control and mask bits (the exception flags aside) the test thread
// had at construction, compared after a kernel ran.
class MxcsrWatch {
 public:
  MxcsrWatch();
  ::testing::AssertionResult Unchanged() const;

 private:
  uint32_t fControl;
};

// The shapes a vector form meets: every phase of the sample size (0-3 for
// float, 0-7 for 16-bit), at each phase every count 0 to 40 with one to five
// rows, a share of the counts 41 to 257 (all of them over the phases), an
// empty call and one call against an inaccessible page.
struct KernelCase {
  uint32_t rows, cols, phase;
  bool pageEnd;
  uint32_t seed;
};
std::vector<KernelCase> KernelCases(uint32_t sampleBytes);
std::string Describe(const KernelCase& c);

}  // namespace kestrin_test
