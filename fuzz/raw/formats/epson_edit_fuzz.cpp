// Written Epson R-D1 files with bytes changed (a small frame of packed
// 12-bit rows with its maker-note levels), read through ReadNegative. The read gives a negative, declines or raises a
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
#include "tests/support/EpsonWriter.h"

namespace epson_edit_fuzz {

namespace {

std::string RD1() {
  kestrin_test::EpsonRecipe r;
  r.width = 64, r.height = 40, r.imageWidth = 32, r.imageHeight = 20;
  r.mosaic = kestrin_test::EpsonMosaic(r.width, r.height);
  return kestrin_test::WriteEpson(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kFile = RD1();
  std::string file = kFile;
  kestrin_fuzz::ApplyByteEditsFromEitherEnd(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0);
  return 0;
}

}  // namespace epson_edit_fuzz
