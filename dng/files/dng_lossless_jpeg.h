// Lossless (process 14) JPEG decoding of raw tiles, with the Huffman table
// builder the encoder shares.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_stream;

// Receives decoded rows: 16-bit samples in host order, components
// interleaved.
class dng_spooler {
 public:
  dng_spooler() = default;
  virtual ~dng_spooler() = default;
  dng_spooler(const dng_spooler&) = delete;
  dng_spooler& operator=(const dng_spooler&) = delete;

  virtual void Spool(const void* data, uint32 count) = 0;
};

class dng_huff_table {
 public:
  uint8 bits[17] = {};  // bits[l]: the number of codes of length l
  uint8 huffval[256] = {};
  int32 mincode[17] = {};
  int32 maxcode[18] = {};
  int16 valptr[17] = {};
  // For every 8-bit prefix of a code of at most 8 bits.
  uint8 numbits[256] = {};
  uint8 value[256] = {};
  // For the encoder: the code and length of every value.
  uint16 ehufco[256] = {};
  int8 ehufsi[256] = {};
};

// Bad format for tables whose codes do not fit their lengths.
void dng_huff_table_build(dng_huff_table& table);

// Decodes one stream; the decoded size 2 x X x Y x components must lie in
// [minDecodedBytes, maxDecodedBytes]. Returns false when the entropy-coded
// data ended early and were completed with zero bits (the samples past the
// end are not the camera's).
bool decode_lossless_jpeg(dng_stream& stream, dng_spooler& spooler, bool bug16, uint64 minDecodedBytes,
                          uint64 maxDecodedBytes);
