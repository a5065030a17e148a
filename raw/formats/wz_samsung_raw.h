// Samsung EX1, NX and WB2000 raw files (model codes 315, 318..326): CFA data
// in IFD 2, with the per-family areas, crops chosen by the recorded picture
// size, levels, exposure and the NX lens-correction opcode.
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_info;
class wz_negative;

// What a family fixes for a file: the data area, the Bayer phase and the
// default crop (size and origin, horizontal first).
struct wz_samsung_layout {
  dng_int_rect area;
  uint32 phase = 2;
  uint32 cropH = 0, cropV = 0, originH = 0, originV = 0;
};

// The layout for a model code, IFD 2's size, the maker note's sensor area
// S, the picture size W x H and the EXIF ISO speed. False when the file is
// refused: no Samsung family, an NX10-family picture size outside its
// lists, an area beyond IFD 2, or an EX1 or WB2000 crop larger than the
// sensor area it is cut from.
bool wz_samsung_layout_for(int32 code, uint32 width, uint32 length, const dng_int_rect& sensor, uint32 pictureW,
                           uint32 pictureH, uint32 exifISO, wz_samsung_layout& layout);

// The family's white level at the (flag-halved) ISO.
uint32 wz_samsung_white_level(int32 code, uint32 iso);

// Rows of 12-bit samples from the stream's position: each pair from three
// bytes (b1 b0 & 0xFFF, then b2 b1 >> 4 & 0xFFF), an odd width's last
// sample from two.
void wz_read_samsung_packed12(dng_host& host, dng_stream& stream, dng_image& image);

// Compression 32769's rows at the stream's position: 12-bit samples, most
// significant bits first, a byte of padding after every ten (the last group
// of a row has none). End of file (100011) when the stream holds fewer
// bytes than the rows need.
void wz_read_samsung_padded12(dng_host& host, dng_stream& stream, dng_image& image);

// The engine's twenty-first reader. Nothing for a file that is not one of
// its families' raw files or whose geometry the family refuses.
std::unique_ptr<wz_negative> ReadSamsungNegative(dng_host& host, dng_stream& stream, wz_info& info);
