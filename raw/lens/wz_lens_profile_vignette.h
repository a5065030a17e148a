// The vignetting correction of the profile an image's settings choose: the
// node interpolated for the shot, its fall-off placed on the pixels of an
// area as the vignette calculator reads it.
#pragma once

#include "dng/foundation/dng_rect.h"

class wz_adjust_params;
class wz_negative;
struct wz_vignette_profile_model;

// False, leaving the model alone, when lens-profile correction is off, the
// vignetting amount is 0, no profile of the image's rawness is chosen or
// it has no fall-off for the shot, or the fall-off cannot be placed on the
// area. Never throws.
bool MakeDiduRavaverVignette(const wz_negative& negative, const wz_adjust_params& settings, const dng_int_rect& area,
                             wz_vignette_profile_model& model);
