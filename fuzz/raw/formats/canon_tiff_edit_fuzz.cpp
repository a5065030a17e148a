// Written Canon EOS-1D raw TIFF files with bytes changed (a frame header over
// one coded row: the reads stop there or at the data's end), read through
// ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: the EOS-1Ds),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, counted from the end when the position's top bit is
// set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/raw/formats/EditedFileRead.h"
#include "tests/support/CanonTiffRawWriter.h"

namespace canon_tiff_edit_fuzz {

namespace {

std::string Eos1D(bool ds) {
  kestrin_test::CanonTiffRawRecipe r;
  if (ds) {
    r.model = "Canon EOS-1Ds";
    r.modelID = 0x80000167;
    r.width = 4082, r.height = 2718;
  }
  r.whiteBalance = 9;
  r.temperature = 5200;
  r.shift = 2;
  return kestrin_test::WriteCanonTiffRaw(r);
}

// The frame is millions of samples: the read is cancelled after its first
// polls, as a user may cancel it (see CancelAfter).
constexpr uint32_t kPolls = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string k1D = Eos1D(false), k1Ds = Eos1D(true);
  return kestrin_fuzz::ReadEitherEditedFile(data, size, k1D, k1Ds, kPolls);
}

}  // namespace canon_tiff_edit_fuzz
