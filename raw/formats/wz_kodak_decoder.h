// Kodak's own compressions, which the general directory read does not
// handle: 65000 (blocks of difference-coded or packed 12-bit samples behind a
// table of block ends, as CFA rows or as YCbCr row pairs) and 262 (8-bit
// codes predicted from their neighbours, the differences Huffman-coded, in
// strips of 32 rows). Each fills an image the caller made from (0, 0), the
// directory's width and length, band by band.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;
class wz_ifd;

// One pixel from luma and the two chroma differences, each channel limited
// to 0..4095.
struct wz_kodak_rgb {
  uint16 r = 0, g = 0, b = 0;
};
wz_kodak_rgb wz_kodak_ycc_to_rgb(int32 y, int32 cb, int32 cr);

// Compression 65000 with CFA data into plane 0. End of file (100011) when
// the block table or a block runs past the stream (checked before the table
// is allocated). A packed block's samples beyond its whole groups of eight
// are 0.
void wz_decode_kodak_65000(const wz_ifd& ifd, dng_image& image, dng_host& host, dng_stream& stream);
// Compression 65000 with YCbCr data into planes 0..2 as R, G, B. Pixels come
// in 2 x 2 groups: an odd width or length, or a block marked packed, is bad
// format (100006).
void wz_decode_kodak_ycbcr_65000(const wz_ifd& ifd, dng_host& host, dng_stream& stream, dng_image& image);

// The state of a 262 strip: the two prefix-code trees (one per pixel parity)
// and an MSB-first bit reader that takes one byte at a time.
class wz_kodak_262_decoder {
 public:
  wz_kodak_262_decoder() { Reset(); }

  // Empties the bit reader and builds both trees.
  void Reset();
  // The next n (0..24) bits, most significant first; end of file when the
  // stream runs out.
  uint32 GetBits(dng_stream& stream, uint32 n);
  // The difference whose bit count the tree's code names, sign-extended the
  // JPEG way.
  int32 DecodeDifference(dng_stream& stream, uint32 tree);

 private:
  static constexpr uint32 kMaxNodes = 32;
  struct Node {
    int16 child[2] = {-1, -1};
    int16 value = -1;
  };
  // From a table of 16 code counts and the values in code order, codes
  // assigned canonically (shorter first, increasing within a length).
  void BuildTree(uint32 tree, const uint8* counts, const uint8* values);

  Node fNodes[2][kMaxNodes];
  uint32 fNodeCount[2] = {0, 0};
  uint32 fBuffer = 0;
  uint32 fBitCount = 0;
};

// Compression 262 into plane 0 (byte values in 16-bit samples). End of file
// when the strip table or a strip runs past the stream.
void wz_decode_kodak_262(const wz_ifd& ifd, dng_host& host, dng_stream& stream, dng_image& image);
