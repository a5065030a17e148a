// A Hasselblad file's maker calibration (the block the maker note points
// at, the dark reference rows and the seam record) turned into opcodes: the
// sensor-range repair, diffusion, flat-field gain maps, defective columns
// and the seam of two-half sensors on the first list, ending with a trim to
// the area; channel gains and the adaptive tile stitch on the second.
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_tile_stitch.h"

class dng_host;
class dng_negative;
class dng_stream;
class wz_info;
class wz_shared;

// The median of three.
uint16 wz_median3_u16(uint16 a, uint16 b, uint16 c);

// Called once the raw image is read; `area` is the rectangle the first list
// trims the image to. A block whose size differs from the raw image's is
// bad format (100006), as is a version-30 diffusion header of the wrong
// kind; a table reaching past the block is end of file (100011). A gain
// map's points whose samples are all 0, or that would divide by 0, get
// gain 1.
void wz_add_hasselblad_opcodes(dng_host& host, dng_negative& negative, dng_stream& stream, wz_info& info,
                               const dng_int_rect& area);

// The channel gains (block versions 30 and up) on the second list, in the
// coordinates of the trimmed image: red, both greens, blue. Gains of
// exactly 1, or not above 0, add nothing.
void wz_add_hasselblad_channel_gains(dng_host& host, const dng_int_rect& area, const wz_shared& shared,
                                     dng_negative& negative);
void wz_add_hasselblad_gain_polynomial(real64 gain, const dng_int_rect& area, dng_negative& negative);

// Models 11 and 12: one adaptive tile-stitch opcode on the second list.
std::unique_ptr<wz_stitch_parameters> wz_hasselblad_stitch_settings(int32 model);
void wz_add_hasselblad_stitch_settings(const wz_shared& shared, dng_negative& negative);
