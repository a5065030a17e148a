// Pentax's Huffman-coded raw data: a prefix code (the maker note's, or a
// built-in one) names how many bits of a difference follow; differences
// add to vertical predictors at a row's first two columns and to the
// sample two columns to the left after that, clamped to the sample range.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"
#include "raw/formats/wz_msb_bits.h"

class dng_host;
class dng_image;
class dng_stream;
struct wz_pentax_huffman_table;

class wz_pentax_decoder {
 public:
  // The built-in table, predictors from 0.
  explicit wz_pentax_decoder(uint32 bits);
  // The file's table; bad format (100006) when its codes need more than 32
  // tree nodes. Callers check wz_pentax_table_usable first.
  wz_pentax_decoder(uint32 bits, const wz_pentax_huffman_table& table);

  // The bits come from the stream's position on, read in chunks.
  void SetSource(dng_stream& stream);
  // Bad format for a bit sequence no code starts with; end of file (100011)
  // when the data runs out.
  int32 DecodeDifference();
  // `rows` rows of `columns` samples into `out`.
  void DecodeRows(uint16* out, uint32 rows, uint32 columns);

 private:
  void Insert(uint32 code, uint32 length, uint32 symbol);
  // What the tree makes of every kLookBits bits, once it is complete.
  void FillLookup();
  // A difference without the check that the data held its bits.
  int32 NextDifference(wz_msb_bits& bits);

  struct Node {
    int16 child[2] = {-1, -1};
    int16 symbol = 0;
  };
  Node fNodes[32];
  uint32 fNodeCount = 1;
  int32 fMaximum = 4095;
  int32 fVPred[4] = {0, 0, 0, 0};
  uint32 fRow = 0;

  // A code's length (bits taken, up to the one no code goes on with) and
  // its symbol, or that it is no code.
  static constexpr uint32 kLookBits = 12;
  struct Look {
    uint8 length = 0;
    uint8 symbol = 0;
    bool bad = false;
  };
  Look fLookup[1u << kLookBits];

  std::unique_ptr<wz_msb_bits> fBits;
};

// Kind 1 or 3, some code or length not 0 among the kind's 13 or 15, and
// every one of those lengths within 1..12. The validity word does not
// count: the cameras' data is coded with the table's codes whatever it
// holds.
bool wz_pentax_table_usable(const wz_pentax_huffman_table& table);

// Fills the image's bounds from the stream at `dataOffset`, with the file's
// table where the maker note has one, else the built-in one; bands of 16
// rows. Bad format for a table present but unusable (its data is coded with
// a code we cannot build, never with the built-in one), a depth outside
// 1..16 and the decoder's errors.
void wz_decode_pentax(dng_host& host, dng_stream& stream, uint64 dataOffset, const wz_pentax_huffman_table& table,
                      dng_image& image, uint32 bits);
