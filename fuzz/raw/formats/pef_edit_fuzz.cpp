// Written Pentax PEF files with bytes changed (a K-r frame coded with the
// maker note's own code table, or with the built-in code), read through
// ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: the built-in code),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, counted from the end when the position's top bit is
// set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/raw/formats/EditedFileRead.h"
#include "fuzz/raw/formats/RampMosaic.h"
#include "tests/support/PefWriter.h"

namespace pef_edit_fuzz {

namespace {

std::string Kr(bool builtIn) {
  kestrin_test::PefRecipe r;
  const std::vector<uint16> truth = kestrin_fuzz::RampMosaic(r.width, r.height, 4095);
  const kestrin_test::PefCode code = kestrin_test::PefCanonical({2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10});
  if (builtIn) {
    r.data = kestrin_test::PefEncode(truth, r.width, r.height, kestrin_test::PefBuiltIn(), 0);
  } else {
    r.huffmanTable = kestrin_test::PefHuffmanTable(code, 3, 1000, 1);
    r.data = kestrin_test::PefEncode(truth, r.width, r.height, code, 1000);
  }
  r.blacks[0] = r.blacks[1] = r.blacks[2] = r.blacks[3] = 64;
  r.wbLevels[0] = 9000, r.wbLevels[1] = 8192, r.wbLevels[2] = 8192, r.wbLevels[3] = 11000;
  return kestrin_test::WritePef(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kOwn = Kr(false), kBuiltIn = Kr(true);
  return kestrin_fuzz::ReadEitherEditedFile(data, size, kOwn, kBuiltIn);
}

}  // namespace pef_edit_fuzz
