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

#include "fuzz/raw/formats/EditedFileRead.h"
#include "tests/support/ContaxWriter.h"

namespace contax_edit_fuzz {

namespace {

std::string Contax(uint32 cut) { return kestrin_test::WriteContax(kestrin_test::ContaxMosaic(3000), cut); }

// The frame is millions of samples: the read is cancelled after its first
// polls, as a user may cancel it (see CancelAfter).
constexpr uint32_t kPolls = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kWhole = Contax(0), kCut = Contax(4097);
  return kestrin_fuzz::ReadEitherEditedFile(data, size, kWhole, kCut, kPolls);
}

}  // namespace contax_edit_fuzz
