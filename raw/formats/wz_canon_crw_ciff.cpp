#include "raw/formats/wz_canon_crw_ciff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kMaxDepth = 8;
constexpr uint32 kMaxRecords = 4096;
// Records whose data lies in the 8 bytes of the record itself.
constexpr uint32 kInRecord = 0x4000;

struct CiffWalk {
  dng_stream& stream;
  wz_exif& exif;
  wz_shared& shared;
  uint32 records = 0;
  std::vector<int32> colourBalance;  // record 0x10A9's signed 16-bit words
};

uint32 ReadU16(dng_stream& s, uint64 at) {
  s.SetPositionUnchecked(at);
  return s.ReadUInt16();
}

uint32 ReadU32(dng_stream& s, uint64 at) {
  s.SetPositionUnchecked(at);
  return s.ReadUInt32();
}

std::string ReadText(dng_stream& s, uint64 at, uint64 size) {
  std::string text(size_t(std::min<uint64>(size, 256)), '\0');
  s.SetPositionUnchecked(at);
  s.ReadBytes(text.data(), uint32(text.size()));
  return text;
}

// One record's data (at, size within the file) by its type.
void TakeRecord(CiffWalk& w, uint32 type, uint64 at, uint64 size) {
  dng_stream& s = w.stream;
  wz_shared& shared = w.shared;
  switch (type) {
    case 0x080A: {
      // Make and model, each ended by a zero byte.
      const std::string text = ReadText(s, at, size);
      const size_t end = text.find('\0');
      if (end == std::string::npos) return;
      const size_t modelEnd = text.find('\0', end + 1);
      w.exif.fMake.Set(text.substr(0, end).c_str());
      w.exif.fModel.Set(
          text.substr(end + 1, modelEnd == std::string::npos ? std::string::npos : modelEnd - end - 1).c_str());
      return;
    }
    case 0x102A: {
      // Shot information: words 2 (ISO as 32 x log2(ISO / 3.125)), 4 (the
      // exposure time as -32 x log2(seconds)) and 7 (white-balance mode).
      if (size < 16) return;
      const uint32 iso = ReadU16(s, at + 4);
      if (iso != 0) wz_exif::SetISO(w.exif, uint32(std::lround(50.0 * std::pow(2.0, iso / 32.0 - 4.0))));
      // 0 is what bodies that do not record the time write: no time is set.
      const int32 exposure = int16(ReadU16(s, at + 8));
      if (exposure != 0) w.exif.fExposureTime.SetReal64(std::pow(2.0, -exposure / 32.0));
      shared.fCanonWhiteBalance = int32(ReadU16(s, at + 14));
      return;
    }
    case 0x10AE:
      if (size >= 2) shared.fCanonTemperature = ReadU16(s, at);
      return;
    case 0x10A9:
      // The colour balance: four levels R, G, G, B for each preset.
      w.colourBalance.clear();
      for (uint64 i = 0; i < std::min<uint64>(size / 2, 64); ++i)
        w.colourBalance.push_back(int16(ReadU16(s, at + 2 * i)));
      return;
    case 0x1031:
      // Sensor information: a word, then the raw width and height.
      if (size < 6) return;
      shared.fRawSize[0] = ReadU16(s, at + 2);
      shared.fRawSize[1] = ReadU16(s, at + 4);
      return;
    case 0x1810: {
      // Image information: width, height, pixel aspect, rotation in degrees.
      if (size < 16) return;
      shared.fMakerImageSize[0] = ReadU32(s, at);
      shared.fMakerImageSize[1] = ReadU32(s, at + 4);
      const int32 rotation = int32(ReadU32(s, at + 12));
      shared.fMakerOrientation = rotation == 90 ? 6 : rotation == 180 ? 3 : rotation == 270 ? 8 : 1;
      return;
    }
    case 0x1835:
      if (size >= 4) shared.fCRWDecoderTable = ReadU32(s, at);
      return;
    case 0x2005:
      shared.fRawDataOffset = at;
      shared.fRawDataSize = size;
      return;
    case 0x2007:
      shared.fPreviewOffset = at;
      shared.fPreviewLength = uint32(std::min<uint64>(size, 0xFFFFFFFF));
      return;
    case 0x5813: {
      if (size < 4) return;
      const uint32 bits = ReadU32(s, at);
      float used;
      std::memcpy(&used, &bits, 4);
      w.exif.fFlash = used != 0.0f ? 1 : 0;
      return;
    }
    case 0x5834:
    case 0x5834 & ~kInRecord:  // the model ID in the heap rather than in its record
      if (size >= 4) shared.fCanonModelID = ReadU32(s, at);
      return;
    default: return;
  }
}

void WalkHeap(CiffWalk& w, uint64 start, uint64 length, uint32 depth) {
  dng_stream& s = w.stream;
  if (length < 4 || depth > kMaxDepth) return;
  const uint64 table = ReadU32(s, start + length - 4);
  if (table + 2 > length - 4) return;
  const uint32 count = ReadU16(s, start + table);
  const uint64 first = start + table + 2;
  for (uint32 i = 0; i < count; ++i) {
    const uint64 entry = first + 10 * uint64(i);
    if (entry + 10 > start + length - 4 || ++w.records > kMaxRecords) return;
    const uint32 type = ReadU16(s, entry);
    if ((type & 0xC000) == kInRecord) {
      TakeRecord(w, type, entry + 2, 8);
      continue;
    }
    if ((type & 0xC000) != 0) continue;
    const uint64 size = ReadU32(s, entry + 2);
    const uint64 offset = ReadU32(s, entry + 6);
    if (offset > length || size > length - offset) continue;
    const uint32 kind = type & 0x3800;
    if (kind == 0x2800 || kind == 0x3000) {
      WalkHeap(w, start + offset, size, depth + 1);
    } else {
      TakeRecord(w, type, start + offset, size);
    }
  }
}

}  // namespace

bool wz_is_ciff(dng_stream& stream) {
  if (stream.Length() < 26) return false;
  char head[14];
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(head, sizeof(head));
  return (std::memcmp(head, "II", 2) == 0 || std::memcmp(head, "MM", 2) == 0) &&
         std::memcmp(head + 6, "HEAPCCDR", 8) == 0;
}

// The camera neutral of the shot's white-balance mode from the colour
// balance's preset levels (the record has no levels as shot). The D60 keeps
// its black levels where the others keep the custom preset's.
static void CiffNeutral(CiffWalk& w) {
  static const struct {
    int32 mode;
    uint32 at;
  } kPresets[] = {{0, 1}, {1, 5}, {2, 13}, {3, 17}, {4, 21}, {5, 25}, {6, 29}, {8, 9}, {9, 33}};
  wz_shared& shared = w.shared;
  if (shared.fMakerNeutral.Count() != 0) return;
  const bool d60 = w.exif.fModel.Matches("Canon EOS D60", false);
  for (const auto& p : kPresets) {
    if (p.mode != shared.fCanonWhiteBalance || (d60 && p.mode == 6) || w.colourBalance.size() < p.at + 4) continue;
    const int32* v = w.colourBalance.data() + p.at;
    const real64 green = (real64(v[1]) + v[2]) / 2;
    if (v[0] > 0 && v[3] > 0 && green > 0) shared.fMakerNeutral = dng_vector_3(green / v[0], 1.0, green / v[3]);
    return;
  }
}

bool wz_parse_ciff(dng_host&, dng_stream& stream, wz_info& info) {
  if (!wz_is_ciff(stream)) return false;
  stream.SetBigEndian(ReadU16(stream, 0) == 0x4D4D);
  const uint64 header = ReadU32(stream, 2);
  const uint64 length = stream.Length();
  auto exif = std::make_unique<wz_exif>();
  auto shared = std::make_unique<wz_shared>();
  if (header >= 26 && header < length) {
    CiffWalk walk{stream, *exif, *shared, 0, {}};
    WalkHeap(walk, header, length - header, 0);
    CiffNeutral(walk);
  }
  shared->fModelCode = wz_find_model_code(*exif, *shared);
  info.fMagic = kWZMagicCIFF;
  info.fExif = std::move(exif);
  info.fShared = std::move(shared);
  return true;
}
