// SSE2 forms of the Bayer row kernels: the hot and dead pixel repair (raw
// slot 3), the direction codes (slot 8) and the blend by them (slot 9) and the gains (slots 16 and
// 17). Each takes its slot's arguments,
// equals its reference bit for bit and touches nothing beside its run.
#pragma once

#include <cstdint>

// Eight pixels at a time are screened for hot and dead candidates with
// vector comparisons; a block that holds any is confirmed and repaired as
// the reference does it, its medians and means by sorting networks across
// the lanes, the run's last pixels as its last eight (a run shorter than
// eight through the reference). dst is
// copied from row 0 first; a dst that overlaps a mosaic row goes to the
// reference, whose repairs then feed the later tests.
void FixHotDeadPixelsRow16_SSE2(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0,
                                const uint16_t* rowP1, const uint16_t* rowP2, uint16_t* dst, uint32_t count,
                                bool phase);

// Slot 9, eight pixels per step: the code sum in 16 bits, f - 48 limited to
// 0..32 and the blend (first x t + second x (32 - t) + 16) >> 5 by
// multiply-adds on samples offset by -32768, which equals the reference's
// second + (((first - second) t + 16) >> 5); the rest of the row through the
// reference.
void BlendByMaskCountRow16_SSE2(const uint16_t* first0, const uint16_t* first1, const uint16_t* first2,
                                const uint16_t* second0, const uint16_t* second1, const uint16_t* second2,
                                const uint16_t* codesAbove, const uint16_t* codes, const uint16_t* codesBelow,
                                uint16_t* out0, uint16_t* out1, uint16_t* out2, uint32_t count);

// Slot 8, eight pixels per step: the difference sums of the reference
// widened to 32 bits and its code table by comparisons; the last count mod 8
// pixels through the reference, so only the row's codes are written (the
// window is read as there, columns -4 .. count + 3). codes must not overlap
// the window.
void ClassifyEdgeDirectionRow16_SSE2(const uint16_t* const* window, uint16_t* codes, uint32_t count);

// Every result is saturated to 65535 whether or not clip is set, as in the
// references. A row is taken sample by sample up to its first 16-byte
// boundary, then eight samples at a time. Gains above 65535 or shifts
// outside 1..16, which the gain stage never passes, go to the reference.
void ApplyBayerGains16_SSE2(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                            bool clip);
void ApplyPlaneGains16_SSE2(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                            uint32_t shift, bool clip);
