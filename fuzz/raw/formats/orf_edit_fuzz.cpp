// Written Olympus ORF files of compressed data with bytes changed (an E-10
// frame coded with the maker note's codec values), read through
// ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, counted from the end when the position's top bit is
// set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "tests/support/OrfWriter.h"

namespace {

// A smooth ramp with a checker under `maximum`, so coded data stays small.
std::vector<uint16> Ramp(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) m[size_t(r) * width + c] = uint16((c * 7 + r * 5 + ((r ^ c) & 1) * 90) % maximum);
  return m;
}

std::string E10() {
  // The E-10's frame, the smallest of the compressed bodies.
  kestrin_test::OrfRecipe r;
  r.model = "E-10";
  r.width = 2256, r.height = 1684;
  r.imageSize[0] = 2240, r.imageSize[1] = 1680;
  r.bits = 12;
  r.rawKind = 3;
  const kestrin_test::OrfCodec codec;
  r.codec = codec.Values();
  r.data = kestrin_test::OrfEncode(Ramp(r.width, r.height, 4095), r.width, r.height, codec);
  return kestrin_test::WriteOrf(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kFile = E10();
  std::string file = kFile;
  kestrin_fuzz::ApplyByteEditsFromEitherEnd(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0);
  return 0;
}
