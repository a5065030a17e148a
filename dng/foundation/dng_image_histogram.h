// Counts of one plane's 16-bit sample values over an area of an image.
#pragma once

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_image;

// counts receives maxValue + 1 bins; samples above maxValue are not counted.
// The area is clipped to the image. A program error for an image that is not
// 16-bit, a plane it lacks or maxValue above 65535.
void dng_image_histogram(const dng_image& image, const dng_int_rect& area, uint32* counts, uint32 maxValue,
                         uint32 plane);
