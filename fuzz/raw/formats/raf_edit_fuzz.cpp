// Written RAF files with bytes changed: one of the test support's files,
// edited as the input says, read through ReadNegative. The read gives a
// negative or raises a dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; bits 1-2: the file: 0 an
// X100 whose frame is declared but not written, with raw tags, white
// balance and lens tables; 1 an S5100 frame compressed with bzip2; 2 an
// F550EXR with two declared frames), then edits of five bytes each: a
// little-endian 32-bit position and the byte to write there, modulo the
// file's length (the header, the EXIF block and the meta block lie first).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "fuzz/raw/formats/EditedFileRead.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/RafWriter.h"

namespace raf_edit_fuzz {

namespace {

std::string RafBase(uint32_t which) {
  kestrin_test::RafRecipe r;
  if (which == 1) {
    r.model = "FinePix S5100";
    r.width = 2304;
    r.height = 1740;
    r.frame1.assign(size_t(r.width) * r.height, 700);
    r.compressed = true;
    r.flag = 1;
    r.asShot[0] = 300, r.asShot[1] = 500, r.asShot[2] = 300, r.asShot[3] = 400;
    r.daylight[0] = 1000, r.daylight[1] = 1500, r.daylight[2] = 1000, r.daylight[3] = 1525;
    return kestrin_test::WriteRaf(r);
  }
  if (which == 2) {
    r.model = "FinePix F550EXR";
    r.width = 3328;
    r.height = 2464;
    r.rawBlock = true;
    r.omitData = true;
    r.meta2Length = 1;
    r.outputWidth = 3264, r.outputHeight = 2448;
    r.blackLevels = {64, 64, 64, 64};
    return kestrin_test::WriteRaf(r);
  }
  r.model = "FinePix X100";
  r.width = 4448;
  r.height = 2870;
  r.rawBlock = true;
  r.omitData = true;
  r.focalLength = 19;
  r.dynamicRange = 200;
  r.iso = 6400;
  r.blackLevels = {1024, 1024, 1024, 1024};
  r.asShot[0] = 302, r.asShot[1] = 604, r.asShot[2] = 302, r.asShot[3] = 453;
  for (auto* t : {&r.distortion, &r.aberration, &r.vignetting}) {
    t->reference = 2000;
    for (int i = 1; i <= 4; ++i) {
      t->radii.push_back(i * 400.0);
      t->values.push_back(t == &r.vignetting ? 100.0 - 3 * i : 0.2 * i);
      if (t == &r.aberration) t->values2.push_back(-0.0003 * i);
    }
  }
  return kestrin_test::WriteRaf(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kBases[3] = {RafBase(0), RafBase(1), RafBase(2)};
  std::string file = kBases[(data[0] >> 1 & 3) % 3];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  kestrin_fuzz::ReadEditedFile(file, (data[0] & 1) != 0, 256u << 20);
  return 0;
}

}  // namespace raf_edit_fuzz
