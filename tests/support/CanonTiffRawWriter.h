// Test support: raw TIFF files of the first EOS-1D bodies from a ground-truth
// Bayer mosaic, in the layout the peers read. A big-endian TIFF: IFD 0 with
// the make, model, orientation and EXIF link; the EXIF block with the ISO,
// the picture size and a Canon maker note (model ID, shot information with
// the white-balance mode, the amber-blue shift, the colour temperature and
// the raw data offset); the raw data a 12-bit lossless JPEG of two
// components whose frame rows each hold two rows of the mosaic, zeros
// after it up to the size the bodies' files have.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/CrwWriter.h"
#include "tests/support/KodakWriter.h"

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

// A lossless JPEG (predictor 1) of `components` interleaved samples a row
// as the bodies code it: one Huffman table of every difference size, for
// all components, defined ahead of the frame header (which thus starts 36
// bytes in for 12 bits: dcraw takes the frame's size from there).
inline std::string CanonTiffLosslessJpeg(const uint16* samples, uint32 rows, uint32 columns, uint32 components,
                                         uint32 bits) {
  using namespace crw_detail;
  // Sizes by how often smooth data needs them, on codes of 2 to 16 bits
  // that leave the all-ones code out.
  const uint32 symbols = bits + 1;
  uint8 counts[16] = {0, 1, 3, 3, 2};
  for (uint32 n = 9; n < symbols; ++n) counts[n - 4] = 1;
  std::vector<uint8> order(symbols);
  for (uint32 i = 0; i < symbols; ++i) order[i] = uint8(i);
  std::stable_sort(order.begin(), order.end(), [](uint8 a, uint8 b) { return std::abs(a - 5) < std::abs(b - 5); });
  const std::vector<Code> codes = Codes(counts, order.data());

  const auto be16 = [](uint32 v) { return std::string{char(v >> 8 & 0xFF), char(v & 0xFF)}; };
  std::string out = "\xFF\xD8\xFF\xC4" + be16(2 + 1 + 16 + symbols) + '\0';
  out.append(reinterpret_cast<const char*>(counts), 16);
  out.append(order.begin(), order.end());
  out += "\xFF\xC3" + be16(8 + 3 * components) + char(bits) + be16(rows) + be16(columns) + char(components);
  for (uint32 c = 0; c < components; ++c) out += std::string{char(c + 1), '\x11', '\0'};
  out += "\xFF\xDA" + be16(6 + 2 * components) + char(components);
  for (uint32 c = 0; c < components; ++c) out += std::string{char(c + 1), '\0'};
  out += std::string{'\1', '\0', '\0'};

  BitWriter w;
  const size_t rowSamples = size_t(columns) * components;
  for (uint32 row = 0; row < rows; ++row)
    for (size_t i = 0; i < rowSamples; ++i) {
      const uint16* s = samples + row * rowSamples + i;
      const int32 predicted = i >= components ? s[-int32(components)] : row > 0 ? *(s - rowSamples) : 1 << (bits - 1);
      const int32 d = int16(uint16(*s - predicted));
      const uint32 size = SizeOf(d);
      w.Put(codes[size].bits, codes[size].length);
      if (size != 0 && size != 16) w.Put(uint32(d < 0 ? d - 1 : d), size);
    }
  return out + w.Finish() + "\xFF\xD9";
}

inline std::string WriteCanonTiffRaw(const CanonTiffRawRecipe& r) {
  const bool headerOnly = r.mosaic.empty();
  const uint32 rows = headerOnly ? 1 : r.height / 2;
  const std::vector<uint16> zeros(size_t(r.width) * 2, 0);
  std::string frame = CanonTiffLosslessJpeg(headerOnly ? zeros.data() : r.mosaic.data(), rows, r.width, 2, r.bits);
  if (headerOnly) {
    const size_t sof = frame.find("\xFF\xC3");
    frame[sof + 5] = char((r.height / 2) >> 8);
    frame[sof + 6] = char((r.height / 2) & 0xFF);
  }

  RawTiffBuilder b(true);
  std::vector<uint32> shot(20, 0), shift(6, 0), color(12, 0);
  // The shot, file and processing blocks start with their size in bytes.
  shot[0] = 2 * uint32(shot.size());
  shot[7] = r.whiteBalance;
  shift[0] = 2 * uint32(shift.size());
  shift[4] = uint32(uint16(int16(r.shift * 32)));
  color[0] = 2 * uint32(color.size());
  color[8] = 9;
  color[9] = r.temperature;
  constexpr uint32 kRawMark = 0xDEADBEEF;
  const uint32 note = b.AddDirectory({b.Shorts(0x0004, shot), b.Longs(0x0010, {r.modelID}), b.Longs(0x0081, {kRawMark}),
                                      b.Shorts(0x0093, shift), b.Shorts(0x00A0, color)});
  const uint32 noteBytes = b.Size() - note;
  const uint32 exif = b.AddDirectory({b.Shorts(0x8827, {r.iso}),
                                      {0x927C, 7, noteBytes, b.U32(note)},
                                      b.Longs(0xA002, {r.width}),
                                      b.Longs(0xA003, {r.height})});
  const uint32 first = b.AddDirectory({RawTiffBuilder::Ascii(271, "Canon"), RawTiffBuilder::Ascii(272, r.model),
                                       b.Shorts(274, {r.orientation}), b.Longs(34665, {exif})});
  const uint32 dataAt = b.AddBlob(frame);
  std::string out = b.Finish(first);
  out.replace(out.find(b.U32(kRawMark)), 4, b.U32(dataAt));
  if (frame.size() < r.rawBytes) out += std::string(r.rawBytes - frame.size(), '\0');
  return out;
}

}  // namespace kestrin_test
