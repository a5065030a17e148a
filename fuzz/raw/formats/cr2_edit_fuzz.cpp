// Written CR2 files with bytes changed: the test support's PowerShot G11
// file, its EOS 40D small raw or its EOS 20D file with a measured black,
// edited as the input says, read through ReadNegative. The read gives a
// negative or raises a dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bits 1-2: 1 the small raw, 2 the 20D, otherwise the G11),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there. A position with its top bit set counts from the end,
// where the writer puts the directories and the maker note.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "tests/support/Cr2Writer.h"

namespace cr2_edit_fuzz {

// The frames are millions of samples, decoded in bands of 64k: the read is
// cancelled after its first two polls, as a user may cancel it (see
// CancelAfter).
constexpr uint32_t kPolls = 2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // Edited in place and restored after each input.
  static std::string g11 = kestrin_test::WriteCr2(kestrin_test::Cr2PowerShotG11());
  static std::string smallRaw = kestrin_test::WriteCr2(kestrin_test::Cr2Eos40DSmallRaw());
  static std::string measuredBlack = kestrin_test::WriteCr2(kestrin_test::Cr2Eos20D());
  const uint32_t base = (data[0] >> 1) & 3;
  std::string& file = base == 1 ? smallRaw : base == 2 ? measuredBlack : g11;
  const kestrin_fuzz::ByteEditsUndone edits(file, data, size, 1, true);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0, 64u << 20, kPolls);
  return 0;
}

}  // namespace cr2_edit_fuzz
