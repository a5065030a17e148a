// Nikon's raw-data decoders: the Huffman-coded differences of the compressed
// NEF data (six built-in code tables, a switch to the next table at a split
// row, vertical and horizontal predictors clamped to the sample range) and
// 12-bit samples packed eight to twelve bytes in little-endian words.
#pragma once

#include <cstddef>
#include <vector>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_stream;

// The built-in code tables: 16 code counts (lengths 1..16), then the leaf
// values in code order. A leaf value v codes a difference of v & 15 bits of
// which the lowest v >> 4 are not stored.
inline constexpr uint32 kNefTableCount = 6;
extern const uint8 kNefCodeTables[kNefTableCount][32];

class wz_nef_huffman_decoder {
 public:
  // Empties the bit reader, sets the largest sample 2^bits - 1 and builds
  // the table's tree. Bad format (100006) for a table outside 0..5 or a
  // depth outside 1..16.
  void Init(uint32 tableIndex, uint32 bits);
  // The canonical prefix code of a table (ITU-T T.81 Annex C: codes of one
  // length consecutive, shorter codes first, bit 0 the first branch).
  void BuildTree(const uint8 table[32]);

  // The bits come from `source` from its position on, read in chunks; the
  // reader keeps its bits across rows.
  void SetSource(dng_stream& source);
  // The stream's end-of-file error (100011) when the bits run out.
  uint32 GetBits(uint32 count);
  int32 DecodeDifference();
  // One row of `width` samples into `row`; `rowNumber`'s parity picks the
  // vertical predictors.
  void DecodeRow(uint16* row, uint32 rowNumber, uint32 width);

  void SetVerticalPredictor(uint32 parity, uint32 column, int32 value) { fVPred[parity & 1][column & 1] = value; }

  // Leaf values of the tree, for tests: the value reached by a code of
  // `length` bits (most significant first), or -1 when it is no leaf.
  int32 LeafFor(uint32 code, uint32 length) const;

 private:
  void Fill();
  uint32 Peek(uint32 count);
  void BuildDifferences();
  // DecodeDifference on the caller's copy of the bits.
  int32 NextDifference(uint64& bits, uint32& count);

  struct Node {
    int16 child[2] = {-1, -1};
    int16 leaf = -1;
  };
  Node fNodes[32];
  uint32 fNodeCount = 0;
  // Lookup by the next fMaxLength bits: code length and leaf value.
  std::vector<uint16> fLookup;
  uint32 fMaxLength = 0;
  // Lookup by the next kDifferenceBits bits of a code and the difference's
  // bits together: their length and the difference, or length 0 where they
  // take more bits (or the code is longer).
  struct Difference {
    int16 value = 0;
    uint8 length = 0;
  };
  static constexpr uint32 kDifferenceBits = 12;
  Difference fDifferences[1u << kDifferenceBits];

  int32 fVPred[2][2] = {{0, 0}, {0, 0}};
  int32 fMaximum = 4095;

  dng_stream* fSource = nullptr;
  uint64 fSourceLeft = 0;
  std::vector<uint8> fChunk;
  size_t fChunkAt = 0;
  uint64 fBits = 0;
  uint32 fBitCount = 0;
};

// Decodes the image's whole area: four 16-bit vertical predictors at
// predictorOffset (in the stream's byte order), the codes from dataOffset
// on, bands of 16 rows. Bad format (100006) for a table index outside 0..5,
// for 5 with a split row (the switch would take a seventh table) and for a
// depth outside 1..16; end of file (100011) when the data runs out.
void wz_decode_nef_compressed(dng_image& image, dng_host& host, dng_stream& stream, uint64 predictorOffset,
                              uint64 dataOffset, uint32 tableIndex, uint32 splitRow, uint32 bitsPerSample);

// Fills the image from the stream's position: each row ceil(width / 8)
// groups of 12 bytes, read as three little-endian 32-bit words whose bits,
// most significant first, are eight 12-bit samples. End of file before
// anything is allocated when the stream holds fewer bytes than the rows.
void wz_read_packed12_dwords(dng_host& host, dng_stream& stream, dng_image& image);
// The eight samples of one group.
void wz_unpack12_dwords(const uint8 group[12], uint16 out[8]);
