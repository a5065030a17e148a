// Written Sony DSLR-A100 files with bytes changed: the test support's file
// of its sample mosaic, edited as the input says, read through
// ReadNegative. The read gives a negative or raises a dng_exception;
// nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: IFD 0 of the JPEG, the data at its tag 0x14A),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there. Positions count from the start, where the directory
// and the private-data container lie, modulo the file's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/SonyA100Writer.h"

namespace sony_a100_edit_fuzz {

// The frame is ten million samples, decoded in bands of a hundred thousand:
// the read is cancelled at its second poll, as a user may cancel it (see
// CancelAfter), so that a run under the sanitizers costs one band.
constexpr uint32_t kPolls = 1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static std::string files[2] = {[] {
                                   kestrin_test::SonyA100Recipe r;
                                   r.mosaic = kestrin_test::SonyA100SampleMosaic();
                                   return kestrin_test::WriteSonyA100(r);
                                 }(),
                                 [] {
                                   kestrin_test::SonyA100Recipe r;
                                   r.mosaic = kestrin_test::SonyA100SampleMosaic();
                                   r.jpegFirst = true;
                                   return kestrin_test::WriteSonyA100(r);
                                 }()};
  std::string& file = files[(data[0] >> 1) & 1];
  const kestrin_fuzz::ByteEditsUndone edits(file, data, size, 1, false);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0, 64u << 20, kPolls);
  return 0;
}

}  // namespace sony_a100_edit_fuzz
