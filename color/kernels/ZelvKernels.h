// The reference kernels of the colour kernel table, by family. Callers go
// through the table (ZelvKernelTable.h); tests and the table name them here.
#pragma once

#include <cstdint>

#include "color/kernels/ZelvKernelTypes.h"

// Byte primitives (slots 0 to 2).
void ZelvFillBytes(void* dst, uint32_t count, uint32_t value);
void ZelvCopyBytes(const void* src, void* dst, uint32_t count);
void ZelvComplementBytes(const void* src, void* dst, uint32_t count);

// Float operations in place (slots 3 to 18 and 27 to 32).
void ZelvMatrixOffsetUnclamped(float* px, uint32_t count, uint32_t stride, const void* p);  // 3
void ZelvMatrixOffsetClamped(float* px, uint32_t count, uint32_t stride, const void* p);    // 4
void ZelvMatrixClamped(float* px, uint32_t count, uint32_t stride, const void* p);          // 5
void ZelvScaleClamped(float* px, uint32_t count, uint32_t stride, const void* p);           // 6
void ZelvSpreadClamped(float* px, uint32_t count, uint32_t stride, const void* p);          // 7
void ZelvWeightedSumClamped(float* px, uint32_t count, uint32_t stride, const void* p);     // 8
void ZelvXYZToOpponent(float* px, uint32_t count, uint32_t stride, const void* p);          // 9
void ZelvOpponentToXYZ(float* px, uint32_t count, uint32_t stride, const void* p);          // 10
void ZelvCurve2048(float* px, uint32_t count, uint32_t stride, const void* p);              // 11
void ZelvSignedGamma(float* px, uint32_t count, uint32_t stride, const void* p);            // 12
void ZelvSignedSqrt(float* px, uint32_t count, uint32_t stride, const void* p);             // 13
void ZelvParametricPower(float* px, uint32_t count, uint32_t stride, const void* p);        // 14
void ZelvParametricToe(float* px, uint32_t count, uint32_t stride, const void* p);          // 15
void ZelvCurve2048Tail(float* px, uint32_t count, uint32_t stride, const void* p);          // 16
void ZelvCurveK(float* px, uint32_t count, uint32_t stride, const void* p);                 // 17
void ZelvCurveKTail(float* px, uint32_t count, uint32_t stride, const void* p);             // 18
void ZelvReplicateChannel0(float* px, uint32_t count, uint32_t stride, const void* p);      // 29
void ZelvSegmentedCurve(float* px, uint32_t count, uint32_t stride, const void* p);         // 30
void ZelvQxPMatrix(float* px, uint32_t count, uint32_t stride, const void* p);              // 31
void ZelvApplyFloatOp(float* px, uint32_t count, uint32_t stride, const void* node);        // 32

// Grid tables (slots 19 to 28).
void ZelvGridTrilinear(float* px, uint32_t count, uint32_t stride, const void* p);           // 19, 20
void ZelvGridTrilinear4(float* px, uint32_t count, uint32_t stride, const void* p);          // 21
void ZelvGridTetrahedral(float* px, uint32_t count, uint32_t stride, const void* p);         // 22, 23
void ZelvGridQuadrilinear(float* px, uint32_t count, uint32_t stride, const void* p);        // 24, 25
void ZelvGridSimplex(float* px, uint32_t count, uint32_t stride, const void* p);             // 26
void ZelvClampAndApplyGridTable(float* px, uint32_t count, uint32_t stride, const void* p);  // 27
void ZelvApplyGridTable(float* px, uint32_t count, uint32_t stride, const void* p);          // 28
void ZelvInterpolateFloatGrid(float* px, uint32_t count, uint32_t stride, const void* p);

// Unpack (slots 33 to 75) and pack (slots 76 to 100); the kernel of a slot is
// chosen by code inside one routine per family.
ZelvUnpackKernel ZelvUnpackKernelFor(unsigned slot);
ZelvPackKernel ZelvPackKernelFor(unsigned slot);
void ZelvUnpackForSteps(const void* src, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord* r);
void ZelvPackFromSteps(void* dst, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord* r);

// Step runner (slots 101 to 103).
uint32_t ZelvCompressRuns(float* chunk, uint8_t* runs, uint32_t count, uint32_t stride);
void ZelvExpandRuns(float* chunk, const uint8_t* runs, uint32_t merged, uint32_t unmerged, uint32_t stride);
void ZelvRunEngineSteps(const void* src, void* dst, uint32_t count, uint32_t channels, uint32_t srcBits,
                        uint32_t dstBits, const ZelvUnpackRecord* unpack, const ZelvOpNode* first,
                        const ZelvPackRecord* pack, uint8_t compress);

// Layout conversion kernels (slots 104 to 143) and the run conversion.
ZelvLayoutKernel ZelvLayoutKernelFor(unsigned slot);
int32_t ZelvDitherNext(int32_t seed);
bool ZelvConvertPixelsDirect(uint32_t srcLayout, ZelvKernelContext* context, uint32_t count, const void* src, void* dst,
                             uint32_t dstLayout, int dither);
bool ZelvConvertPixelsInChunks(uint32_t count, ZelvKernelContext* context, const void* src, void* dst,
                               uint32_t srcLayout, uint32_t midLayout, uint32_t dstLayout, int dither);
bool ZelvConvertPixels(const void* src, void* dst, uint32_t count, uint32_t srcLayout, uint32_t dstLayout, int dither,
                       ZelvKernelContext* context);  // 144

// Planar gather and scatter (slots 145, 146).
bool ZelvGatherPlanes(const ZelvBufferDescriptor* desc, void* run, uint32_t layout, uint32_t rows, uint32_t columns);
bool ZelvScatterPlanes(const void* run, uint32_t layout, const ZelvBufferDescriptor* desc, uint32_t rows,
                       uint32_t columns);

// CIELAB steps of the optimised transforms: the lightness table T and its
// inverse read by 32-step interpolation, Lab (8-bit) to the X, Y, Z words of
// a 'PXYZ' pixel, and 'PXYZ' words to 15-bit Lab.
uint32_t ZelvLightness(uint32_t v);
uint32_t ZelvInverseLightness(int32_t arg);
const uint16_t* ZelvInverseLightnessTable();  // 1334 entries
void ZelvLabToXYZWords(uint32_t L, uint32_t a, uint32_t b, uint8_t* pixel);
void ZelvXYZToLab15(uint32_t X, uint32_t Y, uint32_t Z, uint32_t* lab);

// Optimised transforms (slots 147 to 175).
void ZelvXYZToMatrixRGB(const void* src, void* dst, uint32_t count, const void* record);    // 147
void ZelvMatrixRGBToXYZ(const void* src, void* dst, uint32_t count, const void* record);    // 148
void ZelvMatrixRGBToRGB(const void* src, void* dst, uint32_t count, const void* record);    // 149
void ZelvStandardLabToXYZ(const void* src, void* dst, uint32_t count, const void* record);  // 164
ZelvAnyKernel ZelvGridTransformKernelFor(unsigned slot);                                    // 150 to 175
// The quadrilinear CMYK to 8-bit Lab step of slot 166, for its SSE2 form.
void ZelvInterpolateCMYKToLab(const uint8_t* pixel, const void* record, int32_t* lab);

// Mask blends (slots 176 to 180).
void ZelvBlendMask(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color, uint32_t mode,
                   const uint16_t* coverage);
void ZelvBlendWideMask(const uint16_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color, uint32_t mode,
                       const uint16_t* coverage);
void ZelvBlendColorTable(const uint8_t* mask, uint16_t* px, uint32_t count, const uint16_t (*table)[4], uint32_t mode);
void ZelvPaintThroughCoverage(const uint8_t* mask, uint16_t* px, uint32_t count, const ZelvBlendColor* color,
                              const uint16_t* coverage);
void ZelvBlendChecker(const uint8_t* mask, uint16_t* px, uint32_t rows, uint32_t columns, int32_t firstRow,
                      int32_t firstColumn, uint32_t checkerBit, const ZelvBlendColor* a, const ZelvBlendColor* b);
