/*
 * Copies pixel areas by the quickest route that their layout permits. CopyAreaFast tries a block
 * copy per pixel, then for 8-bit and 16-bit samples a three-channel interleave or deinterleave,
 * and last the copy held in the saved DNG table. The two attempts return false before writing
 * anything, so the next one starts from an untouched destination. Steps are counted in samples,
 * not bytes, and may be negative.
 */
#include "raw/kernels/wz_copy_area_fast.h"

#include <cstddef>

#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// Compared with the number of planes, not bytes: 64 planes are 128 bytes per pixel for 16-bit
// samples and 256 for 32-bit ones.
constexpr uint32 kMinBlockPlanes = 64;

// One block copy of all planes per pixel, through the DNG byte copy.
template <typename T>
bool CopyPixelRuns(const T* s, T* d, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
                   int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  // One block can stand for a whole pixel only if its planes lie next to each other on both sides.
  if (sPlaneStep != 1 || dPlaneStep != 1 || planes < kMinBlockPlanes) return false;
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c)
      gDNGKernelTable.CopyBytes(s + ptrdiff_t(r) * sRowStep + ptrdiff_t(c) * sColStep,
                                d + ptrdiff_t(r) * dRowStep + ptrdiff_t(c) * dColStep, uint64(planes) * sizeof(T));
  return true;
}

// Three-channel interleaving in either direction and with columns and planes
// in either role; minRun pixels and a plane (or column) step of whole 16-byte
// blocks on the planar side.
template <typename T, typename Interleave, typename Deinterleave>
bool CopyThreeChannels(const T* s, T* d, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
                       int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep, Interleave interleave,
                       Deinterleave deinterleave) {
  // One 16-byte block holds 16 samples of 8 bits or 8 of 16 bits. The second constant has the same
  // value but is signed, to match the steps it divides.
  constexpr uint32 minRun = 16 / sizeof(T);
  constexpr int32 block = int32(16 / sizeof(T));
  auto rowS = [&](uint32 r) { return s + ptrdiff_t(r) * sRowStep; };
  auto rowD = [&](uint32 r) { return d + ptrdiff_t(r) * dRowStep; };
  // Interleaved pixels to separate planes: a plane step of 4096 passes the block test for both
  // sample sizes, while 4100 goes on to the later cases.
  if (planes == 3 && cols >= minRun && sPlaneStep == 1 && sColStep == 3 && dColStep == 1 && dPlaneStep % block == 0) {
    for (uint32 r = 0; r < rows; ++r)
      deinterleave()(rowS(r), rowD(r), rowD(r) + dPlaneStep, rowD(r) + 2 * ptrdiff_t(dPlaneStep), cols);
    return true;
  }
  // With columns and planes exchanged the kernel writes pixel by pixel across
  // the columns, so destination columns that overlap would end with other
  // samples than the reference's column-by-column order leaves.
  if (cols == 3 && planes >= minRun && sColStep == 1 && sPlaneStep == 3 && dPlaneStep == 1 && dColStep % block == 0 &&
      uint32(dColStep < 0 ? -int64(dColStep) : dColStep) >= planes) {
    // The columns act as the three channels here, so the run length is planes and the outputs lie
    // dColStep apart.
    for (uint32 r = 0; r < rows; ++r)
      deinterleave()(rowS(r), rowD(r), rowD(r) + dColStep, rowD(r) + 2 * ptrdiff_t(dColStep), planes);
    return true;
  }
  // The reverse direction, planes to interleaved pixels, so the block test moves to the source
  // step.
  if (planes == 3 && cols >= minRun && dPlaneStep == 1 && dColStep == 3 && sColStep == 1 && sPlaneStep % block == 0) {
    for (uint32 r = 0; r < rows; ++r)
      interleave()(rowS(r), rowS(r) + sPlaneStep, rowS(r) + 2 * ptrdiff_t(sPlaneStep), rowD(r), cols);
    return true;
  }
  // No overlap test is needed in this exchanged form: a column step of 1 with a plane step of 3
  // gives each sample of a row its own place.
  if (cols == 3 && planes >= minRun && dColStep == 1 && dPlaneStep == 3 && sPlaneStep == 1 && sColStep % block == 0) {
    for (uint32 r = 0; r < rows; ++r)
      interleave()(rowS(r), rowS(r) + sColStep, rowS(r) + 2 * ptrdiff_t(sColStep), rowD(r), planes);
    return true;
  }
  return false;
}

// Block copies, then the three-channel layouts (8 and 16 bits), then the
// reference copy. The interleave slots are read at each call, so whatever the
// table holds runs.
template <typename T>
void CopyAreaFast(const T* sPtr, T* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
                  int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  if (CopyPixelRuns(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep))
    return;
  // The sample size picks the branch at compile time, so each instantiation contains just the
  // kernel calls that match its pointer types.
  if constexpr (sizeof(T) == 1) {
    if (CopyThreeChannels(
            sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
            [] { return gWZRawKernelTable.InterleaveThreePlanes8; },
            [] { return gWZRawKernelTable.DeinterleaveThreePlanes8; }))
      return;
    // The call goes through the saved table, not the live one; if the live slot held
    // CopyArea8_Fast, calling it here would recurse without end.
    gDNGKernelTableSaved.CopyArea8(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep,
                                   dPlaneStep);
  } else if constexpr (sizeof(T) == 2) {
    if (CopyThreeChannels(
            sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
            [] { return gWZRawKernelTable.InterleaveThreePlanes16; },
            [] { return gWZRawKernelTable.DeinterleaveThreePlanes16; }))
      return;
    gDNGKernelTableSaved.CopyArea16(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep,
                                    dPlaneStep);
  } else {
    // Samples of 32 bits have no three-channel route, so whatever the block copy declines comes
    // straight here.
    gDNGKernelTableSaved.CopyArea32(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep,
                                    dPlaneStep);
  }
}

}  // namespace

// The pointer type selects the instantiation, which makes the three entry points differ in sample
// size alone.
void CopyArea8_Fast(const uint8* sPtr, uint8* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                    int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  CopyAreaFast(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep);
}

void CopyArea16_Fast(const uint16* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  CopyAreaFast(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep);
}

void CopyArea32_Fast(const uint32* sPtr, uint32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  CopyAreaFast(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep);
}
