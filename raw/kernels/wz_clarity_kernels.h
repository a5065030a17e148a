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
