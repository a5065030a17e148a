// Written Nikon raw files with bytes changed, read by the NEF reader. The
// read gives a negative, declines, or raises a dng_exception; nothing else
// escapes.
//
// Input: a flag byte (bit 0: read the image too; bits 1-2: the file, 0 a
// lossless D90, 1 a lossy D300S with a split row and the reference curve,
// 2 a lossless 14-bit D3, 3 a plain 14-bit D7000 with an enciphered colour
// balance), then edits of five
// bytes each: a little-endian 32-bit position and the byte to write there,
// modulo the file's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/formats/wz_nikon_curves.h"
#include "raw/formats/wz_nikon_nef.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/NefWriter.h"

namespace nikon_nef_edit_fuzz {

namespace {

std::string NikonFuzzBase(uint32_t kind) {
  kestrin_test::NefRecipe r;
  const char* models[4] = {"NIKON D90", "NIKON D300S", "NIKON D3", "NIKON D7000"};
  r.model = models[kind];
  r.width = kind == 3 ? 4992 : 4352;
  r.height = 6;
  r.bits = kind >= 2 ? 14 : 12;
  std::vector<uint16> m(size_t(r.width) * r.height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 20) % 4000);
  const uint16 vpred[4] = {500, 600, 700, 800};
  if (kind == 3) {
    r.compression = 1;
    r.data = kestrin_test::NefPlain16(m);
  } else {
    const uint32 split = kind == 1 ? 3 : 0;
    kestrin_test::NefEncoder encoder(kind == 1 ? 0 : kind == 2 ? 5 : 2, r.bits, split, vpred);
    r.data = encoder.Encode(m, r.width, r.height);
    r.compressionData = kind == 1 ? kestrin_test::NefLossyCompressionData(vpred, wz_nikon_reference_curve(), split)
                                  : kestrin_test::NefLosslessCompressionData(vpred);
  }
  if (kind == 3) {
    // The D7000's enciphered colour balance under its serial and count.
    r.serial = "3012345", r.serialKey = 3012345;
    r.shutterCount = 0x01020384;
    const uint16 balance[4] = {512, 1024, 768, 512};
    std::copy(balance, balance + 4, r.balance);
  }
  r.whiteBalance = "CLOUDY";
  r.wbRed = 1.8;
  r.wbBlue = 1.4;
  return kestrin_test::WriteNef(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kBase[4] = {NikonFuzzBase(0), NikonFuzzBase(1), NikonFuzzBase(2), NikonFuzzBase(3)};
  std::string file = kBase[(data[0] >> 1) & 3];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFileWith(file, (data[0] & 1) != 0, [&](wz_host& host, dng_stream& stream, wz_info& info) {
    ReadNikonNEFNegative(host, stream, info);
  });
  return 0;
}

}  // namespace nikon_nef_edit_fuzz
