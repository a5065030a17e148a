// Written Samsung SRW files with bytes changed (NX10 files of plain 12-bit
// data, with levels or with smart range and a wide picture size), read through ReadNegative. The read gives a negative, declines or raises a
// dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too, not only the metadata;
// bit 1: the second file, with bit 2 an EX1's 32769 data),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, counted from the end when the position's top bit is
// set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/raw/formats/EditedFileRead.h"
#include "fuzz/raw/formats/RampMosaic.h"
#include "tests/support/SrwWriter.h"
#include "tests/support/TiffBytes.h"

namespace srw_edit_fuzz {

namespace {

std::string Nx10() {
  kestrin_test::SrwRecipe r;
  r.wbLevels[0] = 500, r.wbLevels[1] = 400, r.wbLevels[2] = 400, r.wbLevels[3] = 600;
  r.blacks[0] = r.blacks[1] = r.blacks[2] = r.blacks[3] = 128;
  r.data = kestrin_test::TiffPlain12(kestrin_fuzz::RampMosaic(r.width, r.height, 4095));
  return kestrin_test::WriteSrw(r);
}

// The smart-range flag and a recorded picture size of the 16:9 list.
std::string Nx10Wide() {
  kestrin_test::SrwRecipe r;
  r.smartRange = 1;
  r.pictureSize[0] = 4592, r.pictureSize[1] = 2584;
  r.data = kestrin_test::TiffPlain12(kestrin_fuzz::RampMosaic(r.width, r.height, 4095));
  return kestrin_test::WriteSrw(r);
}

// An EX1's compression 32769: 12 bits packed with a pad byte after every
// ten samples.
std::string Ex1() {
  kestrin_test::SrwRecipe r;
  r.model = "EX1";
  r.width = 64, r.height = 40;
  r.compression = 32769;
  r.sensorArea[0] = 0, r.sensorArea[1] = 2, r.sensorArea[2] = 58, r.sensorArea[3] = 22;
  r.data = kestrin_test::SrwPadded12(kestrin_fuzz::RampMosaic(r.width, r.height, 4095), r.width, r.height);
  return kestrin_test::WriteSrw(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kNx10 = Nx10(), kWide = Nx10Wide(), kEx1 = Ex1();
  if (size < 1) return 0;
  return kestrin_fuzz::ReadEitherEditedFile(data, size, kNx10, (data[0] & 4) ? kEx1 : kWide);
}

}  // namespace srw_edit_fuzz
