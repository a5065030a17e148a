// SSE2 forms of the camera-to-gray kernels (raw slots 112 and 113) on
// unsigned 16-bit planes that share one row step: eight samples per step in
// the offset-signed form, equal to the references bit for bit. The vector
// path takes scales of 0..32767 (below 8.0) and weights whose magnitudes
// add up to at most 30720 (7.5), where no 32-bit sum can overflow; other
// calls, and planes that do not share the gray plane's 16-byte phase, go to
// the reference. The samples before a row's first 16-byte boundary and after
// its last whole block take the reference too, so nothing outside the area
// is written. The gray plane may be one of the inputs.
#pragma once

#include <cstdint>

void ConvertCameraToGray16_SSE2(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                                uint32_t rows, uint32_t cols, int32_t rowStep, const int32_t* scales,
                                const int32_t* weights);
void ConvertCameraToGray4Plane16_SSE2(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                      const uint16_t* plane3, uint16_t* dst, uint32_t rows, uint32_t cols,
                                      int32_t rowStep, const int32_t* scales, const int32_t* weights);
