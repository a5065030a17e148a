// Sony ARW files of the DSLR-A700 to the RX100 (model codes 331..361).
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_info;
class wz_negative;
class wz_shared;

// Packed 12-bit rows at the stream's position: (width + 1) / 2 pairs of
// three bytes, low nibble first, or with `mostSignificantFirst` in TIFF's
// own bit order (the uncompressed files, compression 1). End of file
// (100011) before anything is read when the stream holds fewer bytes than
// the rows need.
void wz_read_sony_packed12(dng_image& image, dng_host& host, dng_stream& stream, bool mostSignificantFirst = false);

// Rows of groups of 32 samples, each two 128-bit blocks (even samples, then
// odd) of an 11-bit maximum and minimum, their 4-bit positions and fourteen
// 7-bit steps above the minimum, then the shared record's tone curve, capped
// at 0x3FFF. End of file (100011) as above.
void wz_read_sony_arw2(const wz_shared& shared, dng_image& image, dng_host& host, dng_stream& stream);

// The 16 samples of one block (16 bytes) before the tone curve.
void wz_sony_arw2_block(const uint8* block, uint16 out[16]);
// One sample through the tone curve of knots c0..c3 and offsets d0..d3.
uint16 wz_sony_arw2_curve(const uint16 curve[8], uint32 value);

// The engine's twenty-fifth reader. Nothing for a file that is not one of
// its models' ARW files; an unknown data kind is bad format (100006).
std::unique_ptr<wz_negative> ReadSonyARWNegative(dng_host& host, dng_stream& stream, wz_info& info);
