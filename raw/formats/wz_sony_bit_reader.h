// Early Sony raw data: the sensor stored column by column as prefix-coded
// differences of one running predictor, and the column decoders over it.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;

// Reads the differences of a Sony column-coded stream, most significant bit
// first; a code with its value bits takes at most 31.
class wz_sony_bit_reader {
 public:
  explicit wz_sony_bit_reader(dng_stream& stream) : fStream(stream) {}

  // The next difference. End of file (100011) when its code runs past the
  // stream's end; bad format (100006) for 15 zero bits, which no code starts
  // with.
  int32 DecodeDifference();

  // The next difference added to the predictor (the sum of all so far,
  // wrapping at 32 bits as the camera's does); returns the predictor.
  int32 Accumulate() {
    fPredictor = int32(uint32(fPredictor) + uint32(DecodeDifference()));
    return fPredictor;
  }

 private:
  void Refill();

  dng_stream& fStream;
  int32 fPredictor = 0;
  uint64 fBits = 0;     // left-aligned: the window is the top 32
  uint32 fCount = 0;    // bits held
  uint32 fPadBits = 0;  // zero bits at the bottom, past the stream's end
};

// The A100's 3880 x 2600 data: 2608 differences that only move the
// predictor, then the 3880-wide columns.
void wz_decode_sony_a100(dng_host& host, dng_stream& stream, dng_image& image);

// Bands of 40 columns from the right edge leftwards, each column's even rows
// then its odd rows; four differences between parity runs only move the
// predictor. The image must be 3880 x 2600, or 4600 x 3064 (program error
// otherwise).
void wz_decode_sony_columns_3880(dng_host& host, dng_stream& stream, dng_image& image);
void wz_decode_sony_columns_4600(dng_host& host, dng_stream& stream, dng_image& image);
