// The byte-level decoders applied to a strip's or tile's stored bytes before
// samples are converted: LZW, PackBits, and the horizontal and
// floating-point predictors. They know nothing of directories.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

// Rows of columns x channels samples, one after another, in place.
void dng_undo_differencing_8(uint32 rows, uint8* data, uint32 channels, uint32 columns);
void dng_undo_differencing_16(uint32 rows, uint16* data, uint32 columns, uint32 channels);
void dng_undo_differencing_32(uint32 rows, uint32* data, uint32 columns, uint32 channels);

// count groups of channels bytes.
void dng_undo_byte_differencing(uint8* bytes, uint32 count, uint32 channels);

// One row of columns x channels samples of bytesPerSample (2, 3 or 4) bytes.
// The input row is modified. 2- and 4-byte results are little-endian; 3-byte
// results keep the most significant byte first.
void dng_undo_fp_predictor_row(uint32 channels, uint8* input, uint8* output, uint32 columns, uint32 bytesPerSample);

// True when exactly byteCount bytes came out. Reads past the stream's end
// raise end of file.
bool dng_unpack_packbits(uint32 byteCount, dng_stream& stream, uint8* output);

// Rows of samplesPerRow samples of bits each, most significant bit first,
// every row starting on a fresh byte, rowBytes apart: bits 9..16 into 16-bit
// samples, 9..32 into 32-bit ones. At least 8 bytes must be readable past
// the last row's last byte (10-, 12- and 14-bit rows are read 8 bytes at a
// time).
void dng_unpack_bits(const uint8* source, uint64 rows, uint64 samplesPerRow, uint32 bits, uint64 rowBytes,
                     uint16* output);
void dng_unpack_bits(const uint8* source, uint64 rows, uint64 samplesPerRow, uint32 bits, uint64 rowBytes,
                     uint32* output);

// Inflates one Deflate strip or tile (a zlib stream) into exactly
// outputCount bytes with zlib's uncompress rules: true when exactly that many
// bytes came out, the stream ending or failing only its checksum or its
// remaining blocks after them; false for any other stream. Memory full when
// zlib runs out of memory.
bool dng_inflate(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount);

class dng_lzw_decoder {
 public:
  dng_lzw_decoder();
  dng_lzw_decoder(const dng_lzw_decoder&) = delete;
  dng_lzw_decoder& operator=(const dng_lzw_decoder&) = delete;

  // True when the output filled or the data ended with end of information;
  // false for malformed or exhausted data. Whatever the output did not get
  // is left zero. The data is read as if zeros padded it to a multiple of
  // four bytes, nothing past it touched.
  bool Decode(const uint8* source, uint32 sourceCount, uint8* output, uint32 outputCount);

 private:
  // Per code one word: a short string's bytes and length, stored to the
  // output whole; a longer one's place there (see the decoder). Strings of
  // up to seven bytes, most of those of noisy data (16-bit samples' low
  // bytes), are then written from the code's word alone, without reading
  // back output just written, and the words of every code fit a
  // processor's first cache. Codes 256 and 257 have length 0.
  std::unique_ptr<dng_memory_block> fTableMemory;
  uint64* fWords = nullptr;
};
