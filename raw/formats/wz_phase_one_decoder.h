// Phase One raw data: plain 16-bit samples (raw format 0) and rows of
// predictive variable-length codes (formats 3 and 5), whose column and row
// black tables become delta opcodes. Format 2 exchanges bits between sample
// pairs under a mask no document gives, so it is refused.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_negative;
class dng_stream;

// Where a file's header puts the raw data and its tables (offsets from the
// file's start unless said otherwise; 0 marks a table that is absent).
struct wz_phase_one_raw_layout {
  uint32 fFormat = 0;
  uint64 fDataOffset = 0;
  uint16 fKeys[2] = {0, 0};
  uint64 fRowOffsetTable = 0;  // row offsets relative to the data offset
  uint32 fBlackLevel = 0;
  uint64 fRowBlackTable = 0;
  uint64 fLeftRightRowBlackTable = 0;
  uint64 fColumnBlackTable = 0;  // top and bottom value per column
  uint32 fSplitColumn = 0;
  uint32 fSplitRow = 0;
};

// One row of compressed samples, read from the stream's position in its
// byte order. End of file (100011) when the row runs past the stream.
class wz_phaseone_bit_decoder {
 public:
  static void DecodeRow(dng_stream& stream, uint16* out, uint32 count);
};

// The bits of format 2 that stay with their own sample of a pair: the
// cameras' mask, under which LibRaw and dcraw read the written files as we
// do.
inline constexpr uint16 kPhaseOneExchangeMask = 0x1354;

// Formats 0 and 2 (samples of a pair XORed with the two keys, then their
// bits outside the mask exchanged) into a one-plane 16-bit image; any other
// format is bad format (100006).
void wz_decode_phaseone_plain(dng_host& host, const wz_phase_one_raw_layout& layout, dng_stream& stream,
                              dng_image& image);

// Formats 3 and 5: the opcodes that undo the coding and the black tables go
// to the negative's first list, and the layout's black level drops by the
// half the column tables take. A missing row-offset table is bad format
// (100006); every table is checked against the stream before it is read.
void wz_decode_phaseone_compressed(dng_image& image, dng_host& host, dng_negative& negative, dng_stream& stream,
                                   wz_phase_one_raw_layout& layout);
