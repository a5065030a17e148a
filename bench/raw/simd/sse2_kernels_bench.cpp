// The SSE2 raw kernels of the Bayer, colour-matrix, sample-format, area and
// camera-to-RGB families beside their references, on 256 x 256 tiles laid
// out as pipe buffers (padded rows, first sample one block-sample past a
// 16-byte boundary) and on a 24-megapixel plane, one thread. Slot 37 is
// also timed against cv::transform and the widening and narrowing slots
// against convertTo on the same data (one OpenCV thread; run with
// OPENCV_CPU_DISABLE to hold OpenCV to SSE2). Items are pixels: MP/s is
// items/s.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchMain.h"
#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/kernels/wz_color_area_kernels.h"
#include "raw/kernels/wz_edge_direction_kernels.h"
#include "raw/kernels/wz_mask_count_kernels.h"
#include "raw/kernels/wz_rank_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_area_kernels_sse2.h"
#include "raw/simd/wz_bayer_kernels_sse2.h"
#include "raw/simd/wz_camera_kernels_sse2.h"
#include "raw/simd/wz_demosaic_kernels_sse2.h"
#include "raw/simd/wz_matrix_kernels_sse2.h"
#include "raw/simd/wz_rank_kernels_sse2.h"
#include "raw/simd/wz_tone_kernels_sse2.h"

#include "bench/PeerRatio.h"

namespace sse2_kernels_bench {

namespace {

// rows x cols samples of T with four rows and a block of context around,
// first sample one sample past a 16-byte boundary.
template <typename T>
struct Plane {
  // The block holds r + 8 rows: four of context above the first sample row and four below the
  // last. The context is filled with random samples like the rest, so kernels that look past an
  // edge read defined values there.
  Plane(uint32_t r, uint32_t c, uint32_t seed) : rows(r), cols(c) {
    const uint32_t block = 16 / sizeof(T);
    // The row step is the width plus two blocks, rounded up to a whole block, counted in samples.
    // For uint16_t a block is 8 samples, so 256 columns give 272 and 6000 give 6016. As the step
    // is a whole number of 16-byte blocks, each row starts with the same offset from a 16-byte
    // boundary as the first.
    step = int32_t((c + 2 * block + block - 1) / block * block);
    const size_t samples = size_t(step) * (r + 8);
    // aligned_alloc wants a size that is a multiple of its alignment, so the byte count is rounded
    // up to the next 64. The memory comes back raw; the loop below gives each sample its value.
    block_.reset(static_cast<T*>(std::aligned_alloc(64, (samples * sizeof(T) + 63) / 64 * 64)));
    std::mt19937 rng(seed);
    for (size_t i = 0; i < samples; ++i) {
      // Four-byte samples become floats from 0 up to about 1.1, so some lie above 1 and pinning
      // has work to do. Dropping 8 of the 32 random bits leaves 24, which a float holds exactly.
      // The integer types take the top bits of the draw instead and so cover their whole range,
      // negative values included for int16_t.
      if constexpr (sizeof(T) == 4)
        block_.get()[i] = T(float(rng() >> 8) / float(1 << 24) * 1.1f);
      else
        block_.get()[i] = T(rng() >> (32 - 8 * sizeof(T)));
    }
    // Skips the four context rows, then one block and one sample. The block leaves room to the
    // left of each row, and the extra sample breaks the 16-byte alignment. For uint16_t and 256
    // columns this is 272 * 4 + 8 + 1 = 1097 samples into the block, with 7 samples of padding
    // right of the last column.
    data = block_.get() + size_t(step) * 4 + block + 1;
  }
  // Memory from aligned_alloc has to go back through free; the default deleter of unique_ptr would
  // call delete on it.
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  uint32_t rows, cols;
  // Distance between rows in samples, not bytes. Code that needs bytes, such as a cv::Mat header,
  // has to multiply by sizeof(T).
  int32_t step;
  std::unique_ptr<T, Free> block_;
  // First sample of the picture area. It points into block_ and owns nothing, so it is valid as
  // long as the Plane lives.
  T* data;
};

// Planes of each size and type, made on first use.
template <typename T>
Plane<T>& Get(int size, int index) {
  // One set per sample type, since each instantiation has its own static array: size is 0 or 1 and
  // index 0 to 7. The planes last until the program ends and are shared by the benchmarks, so a
  // slot that writes a plane leaves its result for whichever slot uses that index next. Two calls
  // with the same type, size and index return the same memory, so a separate destination needs an
  // index of its own.
  static std::unique_ptr<Plane<T>> planes[2][8];
  auto& p = planes[size][index];
  // The index also moves the seed, so planes of one type and size start with different samples.
  // The large planes are made only when asked for: one of floats takes about 96 MB.
  if (!p)
    p = size == 0 ? std::make_unique<Plane<T>>(256, 256, 7 + index) : std::make_unique<Plane<T>>(4000, 6000, 7 + index);
  return *p;
}

// The common timing loop: run does the work of one iteration over the whole plane, whether in one
// call or row by row. It reads range(0) for the label, so each benchmark that uses it must be
// registered with an Arg.
template <typename Run>
void Measure(benchmark::State& state, uint32_t rows, uint32_t cols, Run run) {
  for (auto _ : state) {
    run();
    // Makes the compiler treat memory as read here, so that the stores of a kernel whose output
    // nobody looks at can't be dropped.
    benchmark::ClobberMemory();
  }
  // The product is formed in 64 bits: at 24,000,000 pixels an iteration, 90 iterations already
  // pass the range of a signed 32-bit integer.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows) * cols);
  state.SetLabel(state.range(0) == 0 ? "256x256 tile" : "24 MP");
}

// Defines and registers two benchmarks that differ only in the kernel. body is itself the name of
// a macro, which is expanded with the reference or the SSE2 function as its k, so both forms get
// the same planes and arguments. The bodies use the benchmark state under the name s, so the
// parameter must keep that name.
#define WZ_KERNEL_PAIR(name, ref, sse, body)                           \
  void BM_##name(benchmark::State& s) { body(ref); }                   \
  void BM_##name##_SSE2(benchmark::State& s) { body(sse); }            \
  BENCHMARK(BM_##name)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond); \
  BENCHMARK(BM_##name##_SSE2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// For kernels that follow the naming rule: WZ_SLOT(PinArea32, WZ_PIN) times RefPinArea32 against
// PinArea32_SSE2. A benchmark whose name isn't that of its kernel has to use WZ_KERNEL_PAIR
// directly.
#define WZ_SLOT(name, body) WZ_KERNEL_PAIR(name, Ref##name, name##_SSE2, body)

// Slot 3: rows of a noisy mosaic.
#define WZ_HOT(k)                                                                                                  \
  auto& m = Get<uint16_t>(int(s.range(0)), 0);                                                                     \
  auto& d = Get<uint16_t>(int(s.range(0)), 1);                                                                     \
  Measure(s, m.rows, m.cols, [&] {                                                                                 \
    for (uint32_t r = 0; r < m.rows; ++r) {                                                                        \
      const uint16_t* p = m.data + ptrdiff_t(r) * m.step;                                                          \
      k(p - 2 * m.step, p - m.step, p, p + m.step, p + 2 * m.step, d.data + ptrdiff_t(r) * d.step, m.cols, r & 1); \
    }                                                                                                              \
  });
// The kernel gets five row pointers, from two rows above to two below. At row 0 these reach rows
// -2 and -1, and at the last row two rows past the plane, all within the four context rows. r & 1
// hands over the parity of the row, which the kernel can't tell from the pointers. The output goes
// to plane 1, so the mosaic in plane 0 isn't overwritten between iterations.
WZ_SLOT(FixHotDeadPixelsRow16, WZ_HOT)

#define WZ_GAINS(k)                                                                                         \
  auto& m = Get<uint16_t>(int(s.range(0)), 1);                                                              \
  Measure(s, m.rows, m.cols, [&] {                                                                          \
    for (uint32_t r = 0; r < m.rows; ++r) k(m.data + ptrdiff_t(r) * m.step, 4096, 4096, m.cols, 12, false); \
  });
WZ_SLOT(ApplyBayerGains16, WZ_GAINS)

#define WZ_GRADIENTS(k)                                                                                           \
  auto& m = Get<float>(int(s.range(0)), 0);                                                                       \
  Plane<float>* o[6];                                                                                             \
  for (int i = 0; i < 6; ++i) o[i] = &Get<float>(int(s.range(0)), 1 + i);                                         \
  Measure(s, m.rows, m.cols, [&] {                                                                                \
    for (uint32_t r = 0; r < m.rows; ++r) {                                                                       \
      const ptrdiff_t at = ptrdiff_t(r) * m.step;                                                                 \
      k(m.data + at, m.step, o[0]->data + at, o[1]->data + at, o[2]->data + at, o[3]->data + at, o[4]->data + at, \
        o[5]->data + at, int32_t(m.cols), r & 1);                                                                 \
    }                                                                                                             \
  });
WZ_SLOT(MeasureBayerGradients32, WZ_GRADIENTS)

#define WZ_SPREAD(k)                                                                  \
  auto& a = Get<float>(int(s.range(0)), 0);                                           \
  auto& b = Get<float>(int(s.range(0)), 1);                                           \
  auto& c = Get<float>(int(s.range(0)), 2);                                           \
  auto& d = Get<float>(int(s.range(0)), 3);                                           \
  Measure(s, a.rows, a.cols, [&] {                                                    \
    for (uint32_t r = 0; r < a.rows; ++r) {                                           \
      const ptrdiff_t at = ptrdiff_t(r) * a.step;                                     \
      k(a.data + at, b.data + at, a.step, c.data + at, d.data + at, int32_t(a.cols)); \
    }                                                                                 \
  });
WZ_SLOT(MeasureGradientSpread32, WZ_SPREAD)

#define WZ_DIFFERENCES(k)                                                                            \
  auto& a = Get<float>(int(s.range(0)), 0);                                                          \
  auto& b = Get<float>(int(s.range(0)), 1);                                                          \
  auto& c = Get<float>(int(s.range(0)), 2);                                                          \
  auto& d = Get<float>(int(s.range(0)), 3);                                                          \
  Measure(s, a.rows, a.cols, [&] {                                                                   \
    for (uint32_t r = 0; r < a.rows; ++r) {                                                          \
      const ptrdiff_t at = ptrdiff_t(r) * a.step;                                                    \
      k(a.data + at, b.data + at, a.step, a.step, c.data + at, d.data + at, int32_t(a.cols), r & 1); \
    }                                                                                                \
  });
WZ_SLOT(InterpolateColorDifferences32, WZ_DIFFERENCES)

#define WZ_REFINE(k)                                                                                              \
  Plane<float>* p[7];                                                                                             \
  for (int i = 0; i < 7; ++i) p[i] = &Get<float>(int(s.range(0)), i);                                             \
  const int32_t st = p[0]->step;                                                                                  \
  Measure(s, p[0]->rows, p[0]->cols, [&] {                                                                        \
    for (uint32_t r = 0; r < p[0]->rows; ++r) {                                                                   \
      const ptrdiff_t at = ptrdiff_t(r) * st;                                                                     \
      k(p[0]->data + at, p[1]->data + at, p[2]->data + at, p[3]->data + at, st, p[4]->data + at, p[5]->data + at, \
        p[6]->data + at, int32_t(p[0]->cols), r & 1, 0.05f, 0.1f);                                                \
    }                                                                                                             \
  });
WZ_SLOT(RefineBayerColors32, WZ_REFINE)

const int32_t kMatrix16[9] = {9000, -1500, -1000, -2000, 11000, -700, 300, -2500, 10500};
// The call names three planes and no destination, so what the kernel writes lands in the planes it
// reads, and the next iteration starts from there. One step serves all three, because planes of
// the same type and size have the same step.
#define WZ_MATRIX16(k)                        \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  auto& c = Get<int16_t>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, c.data, a.rows, a.cols, a.step, kMatrix16, 13, 0); });
WZ_SLOT(ApplyColorMatrixS16, WZ_MATRIX16)

const float kMatrix32[9] = {1.2f, -0.15f, -0.05f, -0.2f, 1.3f, -0.1f, 0.02f, -0.3f, 1.28f};
// Each row of kMatrix32 adds up to 1, for example 1.2 - 0.15 - 0.05, so equal values in the three
// planes stay equal up to rounding. As with the 16-bit matrix, there is no separate destination.
#define WZ_MATRIX32(k)                      \
  auto& a = Get<float>(int(s.range(0)), 0); \
  auto& b = Get<float>(int(s.range(0)), 1); \
  auto& c = Get<float>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, c.data, a.rows, a.cols, a.step, kMatrix32); });
WZ_SLOT(ApplyColorMatrix32, WZ_MATRIX32)

// The same matrix through OpenCV on pixel-interleaved floats, pinned after.
void BM_ApplyColorMatrix32_OpenCV(benchmark::State& s) {
  // The setting is global to OpenCV and stays in force after this benchmark. Without it, transform
  // could spread over several cores while the kernels run on one.
  cv::setNumThreads(1);
  // Repeats the two sizes of Get, as this benchmark has an interleaved image of its own. The
  // numbers must agree with Get's, or the label and the comparison with the planar slot no longer
  // fit.
  const int rows = s.range(0) == 0 ? 256 : 4000, cols = s.range(0) == 0 ? 256 : 6000;
  // out starts empty; transform allocates it in the first iteration and finds it fitting in the
  // later ones.
  cv::Mat image(rows, cols, CV_32FC3), out;
  // The same 0 to 1.1 range as the float planes, so the clamp below meets values past 1 here too.
  cv::randu(image, 0.0f, 1.1f);
  // Matx reads the nine values row by row, so the first three weigh the channels for output
  // channel 0, the same array the planar slot passes.
  const cv::Matx33f m(kMatrix32);
  Measure(s, uint32_t(rows), uint32_t(cols), [&] {
    cv::transform(image, out, m);
    // transform doesn't limit float results, so this step brings them to 0..1: -0.1 becomes 0 and
    // 1.25 becomes 1. It belongs to the timed body, and the figure therefore covers matrix and
    // clamp together. image is never written, so each iteration starts from the same input.
    cv::min(cv::max(out, 0.0f), 1.0f, out);
  });
}
BENCHMARK(BM_ApplyColorMatrix32_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Fills a rising table of 256 entries, one for each 8-bit sample value. The largest is 255 * 255 +
// 255 = 65280, which still fits 16 bits, and 128 gives 16512. The table is static, so the returned
// pointer stays valid; it is filled again on each call, with the same values. WZ_COLOR8 calls it
// inside the timed body, for the reference and the SSE2 form alike.
const uint16_t* LinearTable() {
  static uint16_t table[256];
  for (uint32_t i = 0; i < 256; ++i) table[i] = uint16_t(i * i + i);
  return table;
}
// The values of kMatrix16 again, held as int16_t for the kernel that takes its coefficients in
// that type.
const int16_t kMatrix8[9] = {9000, -1500, -1000, -2000, 11000, -700, 300, -2500, 10500};
// Reads one plane as three interleaved by row: a row step of 3 * step and a plane step of step put
// row r of channel p at plane row 3r + p. Only a third of the rows are therefore left as picture
// rows: 256 / 3 = 85, the last one ending at plane row 3 * 84 + 2 = 254, and 4000 / 3 = 1333.
// Items count 85 * 256 pixels of three samples each, although the label still names the plane
// size.
#define WZ_COLOR8(k)                                                                                               \
  auto& src = Get<uint8_t>(int(s.range(0)), 0);                                                                    \
  auto& dst = Get<uint16_t>(int(s.range(0)), 3);                                                                   \
  const uint32_t rows = src.rows / 3;                                                                              \
  Measure(s, rows, src.cols, [&] {                                                                                 \
    k(src.data, dst.data, rows, src.cols, 3 * src.step, 3 * dst.step, src.step, dst.step, LinearTable(), kMatrix8, \
      13);                                                                                                         \
  });
WZ_SLOT(ConvertColorArea8To16, WZ_COLOR8)

#define WZ_FLIP(k)                             \
  auto& a = Get<uint16_t>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, a.rows, a.cols, 1, a.step, 0); });
WZ_SLOT(FlipSignArea16, WZ_FLIP)
#define WZ_PIN(k)                           \
  auto& a = Get<float>(int(s.range(0)), 4); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, a.rows, a.cols, 1, a.step, 0); });
WZ_SLOT(PinArea32, WZ_PIN)

// Conversions: source index, destination index.
#define WZ_CONVERT(S, D, k, ...)        \
  auto& a = Get<S>(int(s.range(0)), 5); \
  auto& b = Get<D>(int(s.range(0)), 6); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, a.rows, a.cols, 1, a.step, b.step, 0, 0 __VA_ARGS__); });
#define WZ_8TO16S(k) WZ_CONVERT(uint8_t, int16_t, k)
#define WZ_8TO16(k) WZ_CONVERT(uint8_t, uint16_t, k)
#define WZ_16STO8(k) WZ_CONVERT(int16_t, uint8_t, k)
#define WZ_16TO8(k) WZ_CONVERT(uint16_t, uint8_t, k)
WZ_SLOT(ConvertArea8ToS16, WZ_8TO16S)
WZ_SLOT(ConvertArea8To16, WZ_8TO16)
WZ_SLOT(ConvertAreaS16To8, WZ_16STO8)
WZ_SLOT(ConvertArea16To8, WZ_16TO8)
#define WZ_8TO32(k) WZ_CONVERT(uint8_t, float, k, , 255)
#define WZ_S16TO32(k) WZ_CONVERT(int16_t, float, k, , 65535)
#define WZ_16TO32(k) WZ_CONVERT(uint16_t, float, k, , 65535)
#define WZ_32TO8(k) WZ_CONVERT(float, uint8_t, k, , 255)
#define WZ_32TOS16(k) WZ_CONVERT(float, int16_t, k, , 65535)
#define WZ_32TO16(k) WZ_CONVERT(float, uint16_t, k, , 65535)
WZ_SLOT(ConvertArea8To32, WZ_8TO32)
WZ_SLOT(ConvertAreaS16To32, WZ_S16TO32)
WZ_SLOT(ConvertArea16To32, WZ_16TO32)
WZ_SLOT(ConvertArea32To8, WZ_32TO8)
WZ_SLOT(ConvertArea32ToS16, WZ_32TOS16)
WZ_SLOT(ConvertArea32To16, WZ_32TO16)

// The memory-bound area slots once more, the SSE2 form and the reference in
// turns on the same data, round after round: their "ratio" counter (SSE2 over
// reference) holds where a load that comes and goes would sway two separate
// timings more than the forms differ.
template <typename Sse, typename Ref>
void InTurns(benchmark::State& s, uint32_t rows, uint32_t cols, Sse sse, Ref ref) {
  // The order of the two arguments matters: the SSE2 form comes first and the reference second,
  // which makes the ratio SSE2 over reference. Swapping them would turn it over.
  kestrin_bench::AlternateWithPeer(s, sse, ref);
  // Counts the plane once per iteration, as Measure does, although two forms work on it.
  s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(rows) * cols);
  s.SetLabel(s.range(0) == 0 ? "256x256 tile" : "24 MP");
}
// Trailing arguments are pasted right after the last 0 without a comma of their own. A use ending
// in ", , 255" passes an empty argument and then 255, so the call ends in "0, 0 , 255"; a use
// without extras ends in "0, 0". Leaving out the empty argument would give "0 255", which doesn't
// compile. Source and destination are planes 5 and 6, as in WZ_CONVERT, and both forms write the
// same destination.
#define WZ_TURNS(name, S, D, ...)                                                                                     \
  void BM_##name##_InTurns(benchmark::State& s) {                                                                     \
    auto& a = Get<S>(int(s.range(0)), 5);                                                                             \
    auto& b = Get<D>(int(s.range(0)), 6);                                                                             \
    InTurns(                                                                                                          \
        s, a.rows, a.cols, [&] { name##_SSE2(a.data, b.data, a.rows, a.cols, 1, a.step, b.step, 0, 0 __VA_ARGS__); }, \
        [&] { Ref##name(a.data, b.data, a.rows, a.cols, 1, a.step, b.step, 0, 0 __VA_ARGS__); });                     \
  }                                                                                                                   \
  BENCHMARK(BM_##name##_InTurns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// The conversions between integer types take no extra argument. Those to or from float end in the
// range of the integer side, 255 for 8 bits and 65535 for 16, signed or not.
WZ_TURNS(ConvertArea8ToS16, uint8_t, int16_t)
WZ_TURNS(ConvertArea8To16, uint8_t, uint16_t)
WZ_TURNS(ConvertAreaS16To8, int16_t, uint8_t)
WZ_TURNS(ConvertArea16To8, uint16_t, uint8_t)
WZ_TURNS(ConvertArea8To32, uint8_t, float, , 255)
WZ_TURNS(ConvertAreaS16To32, int16_t, float, , 65535)
WZ_TURNS(ConvertArea16To32, uint16_t, float, , 65535)
WZ_TURNS(ConvertArea32To8, float, uint8_t, , 255)
WZ_TURNS(ConvertArea32ToS16, float, int16_t, , 65535)
WZ_TURNS(ConvertArea32To16, float, uint16_t, , 65535)
void BM_FlipSignArea16_InTurns(benchmark::State& s) {
  // Written out instead of using WZ_TURNS, whose calls need a source and a destination. This
  // kernel takes a single plane, so both forms work in turns on the same samples, each starting
  // from what the other left.
  auto& a = Get<uint16_t>(int(s.range(0)), 2);
  InTurns(
      s, a.rows, a.cols, [&] { FlipSignArea16_SSE2(a.data, a.rows, a.cols, 1, a.step, 0); },
      [&] { RefFlipSignArea16(a.data, a.rows, a.cols, 1, a.step, 0); });
}
BENCHMARK(BM_FlipSignArea16_InTurns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// convertTo on the same shapes: a single-channel Mat over the padded rows.
template <typename S, typename D>
void ConvertWithOpenCV(benchmark::State& s, int from, int to, double scale, double shift) {
  // Holds convertTo to one thread, like the kernels it is compared with.
  cv::setNumThreads(1);
  // The same planes 5 and 6 as in WZ_CONVERT, so OpenCV meets the same padding and misalignment as
  // the kernels.
  auto& a = Get<S>(int(s.range(0)), 5);
  auto& b = Get<D>(int(s.range(0)), 6);
  // Only a header over the plane's memory: nothing is copied, and the Mat won't free it. OpenCV
  // wants the row step in bytes, hence the factor sizeof(S): 272 samples of uint16_t are 544
  // bytes. The planes are static and outlive the header.
  const cv::Mat src(int(a.rows), int(a.cols), from, a.data, size_t(a.step) * sizeof(S));
  // Size and type must match what convertTo is asked for. It calls create on its output, which
  // keeps a fitting buffer; with any other shape or type it would allocate a new one, and the
  // results would no longer go to the plane.
  cv::Mat dst(int(b.rows), int(b.cols), to, b.data, size_t(b.step) * sizeof(D));
  // Computes sample * scale + shift, and for integer destinations rounds and saturates the result.
  // The callers below choose scale and shift so that the full integer range corresponds to 0..1.
  Measure(s, a.rows, a.cols, [&] { src.convertTo(dst, to, scale, shift); });
}
void BM_ConvertArea8To32_OpenCV(benchmark::State& s) {
  // 0 stays 0 and 255 becomes 1.
  ConvertWithOpenCV<uint8_t, float>(s, CV_8U, CV_32F, 1.0 / 255, 0);
}
void BM_ConvertArea16To32_OpenCV(benchmark::State& s) {
  ConvertWithOpenCV<uint16_t, float>(s, CV_16U, CV_32F, 1.0 / 65535, 0);
}
void BM_ConvertAreaS16To32_OpenCV(benchmark::State& s) {
  // The shift moves the signed range up to start at zero: -32768 gives -32768 / 65535 + 32768 /
  // 65535 = 0, and 32767 gives 65535 / 65535 = 1.
  ConvertWithOpenCV<int16_t, float>(s, CV_16S, CV_32F, 1.0 / 65535, 32768.0 / 65535);
}
// 1.0 becomes 255. The source also holds values up to about 1.1, which come to about 280 and are
// saturated to 255.
void BM_ConvertArea32To8_OpenCV(benchmark::State& s) { ConvertWithOpenCV<float, uint8_t>(s, CV_32F, CV_8U, 255, 0); }
void BM_ConvertArea32To16_OpenCV(benchmark::State& s) {
  ConvertWithOpenCV<float, uint16_t>(s, CV_32F, CV_16U, 65535, 0);
}
void BM_ConvertArea32ToS16_OpenCV(benchmark::State& s) {
  // The reverse of the signed case above: 0 becomes -32768 and 1 becomes 65535 - 32768 = 32767. A
  // sample of 1.1 would come to about 39320 and is saturated to 32767.
  ConvertWithOpenCV<float, int16_t>(s, CV_32F, CV_16S, 65535, -32768);
}
// Only the conversions to and from float have a convertTo partner here. The Args are those of the
// kernel pairs, so rows of the table with the same Arg belong together.
BENCHMARK(BM_ConvertArea8To32_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertArea16To32_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertAreaS16To32_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertArea32To8_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertArea32To16_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertArea32ToS16_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// This kernel hands back a value instead of filling a plane. DoNotOptimize keeps that value in
// use; otherwise the compiler could drop a call it can see to have no other effect, and
// ClobberMemory wouldn't prevent that.
#define WZ_MAX(k)                              \
  auto& a = Get<uint16_t>(int(s.range(0)), 4); \
  Measure(s, a.rows, a.cols, [&] { benchmark::DoNotOptimize(k(a.data, a.rows, a.cols, 1, a.step, 1, 0)); });
WZ_SLOT(FindAreaMax16, WZ_MAX)

const int32_t kCamera[9] = {1900, -500, -300, -400, 2100, -600, 100, -700, 2000};
// Six different planes, 0 to 5, so no two pointers share memory. The steps of planes 0 and 3 are
// passed separately, though they are equal here because type and size are the same.
#define WZ_CAMERA(k)                                                                                              \
  Plane<int16_t>* p[6];                                                                                           \
  for (int i = 0; i < 6; ++i) p[i] = &Get<int16_t>(int(s.range(0)), i);                                           \
  Measure(s, p[0]->rows, p[0]->cols, [&] {                                                                        \
    k(p[0]->data, p[1]->data, p[2]->data, p[3]->data, p[4]->data, p[5]->data, p[0]->rows, p[0]->cols, p[0]->step, \
      p[3]->step, 2200, 3100, 0xFFFF, 0x8000, kCamera, 11);                                                       \
  });
WZ_SLOT(ConvertABCtoRGBS16, WZ_CAMERA)

const float kCamera32[9] = {1.5f, -0.3f, -0.2f, -0.25f, 1.45f, -0.2f, 0.05f, -0.4f, 1.35f};
// clip and highlight are left open so that one body serves two benchmarks, the plain case and the
// highlight case below. Each row of kCamera32 adds up to 1, for example 1.5 - 0.3 - 0.2. The
// highlight case goes through WZ_KERNEL_PAIR, since it times the same two kernels under another
// name.
#define WZ_CAMERA32_AT(k, clip, highlight)                                                                        \
  Plane<float>* p[6];                                                                                             \
  for (int i = 0; i < 6; ++i) p[i] = &Get<float>(int(s.range(0)), i);                                             \
  Measure(s, p[0]->rows, p[0]->cols, [&] {                                                                        \
    k(p[0]->data, p[1]->data, p[2]->data, p[3]->data, p[4]->data, p[5]->data, p[0]->rows, p[0]->cols, p[0]->step, \
      p[3]->step, 1.9f, 1.3f, clip, highlight, kCamera32);                                                        \
  });
// The plain case: both values at 1.
#define WZ_CAMERA32(k) WZ_CAMERA32_AT(k, 1.0f, 1.0f)
WZ_SLOT(ConvertABCtoRGB32, WZ_CAMERA32)
// The highlight case: white at 0.9, highlight scale 1.05.
#define WZ_CAMERA32_HIGHLIGHTS(k) WZ_CAMERA32_AT(k, 0.9f, 1.05f)
WZ_KERNEL_PAIR(ConvertABCtoRGB32Highlights, RefConvertABCtoRGB32, ConvertABCtoRGB32_SSE2, WZ_CAMERA32_HIGHLIGHTS)

// Slot 8: each row's window of nine mosaic and nine green rows.
#define WZ_EDGE_CODES(k)                                             \
  auto& m = Get<uint16_t>(int(s.range(0)), 0);                       \
  auto& g = Get<uint16_t>(int(s.range(0)), 1);                       \
  auto& d = Get<uint16_t>(int(s.range(0)), 2);                       \
  Measure(s, m.rows, m.cols, [&] {                                   \
    for (uint32_t r = 0; r < m.rows; ++r) {                          \
      const uint16_t* window[18];                                    \
      for (int i = 0; i < 9; ++i) {                                  \
        window[i] = m.data + ptrdiff_t(int(r) + i - 4) * m.step;     \
        window[9 + i] = g.data + ptrdiff_t(int(r) + i - 4) * g.step; \
      }                                                              \
      k(window, d.data + ptrdiff_t(r) * d.step, m.cols);             \
    }                                                                \
  });
WZ_SLOT(ClassifyEdgeDirectionRow16, WZ_EDGE_CODES)

#define WZ_BLEND_CODES(k)                                                                                              \
  Plane<uint16_t>* p[7];                                                                                               \
  for (int i = 0; i < 7; ++i) p[i] = &Get<uint16_t>(int(s.range(0)), i);                                               \
  Measure(s, p[0]->rows, p[0]->cols, [&] {                                                                             \
    for (uint32_t r = 0; r < p[0]->rows; ++r) {                                                                        \
      const ptrdiff_t at = ptrdiff_t(r) * p[0]->step;                                                                  \
      const uint16_t* codes = p[6]->data + at;                                                                         \
      k(p[0]->data + at, p[1]->data + at, p[2]->data + at, p[3]->data + at, p[4]->data + at, p[5]->data + at,          \
        codes - p[6]->step, codes, codes + p[6]->step, p[3]->data + at, p[4]->data + at, p[5]->data + at, p[0]->cols); \
    }                                                                                                                  \
  });
WZ_SLOT(BlendByMaskCountRow16, WZ_BLEND_CODES)

// The median stage's radius 3 along rows and down columns, then the limit.
#define WZ_MEDIAN(k)                          \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, a.rows, a.cols, a.step, b.step, 3); });
WZ_SLOT(MedianFilterRowsS16, WZ_MEDIAN)
WZ_SLOT(MedianFilterColumnsS16, WZ_MEDIAN)
#define WZ_LIMIT(k)                           \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, a.rows, a.cols, a.step, b.step, 2000); });
WZ_SLOT(LimitDeviationS16, WZ_LIMIT)

const uint16_t* ToneCurve() {
  // The lambda runs once, on the first call. Later calls only return the pointer, so the timed
  // body of WZ_RGB_TONE can call this function without building the curve each time.
  static std::vector<uint16_t> curve = [] {
    // One entry for each 16-bit value, so no 16-bit index can leave the table.
    std::vector<uint16_t> c(65536);
    // A square-root curve over 0..65535, with the fraction cut off: 0 stays 0, 1 becomes 255,
    // 16384 becomes 32767 and 65535 stays 65535. Dividing by 65535 before the root keeps the last
    // entry within 16 bits.
    for (uint32_t i = 0; i < 65536; ++i) c[i] = uint16_t(std::sqrt(double(i) / 65535.0) * 65535.0);
    return c;
  }();
  // Stays valid for the rest of the program, as the vector is static and never changes its size.
  return curve.data();
}
// The three planes are passed without a destination, as for the colour matrices. The samples are
// int16_t while the curve has unsigned 16-bit entries, so the kernel has to turn signed samples
// into indices itself.
#define WZ_RGB_TONE(k)                        \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  auto& c = Get<int16_t>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, c.data, a.rows, a.cols, a.step, ToneCurve()); });
WZ_SLOT(ApplyRGBToneS16, WZ_RGB_TONE)
#define WZ_TO_YCC(k)                          \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  auto& c = Get<int16_t>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, c.data, a.rows, a.cols, a.step, 2877, 1024); });
WZ_SLOT(ConvertRGBtoYCCS16, WZ_TO_YCC)
#define WZ_FROM_YCC(k)                        \
  auto& a = Get<int16_t>(int(s.range(0)), 0); \
  auto& b = Get<int16_t>(int(s.range(0)), 1); \
  auto& c = Get<int16_t>(int(s.range(0)), 2); \
  Measure(s, a.rows, a.cols, [&] { k(a.data, b.data, c.data, a.rows, a.cols, a.step); });
WZ_SLOT(ConvertYCCtoRGBS16, WZ_FROM_YCC)

}  // namespace

// Every SSE2 form's time over its reference's, after the table.

// The check-only build parses other benchmarks after this one, in one batch.
#undef WZ_KERNEL_PAIR
#undef WZ_SLOT
#undef WZ_HOT
#undef WZ_GAINS
#undef WZ_GRADIENTS
#undef WZ_SPREAD
#undef WZ_DIFFERENCES
#undef WZ_REFINE
#undef WZ_MATRIX16
#undef WZ_MATRIX32
#undef WZ_COLOR8
#undef WZ_FLIP
#undef WZ_PIN
#undef WZ_CONVERT
#undef WZ_8TO16S
#undef WZ_8TO16
#undef WZ_16STO8
#undef WZ_16TO8
#undef WZ_8TO32
#undef WZ_S16TO32
#undef WZ_16TO32
#undef WZ_32TO8
#undef WZ_32TOS16
#undef WZ_32TO16
#undef WZ_TURNS
#undef WZ_MAX
#undef WZ_CAMERA
#undef WZ_CAMERA32_AT
#undef WZ_CAMERA32
#undef WZ_CAMERA32_HIGHLIGHTS
#undef WZ_EDGE_CODES
#undef WZ_BLEND_CODES
#undef WZ_MEDIAN
#undef WZ_LIMIT
#undef WZ_RGB_TONE
#undef WZ_TO_YCC
#undef WZ_FROM_YCC

}  // namespace sse2_kernels_bench

// The registrations above provide the pairs for these ratios, such as BM_PinArea32 and
// BM_PinArea32_SSE2 with the same Arg. A new kernel pair should keep that _SSE2 ending.
KESTRIN_BENCH_MAIN(.variantRatios = true)
