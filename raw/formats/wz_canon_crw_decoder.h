// The raw data of Canon's CRW files: blocks of 64 differences coded with
// one of three pairs of canonical prefix codes (a first code for the
// block's first value, a second for the run-and-size symbols after it), the
// first values chained across blocks and two column predictors that start
// again at 512 on every row; some bodies keep the two low bits of every
// sample in a plane of their own before the coded data. The older PowerShot
// bodies store 10-bit samples packed eight in ten bytes.
#pragma once

#include <cstddef>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_shared;

class wz_crw_decoder {
 public:
  // `table` picks the code set (clamped to 0..2); `width` is the row width
  // in pixels after which the predictors restart.
  wz_crw_decoder(dng_host& host, uint32 table, uint32 width);

  // The next n bits (0..24), most significant first; a 0xFF byte is
  // followed by a stuffed byte that is skipped.
  uint32 GetBits(dng_stream& stream, uint32 n);
  // Decodes `blocks` blocks of 64 samples into consecutive outputs.
  void DecodeBlocks(dng_stream& stream, uint16* output, uint64 blocks);

 private:
  // A canonical prefix code: per length the first code, the count and where
  // its symbols start.
  struct Code {
    int32 first[17] = {};
    int32 count[17] = {};
    int32 start[17] = {};
    uint8 symbols[176] = {};
  };
  static void Build(const uint8* counts, const uint8* symbols, size_t symbolCount, Code& code);
  uint32 Symbol(dng_stream& stream, const Code& code);

  dng_host& fHost;
  uint32 fWidth;
  Code fFirst;
  Code fSecond;
  uint64 fBits = 0;
  uint32 fCount = 0;
  int32 fDC = 0;
  uint32 fColumn = 0;
  int32 fPredictor[2] = {512, 512};
};

// The decoders fill the whole one-plane 16-bit image from the shared
// record's raw data offset. Sizes are checked against the bytes present
// before anything is allocated (end of file, 100011, otherwise).
// Compressed blocks with the low-bit plane in front of them.
void wz_read_crw_compressed_lowbits(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image);
// Compressed blocks alone, 10-bit samples.
void wz_read_crw_compressed(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image);
// Rows of five little-endian 16-bit words read as a most significant bit
// first stream of eight 10-bit samples.
void wz_read_crw_packed10(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image);
// Eight samples from ten bytes (high bytes first, then the low bits of four
// in one byte), even rows stored first, then odd rows.
void wz_read_crw_packed10_interlaced(dng_host& host, dng_stream& stream, const wz_shared& shared, dng_image& image);
