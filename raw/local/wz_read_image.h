// The engine's reader of one image file directory's pixels: the DNG
// library's reader, with lossy and baseline JPEG tiles decoded by the
// engine's JPEG codec.
#pragma once

#include "dng/files/dng_read_image.h"

class wz_read_image : public dng_read_image {
 protected:
  // The tile's JPEG must match the tile area and plane count (bad format
  // otherwise); three-plane CIELab data come out unconverted.
  void DecodeLossyJPEG(dng_host& host, dng_image& image, const dng_int_rect& tileArea, uint32 plane, uint32 planes,
                       uint32 photometricInterpretation, uint32 jpegDataSize, const uint8* jpegDataInMemory) override;
};
