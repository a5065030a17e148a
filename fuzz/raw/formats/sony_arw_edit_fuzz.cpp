// Written Sony ARW files of block data with bytes changed, read by the ARW
// reader with the private-data values the input gives. The read gives a
// negative, declines, or raises a dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; bits 1-2: the data kind,
// 0 to 3), sixteen bytes of tone curve (eight little-endian 16-bit values,
// knots then offsets), then edits of five bytes each: a little-endian 32-bit
// position and the byte to write there, modulo the file's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_sony_arw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/support/SonyArwWriter.h"

namespace sony_arw_edit_fuzz {

// The frame is millions of samples: the read is cancelled after its first
// polls, as a user may cancel it (see CancelAfter).
constexpr uint32_t kPolls = 8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17 || size > 4096) return 0;
  static const std::string kBase = [] {
    kestrin_test::SonyArwRecipe r;
    std::vector<uint16> samples;
    r.data = kestrin_test::SonyArw2Data(r.width, r.height, samples);
    return kestrin_test::WriteSonyArw(r);
  }();
  std::string file = kBase;
  kestrin_fuzz::ApplyByteEdits(file, data, size, 17);
  kestrin_fuzz::ReadEditedFileWith(
      file, (data[0] & 1) != 0,
      [&](wz_host& host, dng_stream& stream, wz_info& info) {
        if (!info.fShared) return;
        wz_shared& shared = info.Shared();
        shared.fModelCode = 332;
        shared.fSonyPrivateOffset = 8;
        shared.fSonyPrivateVersion = 0x03000000;
        shared.fSonyRawKind = (data[0] >> 1) & 3;
        for (uint32_t k = 0; k < 8; ++k) shared.fSonyCurve[k] = uint16(data[1 + 2 * k] | data[2 + 2 * k] << 8);
        shared.fMakerBlackLevel[0] = 512;
        ReadSonyARWNegative(host, stream, info);
      },
      kPolls);
  return 0;
}

}  // namespace sony_arw_edit_fuzz
