// The Kodak readers: the DCS Pro bodies and backs (compression 65000, CFA
// or YCbCr), the EasyShare cameras (plain 12-bit CFA data at an offset that
// IFD 1 gives) and the older DCS bodies (8-bit codes through a tone curve,
// compression 262, or 12-bit lossless JPEG with per-row and per-column
// black deltas), and what they share.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_negative;
class dng_stream;
class wz_ifd;
class wz_info;
class wz_negative;
class wz_shared;

// Model codes 143..151, MIME type "image/x-kodak-raw".
std::unique_ptr<wz_negative> ReadKodakDCSProNegative(dng_host& host, dng_stream& stream, wz_info& info);
// Model codes 152..158, MIME type "image/x-kodak-raw".
std::unique_ptr<wz_negative> ReadKodakEasyShareNegative(dng_host& host, dng_stream& stream, wz_info& info);
// Model codes 59, 60, 128..131, 133, 135..142 (131 and 133 become 132 and
// 134, monochrome, in a file without a three-sample directory); no MIME
// type.
std::unique_ptr<wz_negative> ReadKodakDCSNegative(dng_host& host, dng_stream& stream, wz_info& info);

// A first strip, a size of 16..30000 a side, and either plain 16-bit data of
// one or three samples or 12-bit compression 65000 with its block table.
bool wz_is_kodak_raw_ifd(const wz_ifd& ifd);
// A new 16-bit image of the directory (three planes for RGB and YCbCr),
// read with the decoder its compression needs.
std::unique_ptr<dng_image> wz_read_kodak_image(const wz_ifd& ifd, dng_host& host, dng_stream& stream);
// The negated per-column and per-row deltas the private directory points
// at, smoothed, as the negative's black-level deltas for the image's size.
void wz_read_kodak_black_deltas(const wz_shared& shared, dng_host& host, dng_negative& negative, const dng_image& image,
                                dng_stream& stream);
// Three passes of a centred moving average over 65 entries; entries beyond
// the ends are point reflections through the end entries, taken from
// within the list however short it is.
void wz_smooth_black_deltas(dng_host& host, real64* values, uint32 count);
