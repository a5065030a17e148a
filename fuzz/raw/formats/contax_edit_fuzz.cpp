// Written Contax N Digital files with bytes changed (the container and its
// packed 12-bit frame, or the frame cut short), read through ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: the frame cut short),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, counted from the end when the position's top bit is
// set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "tests/support/ContaxWriter.h"

namespace {

std::string Contax(uint32 cut) { return kestrin_test::WriteContax(kestrin_test::ContaxMosaic(3000), cut); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kWhole = Contax(0), kCut = Contax(4097);
  std::string file = (data[0] & 2) ? kCut : kWhole;
  kestrin_fuzz::ApplyByteEditsFromEitherEnd(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0);
  return 0;
}
