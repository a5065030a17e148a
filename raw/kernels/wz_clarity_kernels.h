// Reference kernels of clarity on signed 16-bit samples (u - 32768 for
// u / 65535). Their table slots call them; other forms of a slot must give
// the same results.
#pragma once

#include <cstdint>

// Slot 133: y = (r + 2 g + b + 2) >> 2.
void RefLumaS16(const int16_t* r, const int16_t* g, const int16_t* b, int16_t* y, uint32_t count);

// Slot 134: in the square-root encoding the luminance moves away from the
// blur by the amount (towards it for a negative one), weighted towards the
// midtones; r, g and b (in place) are scaled by the ratio of the new linear
// luminance to the old, computed against at least one unit so that black
// stays black.
void RefClarityS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount);

// The constants of the localized detail's combination.
struct wz_localized_detail_params {
  float fAmount = 0.0f;       // the global clarity, halved
  float fFineWeight = 0.75f;  // share of the luminance in the blend the fine detail is measured against
  float fDetailRatio = 0.0f;  // the fine detail's gain per unit of positive local sharpness
  uint8_t fLegacy = 0;        // the older process: clarity may push away from the blur
};

// Slot 160: clarity with a per-pixel clarity mask m (the amount scaled by
// 2^(0.5859375 m)) and local sharpness k (2^(0.875 k): below 1 towards the
// coarse blur, above 1 adding the fine detail), on the luminance y in the
// square-root encoding, weighted towards the midtones and applied to r, g
// and b as slot 134's gain. A pixel with no amount and both masks 0 is left.
void RefLocalizedDetailS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* y, const int16_t* blur,
                           const float* clarityMask, const int16_t* fine, const int16_t* coarse,
                           const float* sharpnessMask, uint32_t count, const wz_localized_detail_params& params);
