// Written Olympus ORF files of compressed data with bytes changed (an E-10
// frame coded with the cameras' codec in their layout, or with the maker
// note's own values), read through
// ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: the note's own values),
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

namespace orf_edit_fuzz {

namespace {

// The E-10's frame (the smallest of the bodies the reader takes compressed
// data for), coded with the note's own values (flag bit 1) or with none,
// when the cameras' codec stands in.
std::string E10(bool values) {
  kestrin_test::OrfRecipe r = kestrin_test::OrfE10();
  r.rawKind = 3;
  kestrin_test::OrfCodec codec = kestrin_test::OrfCamerasCodec();
  if (values) {
    codec = kestrin_test::OrfCodec();
    r.codec = codec.Values();
  } else {
    // As the cameras write it: no raw kind, a 16-bit strip shorter than its
    // samples, the as-shot levels and per-colour blacks.
    r.rawKind = 0;
    r.bits = 16;
    r.asShot[0] = 480, r.asShot[1] = 400;
    r.blacks[0] = 60, r.blacks[1] = 62, r.blacks[2] = 64, r.blacks[3] = 66;
  }
  r.data = kestrin_test::OrfEncode(kestrin_fuzz::RampMosaic(r.width, r.height, 4095), r.width, r.height, codec);
  return kestrin_test::WriteOrf(r);
}

// The frame is millions of samples: the read is cancelled after its first
// polls, as a user may cancel it (see CancelAfter).
constexpr uint32_t kPolls = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kCameras = E10(false), kValues = E10(true);
  return kestrin_fuzz::ReadEitherEditedFile(data, size, kCameras, kValues, kPolls);
}

}  // namespace orf_edit_fuzz
