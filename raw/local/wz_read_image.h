// The engine's reader of one image file directory's pixels. It is the DNG
// library's reader as it stands; lossy JPEG tiles keep the base's decoder
// until the engine's own codec takes that step over.
#pragma once

#include "dng/files/dng_read_image.h"

class wz_read_image : public dng_read_image {};
