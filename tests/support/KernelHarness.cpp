/*
 * Maps guarded sample planes for kernels to work on, draws the numbers that fill them, and judges
 * the planes afterwards. KernelCases gives the shapes and seeds, and a caller's generator carries
 * the random state through the draws, so a seed repeats its inputs. A copy made with CopyFrom
 * before the kernel runs is the reference OutsideBlocksUnchanged needs; ExpectArea looks only at
 * the samples inside the area. The Sse functions model single operations in double precision, for
 * oracles that must agree with flushed arithmetic.
 */
#include "tests/support/KernelHarness.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <type_traits>

#include "raw/simd/wz_cpu.h"

namespace kestrin_test {

namespace {

// Head and guard are both multiples of 16 bytes; the constructor relies on that to put the first
// row on a 16-byte boundary.
constexpr size_t kHeadBytes = 32;
constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuard = 0xA5;

size_t RoundUp(size_t v, size_t m) { return (v + m - 1) / m * m; }

template <typename T>
std::string Show(T v) {
  // Nine significant digits identify a float uniquely, and the bits tell apart what the digits
  // can't, such as two NaNs. The copy of 4 bytes assumes that float is the only floating-point
  // sample type.
  if constexpr (std::is_floating_point_v<T>) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08" PRIx32 ")", double(v), bits);
    return text;
  } else {
    return std::to_string(v);
  }
}

}  // namespace

// The extra block leaves room for the phase, which is below kBlock after the modulo. Five floats
// give a step of 8 + 4 = 12, so even at phase 3 the area ends at 8, inside its own row.
template <typename T>
KernelPlane<T>::KernelPlane(uint32_t rows, uint32_t cols, uint32_t phase, bool pageEnd)
    : fRows(rows), fCols(cols), fPhase(phase % kBlock) {
  // The pipe's padded width: whole blocks and one block more.
  fRowStep = RoundUp(cols, kBlock) + kBlock;
  // A plane of no rows still gets the storage of one, so its pointers and guards stay valid while
  // Rows() reports 0.
  fSamples = size_t(rows > 0 ? rows : 1) * fRowStep;
  const size_t rowBytes = fSamples * sizeof(T);
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t used = kGuardBytes + kHeadBytes + rowBytes + (pageEnd ? 0 : kGuardBytes);
  const size_t open = RoundUp(used, page);
  // With pageEnd one more page follows the open ones. Two rows of 29 floats have a step of 36 and
  // take 288 bytes; with the 96 in front that is 384, so 4096-byte pages give a mapping of 8192.
  fMapBytes = open + (pageEnd ? page : 0);
  void* map = mmap(nullptr, fMapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  fMap = static_cast<unsigned char*>(map);
  unsigned char* start = fMap;
  if (pageEnd) {
    mprotect(fMap + open, page, PROT_NONE);
    // Counted back from the protected page, so that the last row's padding ends exactly there. In
    // the example above the guard starts at 3712 and the rows at 3808. Row bytes are whole blocks,
    // which keeps the rows aligned.
    start = fMap + open - (kGuardBytes + kHeadBytes + rowBytes);
  }
  fGuardLow = start;
  fGuardLowBytes = kGuardBytes + kHeadBytes;
  fRowsStart = reinterpret_cast<T*>(start + fGuardLowBytes);
  fGuardHigh = start + fGuardLowBytes + rowBytes;
  fGuardHighBytes = pageEnd ? 0 : kGuardBytes;
  std::memset(fGuardLow, kGuard, fGuardLowBytes);
  std::memset(fGuardHigh, kGuard, fGuardHighBytes);
  fData = fRowsStart + fPhase;
  std::fill_n(fRowsStart, fSamples, T(0));
}

template <typename T>
KernelPlane<T>::~KernelPlane() {
  if (fMap) munmap(fMap, fMapBytes);
}

template <typename T>
void KernelPlane<T>::CopyFrom(const KernelPlane& other) {
  // Planes with a different number of samples are left as they were, without a message; the guards
  // are never copied.
  if (other.fSamples == fSamples) std::memcpy(fRowsStart, other.fRowsStart, fSamples * sizeof(T));
}

template <typename T>
bool KernelPlane<T>::InBlocks(size_t index) const {
  // Without an area no block may be touched, so an empty call must leave every sample alone.
  if (fCols == 0 || fRows == 0) return false;
  const size_t c = index % fRowStep;
  // Counted from the row's block start, not from the first sample. Six floats at phase 1 end at 7,
  // rounded up to 8: indices 0 to 7 are slack or area, and 8 to 11 of the 12 must not change.
  return c < RoundUp(fPhase + fCols, kBlock);
}

template <typename T>
::testing::AssertionResult KernelPlane<T>::OutsideBlocksUnchanged(const KernelPlane& before) const {
  for (size_t i = 0; i < fGuardLowBytes; ++i) {
    if (fGuardLow[i] != kGuard)
      return ::testing::AssertionFailure() << "the head or the guard before it changed at byte "
                                           << (ptrdiff_t(i) - ptrdiff_t(fGuardLowBytes)) << " of the first row";
  }
  for (size_t i = 0; i < fGuardHighBytes; ++i) {
    if (fGuardHigh[i] != kGuard)
      return ::testing::AssertionFailure() << "the guard past the last row changed at byte " << i;
  }
  // Must come before the loop, which indexes both planes with this plane's count.
  if (before.fSamples != fSamples) return ::testing::AssertionFailure() << "planes of different shapes";
  for (size_t i = 0; i < fSamples; ++i) {
    if (InBlocks(i)) continue;
    // Compares bits, not values: an untouched NaN counts as equal, and +0 turned into -0 counts as
    // a change.
    if (std::memcmp(&fRowsStart[i], &before.fRowsStart[i], sizeof(T)) != 0) {
      return ::testing::AssertionFailure() << "sample outside the blocks changed: row " << i / fRowStep << ", column "
                                           << (ptrdiff_t(i % fRowStep) - ptrdiff_t(fPhase)) << ", "
                                           << Show(before.fRowsStart[i]) << " became " << Show(fRowsStart[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

template class KernelPlane<float>;
template class KernelPlane<int16_t>;
template class KernelPlane<uint16_t>;
template class KernelPlane<uint8_t>;

const std::vector<float>& SpecialFloats() {
  using L = std::numeric_limits<float>;
  // The random draws pick by index, so adding or moving an entry changes the inputs that existing
  // seeds produce.
  static const std::vector<float> values = {
      0.0f,
      -0.0f,
      L::denorm_min(),
      -L::denorm_min(),
      L::min() - L::denorm_min(),  // the largest denormal
      -(L::min() - L::denorm_min()),
      L::min(),
      -L::min(),
      L::quiet_NaN(),
      -L::quiet_NaN(),
      L::infinity(),
      -L::infinity(),
      1.0f,
      -1.0f,
      std::nextafter(1.0f, 0.0f),
      std::nextafter(1.0f, 2.0f),
      std::nextafter(-1.0f, 0.0f),
      std::nextafter(-1.0f, -2.0f),
      0.5f,
      L::max(),
      -L::max(),
      L::epsilon(),
  };
  return values;
}

const std::vector<int16_t>& SpecialInt16() {
  static const std::vector<int16_t> values = {-32768, 32767, 0, 1, -1, -32767, 32766, 16384, -16384, 255, 256};
  return values;
}

namespace {

// The draws of std::uniform_real_distribution<double>(0, 1) and <float>
// from a 32-bit generator, written out as the standard library makes them:
// test sources are built unoptimised, where its general form works out a
// logarithm for every sample, most of the kernel harnesses' time.
double UnitDouble(std::mt19937& rng) {
  // The first draw is the low word and the second the high one; swapping them would change every
  // sequence.
  double sum = double(rng());
  sum += double(rng()) * 4294967296.0;
  const double u = sum / 18446744073709551616.0;
  // The sum can round up to 2^64. Staying below 1 means that a specialShare of 1 always picks a
  // special value, as a share of 0 never does.
  return u >= 1.0 ? std::nextafter(1.0, 0.0) : u;
}

}  // namespace

float UniformFloat(std::mt19937& rng, float lo, float hi) {
  float u = float(rng()) / 4294967296.0f;
  // The largest draw, 4294967295, rounds to 2^32 as a float and would give exactly 1.
  if (u >= 1.0f) u = std::nextafter(1.0f, 0.0f);
  return (u * (hi - lo)) + lo;
}

float RandomFloat(std::mt19937& rng, float lo, float hi, double specialShare) {
  const std::vector<float>& special = SpecialFloats();
  if (UnitDouble(rng) < specialShare) return special[std::uniform_int_distribution<size_t>(0, special.size() - 1)(rng)];
  return UniformFloat(rng, lo, hi);
}

int16_t RandomInt16(std::mt19937& rng, double specialShare) {
  const std::vector<int16_t>& special = SpecialInt16();
  if (UnitDouble(rng) < specialShare) return special[std::uniform_int_distribution<size_t>(0, special.size() - 1)(rng)];
  return int16_t(std::uniform_int_distribution<int32_t>(-32768, 32767)(rng));
}

uint32_t UlpDistance(float a, float b) {
  constexpr uint32_t kFar = std::numeric_limits<uint32_t>::max();
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : kFar;
  // Infinity is one step from the largest finite float by its bits, yet must not pass as close to
  // it.
  if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : kFar;
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    // Turns sign and magnitude into one rising scale on which both zeros are 0. The smallest
    // denormals become -1 and 1, two apart. Finite values can lie 0xFEFFFFFE apart, more than 32
    // signed bits hold, hence the 64-bit difference.
    return i < 0 ? -int64_t(i & 0x7FFFFFFF) : int64_t(i);
  };
  const int64_t d = ordered(a) - ordered(b);
  const uint64_t m = uint64_t(d < 0 ? -d : d);
  return m > kFar ? kFar : uint32_t(m);
}

float FlushDenormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; }

// Bit 6 of MXCSR is denormals-are-zero; setting a bit that the processor's mask lacks raises a
// fault.
bool DenormalsAreZeroAvailable() { return (mxcsr_mask() & 0x40u) != 0; }

namespace {
// The exact result of two floats' operation is a double (products exactly,
// sums rounded harmlessly: 53 bits hold twice 24 and two more).
float SseResult(double exact) {
  // Tested on the double, before rounding: a result just under the smallest normal could round up
  // to it and escape the flush. An exact zero skips this branch and keeps its sign, and a NaN
  // fails the comparison.
  if (exact != 0.0 && std::fabs(exact) < double(std::numeric_limits<float>::min()))
    return std::copysign(0.0f, float(exact));
  return float(exact);
}
}  // namespace

float SseIn(float v) { return DenormalsAreZeroAvailable() ? FlushDenormal(v) : v; }
float SseAdd(float a, float b) { return SseResult(double(SseIn(a)) + double(SseIn(b))); }
float SseSub(float a, float b) { return SseResult(double(SseIn(a)) - double(SseIn(b))); }
float SseMul(float a, float b) { return SseResult(double(SseIn(a)) * double(SseIn(b))); }

template <typename T>
::testing::AssertionResult ExpectArea(const KernelPlane<T>& got,
                                      const std::function<bool(uint32_t, uint32_t, T)>& accept) {
  std::ostringstream failures;
  uint32_t count = 0;
  for (uint32_t r = 0; r < got.Rows(); ++r) {
    for (uint32_t c = 0; c < got.Cols(); ++c) {
      const T v = got.At(r, int32_t(c));
      if (accept(r, c, v)) continue;
      // Every refusal is counted but only five are printed, so a kernel that is wrong everywhere
      // still gives a readable message.
      if (++count <= 5) failures << "\n  row " << r << ", column " << c << ": " << Show(v);
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " samples refused:" << failures.str();
}

template ::testing::AssertionResult ExpectArea<float>(const KernelPlane<float>&,
                                                      const std::function<bool(uint32_t, uint32_t, float)>&);
template ::testing::AssertionResult ExpectArea<int16_t>(const KernelPlane<int16_t>&,
                                                        const std::function<bool(uint32_t, uint32_t, int16_t)>&);
template ::testing::AssertionResult ExpectArea<uint16_t>(const KernelPlane<uint16_t>&,
                                                         const std::function<bool(uint32_t, uint32_t, uint16_t)>&);
template ::testing::AssertionResult ExpectArea<uint8_t>(const KernelPlane<uint8_t>&,
                                                        const std::function<bool(uint32_t, uint32_t, uint8_t)>&);

// The low six bits are sticky exception flags that ordinary arithmetic raises, so they are masked
// off here and in Unchanged.
MxcsrWatch::MxcsrWatch() : fControl(_mm_getcsr() & ~0x3Fu) {}

::testing::AssertionResult MxcsrWatch::Unchanged() const {
  const uint32_t now = _mm_getcsr() & ~0x3Fu;
  if (now == fControl) return ::testing::AssertionSuccess();
  char text[80];
  std::snprintf(text, sizeof text, "MXCSR control bits 0x%04" PRIx32 " became 0x%04" PRIx32, fControl, now);
  return ::testing::AssertionFailure() << text;
}

std::vector<KernelCase> KernelCases(uint32_t sampleBytes) {
  // Equals the samples in a 16-byte block: 4 for float, 8 for 16-bit samples, 16 for bytes. A size
  // of 0 is taken as 1 to avoid dividing by zero.
  const uint32_t phases = 16 / (sampleBytes ? sampleBytes : 1);
  std::vector<KernelCase> cases;
  // Seeds number the cases in order, so a case inserted early gives all later ones new inputs.
  uint32_t seed = 1;
  for (uint32_t phase = 0; phase < phases; ++phase) {
    for (uint32_t cols = 0; cols <= 40; ++cols) cases.push_back({1 + (cols + phase) % 5, cols, phase, false, seed++});
    // Wider rows reach the strips and unrolled blocks of the vector forms:
    // runs of `phases` neighbouring counts take turns among the phases, so
    // each phase meets every count modulo the block, and every count up to
    // 257 is met once, in one or two rows (which keeps the cases cheap).
    for (uint32_t cols = 41; cols <= 257; ++cols)
      if ((cols - 41) / phases % phases == phase) cases.push_back({1 + cols % 2, cols, phase, false, seed++});
    cases.push_back({0, 7, phase, false, seed++});
    // The width grows with the phase to bring the blocks up to the protected page. Floats at phase
    // 3 have 32 columns and a step of 36, and their blocks end at 35 rounded up to 36, right at
    // the page; at phase 0 they end one block before it.
    cases.push_back({2, 29 + phase, phase, true, seed++});
  }
  return cases;
}

std::string Describe(const KernelCase& c) {
  std::ostringstream s;
  s << c.rows << " x " << c.cols << " at phase " << c.phase << (c.pageEnd ? " against a page end" : "") << ", seed "
    << c.seed;
  return s.str();
}

}  // namespace kestrin_test
