// Test support: raw TIFF files of the first EOS-1D bodies from a ground-truth
// Bayer mosaic. A little-endian TIFF: IFD 0 with the make, model,
// orientation and EXIF link; the EXIF block with the ISO, the picture size
// and a Canon maker note (model ID, shot information with the white-balance
// mode, the amber-blue shift, the colour temperature and the raw data
// offset); the raw data a 12-bit lossless JPEG of two components whose
// frame rows each hold two rows of the mosaic, zeros after it up to the
// size the bodies' files have.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Cr2Writer.h"

namespace kestrin_test {

struct CanonTiffRawRecipe {
  std::string model = "Canon EOS-1D";
  uint32 modelID = 0x80000001;
  uint32 width = 2496, height = 1662;  // the Bayer image
  uint32 bits = 12;
  std::vector<uint16> mosaic;  // empty: a frame header over one coded row
  uint32 iso = 200;
  uint32 whiteBalance = 0;
  uint32 temperature = 0;  // recorded with white-balance mode 9
  int32 shift = 0;         // amber-blue steps
  uint32 orientation = 1;
  // The bytes from the raw data offset to the end: at least this many.
  uint32 rawBytes = 0x90000;
};

inline std::string WriteCanonTiffRaw(const CanonTiffRawRecipe& r) {
  using namespace cr2_detail;
  const bool headerOnly = r.mosaic.empty();
  const uint32 rows = headerOnly ? 1 : r.height / 2;
  const std::vector<uint16> zeros(size_t(r.width) * 2, 0);
  dng_memory_stream jpeg(gDefaultDNGAllocator);
  encode_lossless_jpeg(headerOnly ? zeros.data() : r.mosaic.data(), rows, r.width, 2, r.bits, int32(r.width * 2), 2,
                       jpeg);
  std::string frame(size_t(jpeg.Length()), '\0');
  jpeg.SetPositionUnchecked(0);
  jpeg.ReadBytes(frame.data(), uint32(frame.size()));
  if (headerOnly) {
    const size_t sof = frame.find("\xFF\xC3");
    frame[sof + 5] = char((r.height / 2) >> 8);
    frame[sof + 6] = char((r.height / 2) & 0xFF);
  }

  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  std::vector<uint32> shot(20, 0), shift(6, 0), color(12, 0);
  shot[7] = r.whiteBalance;
  shift[4] = uint32(uint16(int16(r.shift * 32)));
  color[8] = 9;
  color[9] = r.temperature;
  constexpr uint32 kRawMark = 0xDEADBEEF;
  const uint32 note = Directory(out,
                                {Short(0x0004, shot), Long(0x0010, r.modelID), Long(0x0081, kRawMark),
                                 Short(0x0093, shift), Short(0x00A0, color)},
                                0);
  const uint32 noteBytes = uint32(out.size()) - note;
  const uint32 exif = Directory(
      out, {Short(0x8827, {r.iso}), {0x927C, 7, noteBytes, Le32(note)}, Long(0xA002, r.width), Long(0xA003, r.height)},
      0);
  const uint32 first =
      Directory(out, {Ascii(271, "Canon"), Ascii(272, r.model), Short(274, {r.orientation}), Long(34665, exif)}, 0);
  std::memcpy(out.data() + 4, Le32(first).data(), 4);
  if (out.size() % 2) out += '\0';
  std::memcpy(out.data() + out.find(Le32(kRawMark)), Le32(uint32(out.size())).data(), 4);
  out += frame;
  if (frame.size() < r.rawBytes) out += std::string(r.rawBytes - frame.size(), '\0');
  return out;
}

}  // namespace kestrin_test
