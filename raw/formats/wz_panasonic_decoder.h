// Panasonic's two raw-data codings, both rows of 14-sample blocks of 128
// bits: raw format 3, self-contained 16-byte blocks with group selectors and
// a bias of 15, and raw format 4, a bit stream read backwards through
// 16384-byte chunks, with per-parity predictors and a shift per group.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;

// The n-bit field (n up to 16) at bit position `pos` of a 16-byte block read
// as one 128-bit number, byte 0 least significant, position 0 its top bit.
uint32 wz_panasonic_block_bits(const uint8 block[16], uint32 n, uint32 pos);

// The 14 samples of one raw-format-3 block.
void wz_decode_panasonic_block(uint16 out[14], const uint8 block[16]);

// The raw-format-4 bit source. Each chunk is read in two halves swapped, and
// a zero byte after the buffer stands for the one the last two-byte fetch
// takes past it.
class wz_panasonic_bit_reader {
 public:
  explicit wz_panasonic_bit_reader(dng_stream& stream) : fStream(stream) {}
  // The next n bits, n in 1..8. A chunk the stream ends inside is filled
  // with zeros; end of file (100011) when no byte of it is left.
  uint32 GetBits(uint32 n);
  // Whether a bit given came from those zeros: the stream was cut short.
  bool TookMissingBytes() const { return fTookMissing; }
  // `blocks` blocks of 14 samples one after the other.
  void DecodeBlocks(uint16* out, uint32 blocks);

 private:
  void Load();
  // The n bits below `at`, which moves down past them (a chunk loaded once
  // the last is spent).
  uint32 Take(uint32& at, uint32 n);
  // For the n bits below `at`.
  void NoteMissing(uint32 at, uint32 n);

  dng_stream& fStream;
  uint8 fBuffer[16384 + 1] = {};
  uint32 fBits = 0;
  uint32 fLoaded = 16384;  // bytes of the current chunk the stream held
  bool fTookMissing = false;
};

// The 14 samples of one raw-format-4 block: the bits run on across blocks.
void wz_decode_panasonic_bitstream_block(wz_panasonic_bit_reader& bits, uint16 out[14]);

// Fill a one-plane 16-bit image from the stream's position: every row
// (width + 13) / 14 blocks, of which the first `width` samples are kept.
// End of file (100011) before anything is allocated when the stream holds
// fewer bytes than the blocks. The bit stream's last chunk may end early, as
// its blocks need fewer bytes than a chunk holds, but the chunk's halves are
// swapped: true when samples were decoded from bytes the stream lacks.
void wz_decode_panasonic_blocks(dng_host& host, dng_image& image, dng_stream& stream);
bool wz_decode_panasonic_bitstream(dng_host& host, dng_stream& stream, dng_image& image);
