// The engine's eighth reader: Fujifilm RAF files of model codes 65..95 —
// the 45-degree sensors (2 x 4 mosaic), the two-photodiode and
// two-exposure cameras (a two-plane raw image), the Bayer bodies and the
// 6 x 6 mosaic — with their crops, scales, levels, exposure rules, white
// balance and lens opcodes.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_info;
class wz_negative;

// A RAF file's negative, or none when the stream is no RAF file of a model
// and layout the reader knows. Frames that reach past the file are end of
// file (100011) before anything is allocated; compressed data that does not
// decompress to the frame's size is bad format (100006).
std::unique_ptr<wz_negative> ReadFujifilmNegative(dng_host& host, dng_stream& stream, wz_info& info);

// One plane of a 16-bit image from 12-bit samples packed two in three bytes
// (b0 | (b1 & 15) << 8, b1 >> 4 | b2 << 4) at the stream's position, rows of
// (width + 1) / 2 pairs. End of file before anything is allocated when the
// stream holds fewer bytes; a program error for a plane the image lacks.
void wz_read_fuji_packed12(dng_image& image, dng_host& host, dng_stream& stream, uint32 plane);
