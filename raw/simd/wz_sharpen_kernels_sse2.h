// SSE2 forms of the sharpening kernels (raw slots 164 to 168) on
// offset-signed 16-bit samples. Each runs unaligned blocks of eight samples
// from the first one and hands the last count mod 8 to the reference, so
// nothing beside the run is touched. They take the reference's single
// precision steps one by one, with the samples' conversions to and from
// reals in double precision as the reference makes them, so results equal
// the reference's bit for bit. Slot 165, whose curve has no caller that
// needs its speed, and the mask preview of slot 167 go to the reference.
#pragma once

#include <cstdint>

struct wz_sharpen_combine_params;
struct wz_output_sharpen_final_params;

void SharpenRGBS16_SSE2(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* br, const int16_t* bg,
                        const int16_t* bb, int16_t* o0, int16_t* o1, int16_t* o2, uint32_t count, float amount,
                        float threshold, float blend);
void SharpenHaloLimitedS16_SSE2(const int16_t* source, const int16_t* blurred, int16_t* plane, uint32_t count,
                                float amount);
void AddScaledDifferenceS16_SSE2(const int16_t* y0, int16_t* y1, const int16_t* y3, uint32_t count, float k);
void SharpenDetailS16_SSE2(int16_t* r, int16_t* g, int16_t* b, const int16_t* l, const int16_t* yi, const int16_t* yd,
                           const int16_t* mn, const int16_t* mx, const int16_t* m, uint32_t count,
                           const wz_sharpen_combine_params& params);
void BlendOverlayDetailS16_SSE2(int16_t* x, const int16_t* y, const int16_t* z, uint32_t count,
                                const wz_output_sharpen_final_params& params);
