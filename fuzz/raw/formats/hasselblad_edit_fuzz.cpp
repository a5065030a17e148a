// Written Hasselblad files with bytes changed, read by the Hasselblad reader
// (maker note, calibration block, dark rows and seam record included). The
// read gives a negative, declines, or raises a dng_exception; nothing else
// escapes.
//
// Input: a flag byte (bit 0: read the image too; bit 1: build stage 2, which
// runs the calibration's opcodes), then edits of five bytes each: a
// little-endian 32-bit position and the byte to write there, modulo the
// file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/formats/wz_hasselblad_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/HasselbladWriter.h"

namespace hasselblad_edit_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kBase = [] {
    kestrin_test::HasselbladRecipe r;
    r.width = 32;
    r.height = 16;
    r.cropSize[0] = 24;
    r.cropSize[1] = 8;
    r.model = 6;
    r.flags = uint64_t(1) << 32;
    r.block.diffusion.assign(16 * 10, 3);
    r.block.northSouth[0] = 100;
    r.block.hasColumns = true;
    r.block.columns = {3, 1, 2, 9, 4, 0};
    r.block.stepH = 16;
    r.block.stepV = 8;
    r.block.gainSamples.assign(9 * 4, 1000);
    r.block.gains[0] = 5000;
    r.darkRows = 7;
    r.darkCols = 32;
    r.dark.assign(7 * 32, 20);
    r.seam = {2, 1, 3, 0};
    return kestrin_test::WriteHasselblad(r);
  }();
  std::string file = kBase;
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFileWith(file, (data[0] & 1) != 0, [&](wz_host& host, dng_stream& stream, wz_info& info) {
    std::unique_ptr<wz_negative> negative = ReadHasselbladNegative(host, stream, info);
    if (negative && negative->Stage1Image() && (data[0] & 2)) negative->BuildStage2Image(host);
  });
  return 0;
}

}  // namespace hasselblad_edit_fuzz
