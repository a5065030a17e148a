// Written Sony files with bytes changed, read as the engine reads any file:
// the maker note, the private data and its enciphered block parsed, then
// the Sony readers. The read gives a negative or raises a dng_exception;
// nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too; bits 1-2: the file, 0 a
// tagged ARW of block data, 1 an R1 file, 2 an F828 file, 3 an A100 SR2
// file; the three last claim their full sizes over a few rows of data),
// then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, modulo the file's length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "fuzz/raw/formats/ByteEdits.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/SonyRawWriter.h"

namespace sony_private_edit_fuzz {

namespace {

std::string SonyFuzzBase(uint32_t kind) {
  if (kind == 0) {
    kestrin_test::SonyArwRecipe r;
    r.sony = true;
    r.width = 64;
    r.height = 4;
    r.bitsPerSample = 8;
    r.compression = 32767;
    r.data = std::string(256, '\x11');
    r.modelID = 278;
    r.noiseReduction = 2;
    r.iso = 1600;
    const uint16 black[4] = {512, 512, 512, 512}, daylight[3] = {2000, 1000, 1500}, curve[4] = {800, 1600, 3200, 6400};
    std::copy_n(black, 4, r.black);
    std::copy_n(daylight, 3, r.daylight);
    std::copy_n(curve, 4, r.curve);
    const uint32 crop[4] = {0, 0, 64, 4};
    std::copy_n(crop, 4, r.crop);
    return kestrin_test::WriteSonyArw(r);
  }
  if (kind == 2) {
    kestrin_test::SonyF828Recipe r;
    r.mosaic.assign(size_t(r.width) * 2, 0x1234);
    return kestrin_test::WriteSonyF828(r);
  }
  kestrin_test::SonySr2Recipe r;
  if (kind == 3) {
    r.model = "DSLR-A100";
    r.width = 3888;
    r.bitsPerSample = 12;
  }
  r.mosaic.assign(size_t(r.width) * 2, 0x0456);
  const uint16 black[4] = {128, 128, 128, 128}, daylight[3] = {2000, 1000, 1500};
  std::copy_n(black, 4, r.black);
  std::copy_n(daylight, 3, r.daylight);
  return kestrin_test::WriteSonySr2(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::vector<std::string> kBases = {SonyFuzzBase(0), SonyFuzzBase(1), SonyFuzzBase(2), SonyFuzzBase(3)};
  std::string file = kBases[(data[0] >> 1) & 3];
  kestrin_fuzz::ApplyByteEdits(file, data, size, 1);
  wz_host host;
  host.SetNeedsImage((data[0] & 1) != 0);
  dng_stream stream(file.data(), uint32_t(file.size()));
  try {
    ReadNegative(host, stream);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace sony_private_edit_fuzz
