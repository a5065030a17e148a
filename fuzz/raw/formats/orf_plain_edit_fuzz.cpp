// Written Olympus ORF files of plain 12-bit data with bytes changed (an
// E-10 frame in the cameras' 32-bit words, whole or cut short), read through
// ReadNegative. The read gives a negative, declines or raises a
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

#include "fuzz/raw/formats/EditedFileRead.h"
#include "fuzz/raw/formats/RampMosaic.h"
#include "tests/support/OrfWriter.h"

namespace orf_plain_edit_fuzz {

namespace {

std::string E10(uint32 cut) {
  kestrin_test::OrfRecipe r = kestrin_test::OrfE10();
  r.data = kestrin_test::OrfPlain12(kestrin_fuzz::RampMosaic(r.width, r.height, 4095));
  std::string file = kestrin_test::WriteOrf(r);
  file.resize(file.size() - cut);
  return file;
}

// The frame is millions of samples: the read is cancelled after its first
// polls, as a user may cancel it (see CancelAfter).
constexpr uint32_t kPolls = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kWhole = E10(0), kCut = E10(4097);
  return kestrin_fuzz::ReadEitherEditedFile(data, size, kWhole, kCut, kPolls);
}

}  // namespace orf_plain_edit_fuzz
