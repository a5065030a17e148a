// The table through which every inner pixel loop of the DNG library runs.
// Each slot holds the reference kernel until the raw engine's start-up
// installs faster ones, which must give bit-identical results; afterwards
// the table is only read. Steps count samples, not bytes; area kernels take
// three counts (outer, middle, inner) and per buffer three steps in the
// same order.
#pragma once

#include "dng/foundation/dng_types.h"

// The table names these classes only through references and pointers, so forward declarations are
// enough.
class dng_1d_table;
class dng_hue_sat_map;
class dng_matrix;
class dng_vector;

// A plain aggregate of function pointers, so a whole table can be saved or put back by assignment.
// The numbers in the comments are positions in declaration order; inserting a slot shifts all
// later ones, and any positional initializer with them.
struct dng_kernel_table {
  // 0..3: byte blocks.
  void (*ZeroBytes)(void* dPtr, uint64 count);
  // Source first and destination second, the reverse of memcpy. Both are void pointers, so two
  // writable buffers passed in the wrong order still compile.
  void (*CopyBytes)(const void* sPtr, void* dPtr, uint64 count);
  // The count is 32 bits wide here, against 64 for the byte blocks above, so a longer run has to
  // be split by the caller.
  void (*SwapBytes16)(uint16* dPtr, uint32 count);
  void (*SwapBytes32)(uint32* dPtr, uint32 count);

  // 4..6: fills.
  void (*SetArea8)(uint8* dPtr, uint8 value, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                   int32 planeStep);
  // Sample (r, c, p) lies at dPtr[r * rowStep + c * colStep + p * planeStep]. Interleaved RGB that
  // is 100 pixels wide has steps 300, 3 and 1. The counts are only loop levels, so a caller may
  // exchange two dimensions if it exchanges their steps as well.
  void (*SetArea16)(uint16* dPtr, uint16 value, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                    int32 planeStep);
  // The value is a raw 32-bit pattern, so a real32 constant has to be handed over as its bits; 1.0
  // is 0x3F800000.
  void (*SetArea32)(uint32* dPtr, uint32 value, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                    int32 planeStep);

  // 7..14: integer copies; signed 16-bit samples are in offset form.
  void (*CopyArea8)(const uint8* sPtr, uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                    int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  // Source and destination have separate steps, so a copy can also change the layout, for example
  // from interleaved (column step 3, plane step 1) to planar (column step 1).
  void (*CopyArea16)(const uint16* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  void (*CopyArea32)(const uint32* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  void (*CopyArea8To16)(const uint8* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                        int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  void (*CopyArea8ToS16)(const uint8* sPtr, int16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                         int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  void (*CopyArea8To32)(const uint8* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                        int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  // Offset form stores the value minus 32768: 0 becomes -32768, 32768 becomes 0 and 65535 becomes
  // 32767, so the full unsigned range fits the signed type.
  void (*CopyArea16ToS16)(const uint16* sPtr, int16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                          int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  void (*CopyArea16To32)(const uint16* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                         int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);

  // 15..20: conversions to and from real32; range is 255 or 65535.
  void (*CopyArea8ToReal32)(const uint8* sPtr, real32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                            int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                            uint32 pixelRange);
  // The range is the integer that stands for 1.0. With 65535 the largest sample becomes 1.0;
  // passing 255 for 16-bit samples would give values up to 257.0.
  void (*CopyArea16ToReal32)(const uint16* sPtr, real32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                             int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                             uint32 pixelRange);
  void (*CopyAreaS16ToReal32)(const int16* sPtr, real32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                              int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                              uint32 pixelRange);
  void (*CopyAreaReal32To8)(const real32* sPtr, uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                            int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                            uint32 pixelRange);
  // Bit-identical includes the rounding: a faster kernel has to reach the same integer as the
  // reference for a value halfway between two.
  void (*CopyAreaReal32To16)(const real32* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                             int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                             uint32 pixelRange);
  void (*CopyAreaReal32ToS16)(const real32* sPtr, int16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                              int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                              uint32 pixelRange);

  // 21..23: a periodic pattern repeated over an area of the same buffer.
  void (*RepeatArea8)(const uint8* sPtr, uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep,
                      int32 colStep, int32 planeStep, uint32 repeatV, uint32 repeatH, uint32 phaseV, uint32 phaseH);
  // One set of steps serves both pointers because they lie in the same buffer. The phases say
  // where in the pattern the first destination sample falls: with repeatH 2 and phaseH 1 the
  // columns take pattern columns 1, 0, 1, 0.
  void (*RepeatArea16)(const uint16* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep,
                       int32 colStep, int32 planeStep, uint32 repeatV, uint32 repeatH, uint32 phaseV, uint32 phaseH);
  void (*RepeatArea32)(const uint32* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep,
                       int32 colStep, int32 planeStep, uint32 repeatV, uint32 repeatH, uint32 phaseV, uint32 phaseH);

  // 24.
  void (*ShiftRight16)(uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                       int32 planeStep, uint32 shift);

  // 25..26: one row of the bilinear demosaic.
  void (*BilinearRow16)(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                        const uint32* kernCounts, const int32* const* kernOffsets, const uint16* const* kernWeights,
                        uint32 sShift);
  // kernCounts, kernOffsets and kernWeights are parallel arrays with one entry per pattern column,
  // and entry k holds kernCounts[k] offsets and as many weights. With patCount 2 and patPhase 1
  // the columns use entries 1, 0, 1, 0. Offsets are signed because neighbours lie on both sides of
  // a sample.
  void (*BilinearRow32)(const real32* sPtr, real32* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                        const uint32* kernCounts, const int32* const* kernOffsets, const real32* const* kernWeights,
                        uint32 sShift);

  // 27..33: colour stages on real32 planes.
  void (*BaselineABCtoRGB)(const real32* sPtrA, const real32* sPtrB, const real32* sPtrC, real32* dPtrR, real32* dPtrG,
                           real32* dPtrB, uint32 count, const dng_vector& cameraWhite, const dng_matrix& cameraToRGB);
  // Four camera channels need a cameraToRGB of 3 rows and 4 columns and a cameraWhite of 4
  // entries, which is as large as the matrix and vector classes go.
  void (*BaselineABCDtoRGB)(const real32* sPtrA, const real32* sPtrB, const real32* sPtrC, const real32* sPtrD,
                            real32* dPtrR, real32* dPtrG, real32* dPtrB, uint32 count, const dng_vector& cameraWhite,
                            const dng_matrix& cameraToRGB);
  // The map is a reference but the two tables are pointers, so a call can leave the tables null; a
  // replacement kernel has to treat that case exactly as the reference kernel does.
  void (*BaselineHueSatMap)(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                            real32* dPtrB, uint32 count, const dng_hue_sat_map& lut, const dng_1d_table* encodeTable,
                            const dng_1d_table* decodeTable);
  // One output plane takes one matrix row. Weights 0.25, 0.5, 0.25 turn the pixel (0.4, 0.8, 0.4)
  // into 0.1 + 0.4 + 0.1 = 0.6.
  void (*BaselineRGBtoGray)(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrG, uint32 count,
                            const dng_matrix& matrix);
  // Each output depends on all three inputs, so if a caller passes the source planes as
  // destination, a pixel's inputs have to be loaded before its first output is stored.
  void (*BaselineRGBtoRGB)(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                           real32* dPtrB, uint32 count, const dng_matrix& matrix);
  void (*Baseline1DTable)(const real32* sPtr, real32* dPtr, uint32 count, const dng_1d_table& table);
  // Takes the three planes together, unlike Baseline1DTable, so that one channel's result can
  // depend on the other two.
  void (*BaselineRGBTone)(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                          real32* dPtrB, uint32 count, const dng_1d_table& table);

  // 34..37: resampling with 14-bit fixed-point (16) or real32 weights.
  void (*ResampleDown16)(const uint16* sPtr, uint16* dPtr, uint32 sCount, int32 sRowStep, const int16* wPtr,
                         uint32 wCount, uint32 pixelRange);
  // Combines wCount source rows, sRowStep apart, into one output row, so sPtr points at the first
  // contributing row and not at the middle one. Real32 output has no integer maximum, hence no
  // pixelRange.
  void (*ResampleDown32)(const real32* sPtr, real32* dPtr, uint32 sCount, int32 sRowStep, const real32* wPtr,
                         uint32 wCount);
  // With 14 fraction bits a weight of 1.0 is 16384, and the largest sample times that, 65535 *
  // 16384 = 1073725440, still fits an int32.
  void (*ResampleAcross16)(const uint16* sPtr, uint16* dPtr, uint32 dCount, const int32* coord, const int16* wPtr,
                           uint32 wCount, uint32 wStep, uint32 pixelRange);
  // wCount weights are used per output sample, while wStep is the distance between weight sets, so
  // sets may be padded: with 6 weights and a step of 8 the third set starts at wPtr + 16.
  void (*ResampleAcross32)(const real32* sPtr, real32* dPtr, uint32 dCount, const int32* coord, const real32* wPtr,
                           uint32 wCount, uint32 wStep);

  // 38..41: comparisons.
  bool (*EqualBytes)(const void* sPtr, const void* dPtr, uint64 count);
  // Each buffer has its own steps, so an interleaved and a planar copy of the same samples can
  // compare equal.
  bool (*EqualArea8)(const uint8* sPtr, const uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  bool (*EqualArea16)(const uint16* sPtr, const uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                      int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);
  // For real32 samples compared as uint32, 0.0 and -0.0 differ, and a NaN equals its own copy.
  bool (*EqualArea32)(const uint32* sPtr, const uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                      int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep);

  // 42..44: radial vignette; coordinates are 64-bit with 16 fraction bits.
  void (*VignetteMask16)(uint16* mPtr, uint32 rows, uint32 cols, int32 rowStep, int64 offsetH, int64 offsetV,
                         int64 stepH, int64 stepV, uint32 tBits, const uint16* table);
  // There is no column step, so the samples of a row must be adjacent. The mask has no plane step
  // either: one mask serves all planes. mBits counts its fraction bits, so with 15 a mask of 32768
  // multiplies by 1.0 and 49152 by 1.5.
  void (*Vignette16)(int16* sPtr, const uint16* mPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sPlaneStep, int32 mRowStep, uint32 mBits);
  void (*Vignette32)(real32* sPtr, const uint16* mPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sPlaneStep, int32 mRowStep, uint32 mBits);

  // 45: a 65536-entry table applied in place.
  void (*MapArea16)(uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                    int32 planeStep, const uint16* table);
};

// Equals the last position noted above plus one, and has to change with every slot added or
// removed.
inline constexpr uint32 kDNGKernelCount = 46;
// Stops the build when the count and the struct disagree. It compares sizes only, so a change in
// the order of slots goes unnoticed.
static_assert(sizeof(dng_kernel_table) == kDNGKernelCount * sizeof(void (*)()));

// The working table, and the reference kernels as they were at start-up.
extern dng_kernel_table gDNGKernelTable;
// Const, so installing faster kernels changes the working table alone and the reference results
// stay available for comparison.
extern const dng_kernel_table gDNGKernelTableSaved;

// Puts every reference kernel back (the raw engine's start-up does this
// before installing its own).
void dng_restore_kernel_table();
