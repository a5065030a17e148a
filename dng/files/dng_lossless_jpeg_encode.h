// Lossless (process 14) JPEG encoding of raw tiles: predictor 1, point
// transform 0, one Huffman table per channel optimised for the tile.
#pragma once

#include "dng/files/dng_lossless_jpeg.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

// Writes one complete stream for a tile of 16-bit samples at the stream's
// position. The channels of a pixel are adjacent; rowStep and colStep are in
// samples. rows and columns must be 1..65535, channels 1..4 and bitDepth
// 2..16 (program error otherwise); samples above the bit depth are coded
// modulo 2^16 and so do not come back.
void encode_lossless_jpeg(const uint16* source, uint32 rows, uint32 columns, uint32 channels, uint32 bitDepth,
                          int32 rowStep, int32 colStep, dng_stream& stream);

// One call's state; exposed for the table tests.
class dng_lossless_encoder {
 public:
  static constexpr uint32 kMaxChannels = 4;

  dng_lossless_encoder(const uint16* source, uint32 rows, uint32 columns, uint32 channels, uint32 bitDepth,
                       int32 rowStep, int32 colStep, dng_stream& stream);

  void Encode();

  // Code sizes of T.81 Figure K.1 over freq[0..256] (freq[256] is the
  // reserved entry); false when a code would be longer than 16 bits.
  static bool GenHuffCoding(dng_huff_table& table, const uint32 freq[257]);

 private:
  void FreqCountSet();
  void HuffOptimize();
  void HuffEncode();
  void EmitBits(uint32 code, uint32 size);
  void FlushBits();
  void WriteFileHeader();
  void WriteScanHeader();

  const uint16* fSource;
  uint32 fRows;
  uint32 fColumns;
  uint32 fChannels;
  uint32 fBitDepth;
  int32 fRowStep;
  int32 fColStep;
  dng_stream& fStream;
  uint32 fPutBuffer = 0;
  uint32 fPutBits = 0;
  uint8 fNumBitsTable[256];
  uint32 fFreqCount[kMaxChannels][257];
  dng_huff_table fHuffTable[kMaxChannels];
};
