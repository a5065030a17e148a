// Written Sony ARW files with bytes changed, read as the engine reads any file:
// the maker note, the private data and its enciphered block parsed, then
// the ARW reader. The read gives a negative or raises a dng_exception;
// nothing else escapes.
//
// Input: a flag byte (bit 0: read the image too) over a tagged ARW file of
// block data, then edits of five bytes each: a little-endian 32-bit position and the
// byte to write there, modulo the file's length.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/support/SonyArwWriter.h"

namespace {

std::string SonyFuzzBase() {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string kBase = SonyFuzzBase();
  std::string file = kBase;
  for (size_t i = 1; i + 5 <= size; i += 5) {
    const uint32_t at =
        uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    file[at % file.size()] = char(data[i + 4]);
  }
  wz_host host;
  host.SetNeedsImage((data[0] & 1) != 0);
  dng_stream stream(file.data(), uint32_t(file.size()));
  try {
    ReadNegative(host, stream);
  } catch (const dng_exception&) {
  }
  return 0;
}
