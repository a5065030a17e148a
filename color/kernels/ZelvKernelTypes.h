// Records and signatures shared by the colour kernel table and the colour
// engine that drives it. Records that the engine lays out for the kernels
// carry real pointer members, never pointers squeezed into 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

// A four-character code, first character in the most significant byte.
constexpr uint32_t ZelvFourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// What the engine passes through every pixel conversion. Each call (each
// thread) owns one: the dither seed is its only mutable state.
struct ZelvKernelContext {
  int32_t ditherSeed = 0;
  uint8_t stackCheck = 0;
  const void* stackBase = nullptr;
  size_t stackSize = 0;
};

// Raised by the stack check of the chunked conversion; the engine turns it
// into its status code.
struct ZelvKernelException {
  uint32_t status;
};

// ---- float operation parameters -------------------------------------------

// Matrix operations 1 to 8. `fixed` and `fixedOffset` are kept for the
// engine's integer paths; the float kernels read `m`, `offset` and `factor`.
struct ZelvMatrixParams {
  int32_t fixed[9] = {};
  int32_t fixedShift = 16;
  int32_t fixedOffset[3] = {};
  float m[9] = {};  // row by row
  float offset[3] = {};
  float factor[3] = {};  // reduced forms (operations 3, 4, 5)
};

// Parametric curve: g, a, b, c, d, e, f and the reflection value s.
struct ZelvParametricCurve {
  float g, a, b, c, d, e, f, s;
};

// Tail of the sampled curves: (v * a / K + b)^g + c.
struct ZelvCurveTail {
  float g, a, b, c;
};

// Curve operations 9 to 16. `table` points at T[0] of K + 1 samples that
// have a guard entry on each side (T[-1] = T[0], T[K + 1] = T[K]).
struct ZelvCurveParams {
  uint32_t channel = 0;
  uint32_t steps = 2048;  // K (2048 for operations 9, 10, 14)
  const float* table = nullptr;
  const ZelvParametricCurve* curve = nullptr;  // operations 10 (g only), 12, 13
  uint32_t threshold = 0;                      // N of the tailed curves
  const ZelvCurveTail* tail = nullptr;
};

// One segment of a segmented curve.
struct ZelvCurveSegment {
  uint32_t kind = 0;     // 'parf' a formula, anything else sampled
  uint32_t formula = 0;  // 0, 1, 2 (any other read as 2)
  const float* params = nullptr;
  uint32_t sampleCount = 0;
  const float* samples = nullptr;
};

// Operation 20: n segments split by n - 1 breakpoints.
struct ZelvSegmentedCurveParams {
  uint32_t channel = 0;
  uint32_t count = 0;
  const float* breakpoints = nullptr;
  const ZelvCurveSegment* segments = nullptr;
};

// Operation 19: Q outputs from P inputs; Q * P coefficients, then Q offsets.
struct ZelvQxPParams {
  uint32_t outputs = 0;
  uint32_t inputs = 0;
  const float* coefficients = nullptr;
};

// Operation 22.
struct ZelvReplicateParams {
  uint32_t channels = 0;
};

// Operations 17 and 18: a grid table of 16-bit or float entries, the last
// input varying fastest, nout entries per grid point.
struct ZelvGridParams {
  uint32_t inputSpace = 0;
  uint32_t outputSpace = 0;
  uint32_t inputs = 0;  // 1 to 15
  uint32_t outputs = 0;
  uint32_t points[15] = {};
  const uint16_t* grid16 = nullptr;
  const float* gridFloat = nullptr;  // used when grid16 is null
};

// One node of a step chain: the operation code and its typed parameters.
struct ZelvOpNode {
  const ZelvOpNode* next = nullptr;
  uint32_t code = 21;
  const void* params = nullptr;
};

// Unpack record: the code and, for 8-bit sources, one 256-entry float table
// per channel.
struct ZelvUnpackRecord {
  uint32_t code = 0;
  const float* tables[15] = {};
};

struct ZelvPackRecord {
  uint32_t code = 0;
};

// Planar buffer descriptor.
struct ZelvPlane {
  void* base = nullptr;
  ptrdiff_t rowStep = 0;
  ptrdiff_t columnStep = 0;
  uint8_t invert = 0;
};

struct ZelvBufferDescriptor {
  uint32_t layout = 0;
  uint32_t colorSpace = 0;
  uint32_t channels = 0;
  uint32_t bytesPerSample = 0;
  uint32_t flags = 0;
  int32_t position[2] = {};
  ZelvPlane planes[64];
};

// ---- kernel signatures by family ------------------------------------------

// Any kernel, as the table stores it.
using ZelvAnyKernel = void (*)();

using ZelvFillKernel = void (*)(void* dst, uint32_t count, uint32_t value);
using ZelvCopyKernel = void (*)(const void* src, void* dst, uint32_t count);
// Slots 3 to 32; slots 9 and 10 ignore `params`, slot 32 takes a node.
using ZelvFloatOpKernel = void (*)(float* px, uint32_t count, uint32_t stride, const void* params);
// Slots 33 to 75; only the 8-bit kernels and slot 75 read the record.
using ZelvUnpackKernel = void (*)(const void* src, float* dst, uint32_t count, uint32_t stride,
                                  const ZelvUnpackRecord* record);
// Slots 76 to 100; only slot 100 reads the record.
using ZelvPackKernel = void (*)(void* dst, const float* src, uint32_t count, uint32_t stride,
                                const ZelvPackRecord* record);
using ZelvCompressKernel = uint32_t (*)(float* chunk, uint8_t* runs, uint32_t count, uint32_t stride);
using ZelvExpandKernel = void (*)(float* chunk, const uint8_t* runs, uint32_t merged, uint32_t unmerged,
                                  uint32_t stride);
using ZelvRunStepsKernel = void (*)(const void* src, void* dst, uint32_t count, uint32_t channels, uint32_t srcBits,
                                    uint32_t dstBits, const ZelvUnpackRecord* unpack, const ZelvOpNode* first,
                                    const ZelvPackRecord* pack, uint8_t compress);
// Slots 104 to 143; the undithered members ignore `seed`.
using ZelvLayoutKernel = void (*)(const void* src, void* dst, uint32_t count, int32_t* seed);
using ZelvConvertKernel = bool (*)(const void* src, void* dst, uint32_t count, uint32_t srcLayout, uint32_t dstLayout,
                                   int dither, ZelvKernelContext* context);
using ZelvGatherKernel = bool (*)(const ZelvBufferDescriptor* desc, void* run, uint32_t layout, uint32_t rows,
                                  uint32_t columns);
using ZelvScatterKernel = bool (*)(const void* run, uint32_t layout, const ZelvBufferDescriptor* desc, uint32_t rows,
                                   uint32_t columns);

// ---- optimised transform records ----------------------------------------

// The fixed-point matrix transforms (slots 147 to 149): coefficients with 13
// fraction bits in row order, 8-bit to 15-bit input tables and 12-bit to
// 8-bit output tables. Slot 147 reads no input tables, slot 148 no output
// tables.
struct ZelvMatrixTransformRecord {
  uint16_t input[3][256] = {};
  int16_t m[9] = {};
  uint8_t output[3][4097] = {};
};

// The grid transforms (slots 150 to 175). `slices` holds one pointer per
// node of the slowest input, each to a slice whose last input is innermost;
// `input` the 8-bit to 15-bit tables of the members that read them;
// `output` the 8-bit output tables of slots 150 to 153. The float members
// (158, 160) read `curve` and `floatSlices` (32 slices of 32 x 32 nodes of
// three floats).
struct ZelvGridTransformRecord {
  uint16_t input[4][256] = {};
  const uint8_t* slices[33] = {};
  uint8_t output[3][256] = {};
  float curve[9] = {};
  const float* floatSlices[32] = {};
};

// A colour record of the mask blends: filler word, then three 15-bit samples.
struct ZelvBlendColor {
  uint16_t filler = 0;
  uint16_t c[3] = {};
};

using ZelvOptimizedKernel = void (*)(const void* src, void* dst, uint32_t count, const void* record);
using ZelvGamutKernel = void (*)(const void* src, void* dst, uint32_t count, const void* record, uint8_t threshold);
// Slots 176 and 177 (mask of bytes or of 15-bit words).
using ZelvBlendKernel = void (*)(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color,
                                 uint32_t mode, const uint16_t* coverage);
using ZelvBlendWideKernel = void (*)(const uint16_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color,
                                     uint32_t mode, const uint16_t* coverage);
// Slot 178: one record of coverage and colour per mask value.
using ZelvBlendTableKernel = void (*)(const uint8_t* mask, uint16_t* px, uint32_t count, const uint16_t (*table)[4],
                                      uint32_t mode);
// Slot 179.
using ZelvPaintKernel = void (*)(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color,
                                 const uint16_t* coverage);
// Slot 180.
using ZelvCheckerKernel = void (*)(const uint8_t* mask, uint16_t* px, uint32_t rows, uint32_t columns, int32_t firstRow,
                                   int32_t firstColumn, uint32_t checkerBit, const ZelvBlendColor* a,
                                   const ZelvBlendColor* b);
