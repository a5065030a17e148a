// Developing a negative into a new image: at its crop size, at a given size,
// over an area, into a caller's stage, and at a requested longer side from
// the level of the pyramid that still holds enough pixels.
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe_stage;

// One plane for a grey output space, else three; 16-bit samples when the
// settings ask for 16 bits, else 8-bit. The image's bounds are the area.
std::unique_ptr<dng_image> wz_render_to_new_image_at_crop_size(dng_host& host, wz_negative& negative,
                                                               const wz_params& settings);
std::unique_ptr<dng_image> wz_render_to_new_image_of_size(dng_host& host, wz_negative& negative,
                                                          const wz_params& settings, const dng_int_point& size,
                                                          uint32 level);
std::unique_ptr<dng_image> wz_render_to_new_image(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                  const dng_int_point& size, const dng_int_rect& area, uint32 level);
// The settings' crop (when valid) becomes the render's extra matrix.
void wz_render_to_stage(dng_host& host, wz_pipe_stage& destination, wz_negative& negative, const wz_params& settings,
                        const dng_int_point& size, const dng_int_rect& area, uint32 level);

// size: the requested longer side; scale: how much of it the caller wants.
std::unique_ptr<dng_image> wz_render_negative_at_size(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                      uint32 size, real64 scale, bool fullQuality);
// The same into the caller's stage at the caller's size, whose longer side
// is the requested one (a thumbnail fitted to its cell).
void wz_render_negative_at_size(dng_host& host, wz_pipe_stage& destination, wz_negative& negative,
                                const wz_params& settings, const dng_int_point& size, real64 scale, bool fullQuality);
