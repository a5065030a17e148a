// Test support: Phase One IIQ files. A TIFF header ("II", or "MM" with the
// plain samples and keys big-endian too), eight zero bytes (where a TIFF
// walk that goes on from the header finds no further directory), then at
// byte 16 the Phase One header block ("IIII" or "MMMM", the "Raw"
// signature, its directory of 16-byte entries with offsets from the
// block's start), IFD 0 (make, model, orientation, an optional 4 x 4 grey
// preview, the EXIF directory with the ISO speed) and the payload: the raw
// data of formats 0 and 2 (16-bit samples) or 3 and 5 (rows coded by
// PhaseOneBlob with their tables), then the calibration block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/PhaseOneWriter.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

struct PhaseOneFileRecipe {
  std::string make = "Phase One";
  std::string model = "IQ180";
  uint32 width = 10380, height = 7816;
  uint32 format = 0;
  std::vector<uint16> mosaic;  // ground truth; empty: no data (the offset still set)
  uint32 iso = 100;
  uint32 orientation = 1;  // IFD 0
  uint32 rotation = 0;     // header 0x100
  int32 sensorMode = -1;   // header 0x227; none when negative
  uint32 readoutMode = 0;  // 0x20B
  real32 temperature = 0;  // 0x210
  uint32 black = 0;        // 0x21D
  uint32 curveScale = 0;   // 0x21E
  uint32 splitColumn = 0;  // 0x222
  uint32 splitRow = 0;     // 0x224
  // The picture's place in the frame (0x10A left margin, 0x10B top margin,
  // 0x10C width, 0x10D height), which the backs write; none when the width
  // is 0.
  uint32 left = 0, top = 0, pictureWidth = 0, pictureHeight = 0;
  PhaseOneBlackTables blackTables;
  bool rowOffsets = true;   // false leaves out 0x21C
  std::string calibration;  // the block's bytes; none when empty
  bool preview = false;
  bool bigEndian = false;  // the header block only ("MMMM"); the data and keys keep the TIFF's order
  // A big-endian TIFF ("MM"), its plain samples and keys big-endian too
  // (formats 0 and 2).
  bool bigEndianTiff = false;
  // Format 2: the two keys (0x112) and the mask the samples' bits are
  // exchanged under; the payload holds the stored words.
  uint16 keys[2] = {0, 0};
  uint16 mask = 0xFFFF;
};

// Format 2's exchange of bits under `mask`, then the keys: what the reader
// undoes (the exchange is its own inverse).
inline std::vector<uint16> PhaseOneExchanged(const std::vector<uint16>& samples, uint16 mask, const uint16 keys[2]) {
  std::vector<uint16> out(samples.size());
  // Unchecked: the frames run to millions of samples.
  const uint16* from = samples.data();
  uint16* to = out.data();
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    const uint16 a = from[i], b = from[i + 1];
    to[i] = uint16(((a & mask) | (b & ~mask)) ^ keys[0]);
    to[i + 1] = uint16(((a & ~mask) | (b & mask)) ^ keys[1]);
  }
  return out;
}

inline std::string WritePhaseOneFile(const PhaseOneFileRecipe& r) {
  // In the TIFF's byte order.
  auto tiff16 = [&](uint32 v) {
    const std::string b = Le16(v);
    return r.bigEndianTiff ? std::string(b.rbegin(), b.rend()) : b;
  };
  auto tiff32 = [&](uint32 v) { return r.bigEndianTiff ? tiff16(v >> 16) + tiff16(v & 0xFFFF) : Le32(v); };
  // In the header block's byte order.
  auto block32 = [&](uint32 v) {
    std::string b = Le32(v);
    return r.bigEndian ? std::string(b.rbegin(), b.rend()) : b;
  };

  // The payload, its positions relative to its own start.
  std::string payload;
  wz_phase_one_raw_layout layout;
  if (r.format == 3 || r.format == 5) {
    std::vector<uint16> mosaic = r.mosaic;
    if (mosaic.empty()) mosaic.assign(size_t(r.width) * 8, 0);  // rows enough for a header-only file
    payload = PhaseOneBlob(mosaic, r.width, uint32(mosaic.size() / r.width), r.format, r.blackTables, layout);
  } else {
    layout.fDataOffset = 16;
    const std::vector<uint16> words = r.format == 2 ? PhaseOneExchanged(r.mosaic, r.mask, r.keys) : r.mosaic;
    payload.assign(16 + 2 * words.size(), '\0');
    // Unchecked: the frames run to millions of samples.
    const uint16* word = words.data();
    char* to = payload.data() + 16;
    for (size_t i = 0; i < words.size(); ++i, to += 2) {
      const char high = char(word[i] >> 8), low = char(word[i] & 0xFF);
      to[0] = r.bigEndianTiff ? high : low;
      to[1] = r.bigEndianTiff ? low : high;
    }
  }
  const uint64 calibrationAt = payload.size();
  payload += r.calibration;

  struct Entry {
    uint32 tag, size, value;
    bool offset;         // value is a payload position
    bool bytes = false;  // value holds the four bytes as stored
  };
  std::vector<Entry> entries = {
      {0x100, 4, r.rotation, false},
      {0x108, 4, r.width, false},
      {0x109, 4, r.height, false},
      {0x10E, 4, r.format, false},
      {0x10F, 4, uint32(layout.fDataOffset), true},
      {0x20B, 4, r.readoutMode, false},
      {0x21D, 4, r.black, false},
      {0x21E, 4, r.curveScale, false},
      {0x222, 4, r.splitColumn, false},
      {0x224, 4, r.splitRow, false},
  };
  if (r.pictureWidth != 0) {
    entries.push_back({0x10A, 4, r.left, false});
    entries.push_back({0x10B, 4, r.top, false});
    entries.push_back({0x10C, 4, r.pictureWidth, false});
    entries.push_back({0x10D, 4, r.pictureHeight, false});
  }
  uint32 temperature;
  std::memcpy(&temperature, &r.temperature, 4);
  entries.push_back({0x210, 4, temperature, false});
  if (!r.calibration.empty()) entries.push_back({0x110, uint32(r.calibration.size()), uint32(calibrationAt), true});
  if (r.format == 2) {
    // Both keys in the entry's value, in the data's order whatever the
    // block's: the peers read them so.
    const std::string k = tiff16(r.keys[0]) + tiff16(r.keys[1]);
    uint32 packed = 0;
    std::memcpy(&packed, k.data(), 4);
    entries.push_back({0x112, 4, packed, false, true});
  }
  if (r.sensorMode >= 0) entries.push_back({0x227, 4, uint32(r.sensorMode), false});
  if (r.rowOffsets && layout.fRowOffsetTable) entries.push_back({0x21C, 4, uint32(layout.fRowOffsetTable), true});
  if (layout.fRowBlackTable) entries.push_back({0x21F, 4, uint32(layout.fRowBlackTable), true});
  if (layout.fLeftRightRowBlackTable) entries.push_back({0x223, 4, uint32(layout.fLeftRightRowBlackTable), true});
  if (layout.fColumnBlackTable) entries.push_back({0x225, 4, uint32(layout.fColumnBlackTable), true});

  // File offsets: the block at 8 (its directory at 12 within it), IFD 0,
  // the EXIF directory, the preview, then the payload.
  const uint32 base = 16, directory = 12;
  const uint32 blockSize = directory + 8 + 16 * uint32(entries.size());
  const std::string make = r.make + '\0', model = r.model + '\0';
  const uint32 ifd0At = base + blockSize;
  const uint32 ifd0Entries = r.preview ? 14 : 4;
  const uint32 ifd0Size = 2 + 12 * ifd0Entries + 4;
  const uint32 makeAt = ifd0At + ifd0Size, modelAt = makeAt + uint32(make.size());
  const uint32 exifAt = (modelAt + uint32(model.size()) + 1) & ~1u;
  const uint32 previewAt = exifAt + 2 + 12 + 4;
  const std::string preview = r.preview ? std::string(4 * 4, '\x50') : std::string();
  const uint32 payloadAt = (previewAt + uint32(preview.size()) + 3) & ~3u;

  std::string out =
      (r.bigEndianTiff ? std::string("MM") : std::string("II")) + tiff16(42) + tiff32(ifd0At) + std::string(8, '\0');
  out += r.bigEndian ? std::string("MMMMRaw\0", 8) : std::string("IIII\0waR", 8);
  out += block32(directory) + block32(uint32(entries.size())) + block32(0);
  for (const Entry& e : entries)
    out += block32(e.tag) + block32(4) + block32(e.size) +
           (e.bytes ? std::string(reinterpret_cast<const char*>(&e.value), 4)
                    : block32(e.offset ? e.value + payloadAt - base : e.value));

  auto tiffEntry = [&](uint32 tag, uint32 type, uint32 count, uint32 value) {
    return tiff16(tag) + tiff16(type) + tiff32(count) +
           (type == 3 && count == 1 ? tiff16(value) + tiff16(0) : tiff32(value));
  };
  out += tiff16(ifd0Entries);
  if (r.preview) {
    out += tiffEntry(254, 4, 1, 1) + tiffEntry(256, 4, 1, 4) + tiffEntry(257, 4, 1, 4) + tiffEntry(258, 3, 1, 8) +
           tiffEntry(259, 3, 1, 1) + tiffEntry(262, 3, 1, 1);
  }
  // Texts of four bytes or less stand in the entry itself.
  auto textEntry = [&](uint32 tag, const std::string& text, uint32 at) {
    if (text.size() > 4) return tiffEntry(tag, 2, uint32(text.size()), at);
    std::string inline4 = text;
    inline4.resize(4, '\0');
    return tiff16(tag) + tiff16(2) + tiff32(uint32(text.size())) + inline4;
  };
  out += textEntry(271, make, makeAt) + textEntry(272, model, modelAt);
  if (r.preview) out += tiffEntry(273, 4, 1, previewAt);
  out += tiffEntry(274, 3, 1, r.orientation);
  if (r.preview) {
    out += tiffEntry(277, 3, 1, 1) + tiffEntry(278, 4, 1, 4) + tiffEntry(279, 4, 1, uint32(preview.size()));
  }
  out += tiffEntry(34665, 4, 1, exifAt) + tiff32(0);
  out += make + model;
  out.resize(exifAt, '\0');
  out += tiff16(1) + tiffEntry(0x8827, 3, 1, r.iso) + tiff32(0);
  out += preview;
  out.resize(payloadAt, '\0');
  return out + payload;
}

}  // namespace kestrin_test
