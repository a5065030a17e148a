// Reference kernels of capture, RGB and output sharpening. Samples are
// signed 16-bit (u - 32768); reals are u / 65535. Their table slots call
// them; other forms of a slot must give the same results.
#pragma once

#include <cstdint>

// The engine's square-root encoding of every 16-bit value, indexed by the
// signed sample + 32768, pinned to 0..1. Built once; safe to call from any
// thread.
const float* SqrtEncodingTable();

// The parameter block of the luminance sharpen: the edge-mask flag, then
// the twelve reals P1..P12 (p[0] is P1).
struct wz_sharpen_luma_params {
  uint8_t fEdgeMask = 0;
  float p[12] = {};
};

// The per-pixel constants of the RGB sharpen's combination at a local
// value of 0.
struct wz_sharpen_combine_params {
  float fDetail = 0.0f;     // d
  float fHaloSpan = 1.0f;   // (H - 1) d + 1
  float fHaloBlend = 0.0f;  // 0.67 d + 0.33
  float fTone[4] = {};      // shadow slope, offset; highlight slope, offset
  float fMaskFloor = 0.0f;
  float fCompression = 0.25f;  // D' = |D| / ((1 / c - 1) |D| + 1)
  int32_t fMode = 0;
};

// The tone ramps and amount of the output sharpen's second step.
struct wz_output_sharpen_final_params {
  float t0 = 0.0f, t1 = 0.0f, t2 = 1.0f, t3 = 1.0f;
  float fAmount = 0.0f;
};

// Slot 135: sharpens the luminance row y in place (out may equal y).
void RefSharpenLumaS16(const int16_t* y, const int16_t* small, const int16_t* large, const int16_t* mn,
                       const int16_t* mx, const int16_t* mask, int16_t* out, uint32_t count,
                       const wz_sharpen_luma_params& params, uint32_t mode);
// Slot 136: the edge mask from local minima and maxima, written over mx.
void RefEdgeMaskS16(const int16_t* mn, int16_t* mx, uint32_t count, float gain);
// Slot 164: the output sharpen's thresholded unsharp step on encoded R, G,
// B against their blurs, applied as a luminance gain into o0..o2.
void RefOutputSharpenStepS16(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* br, const int16_t* bg,
                             const int16_t* bb, int16_t* o0, int16_t* o1, int16_t* o2, uint32_t count, float amount,
                             float threshold, float blend);
// Slot 165: the halo-limited sharpening curve: plane becomes the source
// moved by the sharpened difference of plane and blurred, limited by the
// source's room to black and white.
void RefSharpenHaloLimitedS16(const int16_t* source, const int16_t* blurred, int16_t* plane, uint32_t count,
                              float amount);
// Slot 166: one deblur pass, y1 = pin(y0 + (y1 - y3) k).
void RefDeblurStepS16(const int16_t* y0, int16_t* y1, const int16_t* y3, uint32_t count, float k);
// Slot 167: the RGB sharpen's combination in place on r, g, b from the
// encoded luminance l, the iterated luminance yi, the detail yd, the local
// minimum and maximum and the edge mask m.
void RefSharpenCombineS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* l, const int16_t* yi, const int16_t* yd,
                          const int16_t* mn, const int16_t* mx, const int16_t* m, uint32_t count,
                          const wz_sharpen_combine_params& params);
// Slot 168: the output sharpen's overlay of the first step's high pass on
// the encoded destination x, in place.
void RefOutputSharpenFinalS16(int16_t* x, const int16_t* y, const int16_t* z, uint32_t count,
                              const wz_output_sharpen_final_params& params);
