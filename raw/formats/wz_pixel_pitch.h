// Pixel pitches of cameras whose raw files may carry no focal-plane
// resolution, and the EXIF focal-plane resolution the engine writes from
// them (consumers such as lens profiles need the sensor's physical size).
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_utf8_string;
class wz_negative;

// The pitch in micrometres of a model (whole name, ASCII case ignored) at
// a full-size crop of `size` (v, h) whole pixels; 0 for a model without
// one. `override` is set for the rows whose pitch replaces the file's own
// focal-plane resolution, cleared otherwise.
real64 wz_pixel_pitch_for_model(const dng_utf8_string& model, bool& override, const dng_int_point& size);

// 1000 / pitch for the negative's model name and full-size crop in square
// pixels (the original default crop size where one is set), 0 when the
// model has no pitch. The override flag goes to `override` when given.
real64 wz_negative_pixels_per_mm(const wz_negative& negative, bool* override = nullptr);

// Writes FocalPlaneXResolution and FocalPlaneYResolution (pixels per
// millimetre) and FocalPlaneResolutionUnit 4 into the negative's EXIF
// record when the model has a pitch and the file gave no resolution, or
// always for the overriding rows. Nothing without an EXIF record.
void wz_fill_focal_plane_resolution(wz_negative& negative);
