// Written Panasonic raw files with bytes changed, read by the Panasonic
// reader. The read gives a negative, declines, or raises a dng_exception;
// nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; bits 1-2: the file, 0 a
// DMC-GF5 of raw format 4, 1 of raw format 3, 2 a DMC-LX3 of format 4 with
// its built-in aberration table, 3 a DMC-G1 with both lens blocks), then
// edits of five bytes each: a little-endian 32-bit position and the byte to
// write there, modulo the file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/formats/wz_panasonic_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/PanasonicWriter.h"

namespace panasonic_raw_edit_fuzz {

namespace {

std::string PanasonicFuzzBase(uint32_t kind) {
  kestrin_test::PanasonicRecipe r;
  const char* models[4] = {"DMC-GF5", "DMC-GF5", "DMC-LX3", "DMC-G1"};
  r.model = models[kind];
  r.width = kind == 2 ? 2828 : kind == 3 ? 3052 : 140;
  r.height = 4;
  r.format = kind == 1 ? 3 : 4;
  r.border[0] = 1;
  r.border[1] = 2;
  r.border[2] = 4;
  r.border[3] = 130;
  r.focal35 = 28;
  std::vector<uint16> m(size_t(r.width) * r.height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16(1000 + (i % 2) * 200 + (i * 7) % 50);
  r.data = r.format == 3 ? kestrin_test::PanasonicFormat3(m, r.width, r.height)
                         : kestrin_test::PanasonicFormat4(m, r.width, r.height);
  if (kind == 3) {
    const uint16 radii[4] = {300, 600, 900, 1200};
    const int16 red[4] = {100, 200, 300, 400}, blue[4] = {-100, -200, -300, -400};
    r.distortion = kestrin_test::PanasonicDistortionBlock(1500, 800, -1600, 300, -40);
    r.aberration = kestrin_test::PanasonicAberrationBlock(true, radii, red, blue);
  }
  return kestrin_test::WritePanasonic(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kBase[4] = {PanasonicFuzzBase(0), PanasonicFuzzBase(1), PanasonicFuzzBase(2),
                                       PanasonicFuzzBase(3)};
  std::string file = kBase[(data[0] >> 1) & 3];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFileWith(file, (data[0] & 1) != 0, [&](wz_host& host, dng_stream& stream, wz_info& info) {
    ReadPanasonicNegative(host, stream, info);
  });
  return 0;
}

}  // namespace panasonic_raw_edit_fuzz
