// Test support: RAF files from ground-truth frames. The file is what the
// RAF reader reads: the big-endian header, an embedded JPEG that is only an
// EXIF block (little-endian TIFF: make, model, orientation, ISO speed, focal
// length and a Fujifilm maker note with the dynamic-range setting), the meta
// block of tagged records, an optional TIFF-style raw block of tags (size,
// blacks, white balance, lens tables) and the frames: 16-bit little-endian
// words (planar or row by row for two frames), 12-bit pairs in three bytes,
// 12-bit groups in three little-endian words, or bzip2-compressed.
#pragma once

#include <bzlib.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrin_test {

enum class RafPacking { kWords16, kRowsInterleaved16, kPairs12, kDwords12 };

struct RafLensTable {
  int32 reference = 0;
  std::vector<double> radii, values, values2;
};

struct RafRecipe {
  std::string model = "FinePix S5000";
  uint32 width = 0, height = 0;        // the stored frame, as meta 0x100 and the raw tags give it
  std::vector<uint16> frame1, frame2;  // row by row, width samples a row; frame2 empty: one frame
  RafPacking packing = RafPacking::kWords16;
  bool rawBlock = false;    // raw tags ahead of the first frame
  uint32 rawTagsGap = 0;    // bytes between the raw block's first directory and its raw tags
  bool compressed = false;  // bzip2 behind a 4-byte word
  uint32 flag = 0;          // header byte 108
  int64 dataLength = -1;    // header byte 104; -1: what was written
  bool omitData = false;    // declare the frames but write no samples
  uint32 meta2Length = 0;   // header byte 124; a second frame sets 1 when this is 0
  uint32 outputWidth = 0, outputHeight = 0;
  uint32 blackLevel = 0;
  std::vector<uint32> blackLevels;  // four: raw tag 0xF00A
  uint16 asShot[4] = {0, 0, 0, 0};  // G, R, G, B
  uint16 daylight[4] = {0, 0, 0, 0};
  uint32 cropMode = 0;
  RafLensTable distortion, aberration, vignetting;
  uint16 iso = 200;
  double focalLength = 0;  // 0: none
  uint16 dynamicRange = 0;
  uint16 orientation = 1;
};

namespace raf_detail {

inline void Put16(std::string& s, uint32 v, bool little) {
  if (little) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
  } else {
    s += char(v >> 8 & 0xFF);
    s += char(v & 0xFF);
  }
}
inline void Put32(std::string& s, uint32 v, bool little) {
  if (little) {
    Put16(s, v & 0xFFFF, true);
    Put16(s, v >> 16, true);
  } else {
    Put16(s, v >> 16, false);
    Put16(s, v & 0xFFFF, false);
  }
}
inline void Set32(std::string& s, size_t at, uint32 v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i) & 0xFF);
}

struct Tag {
  uint16 tag, type;
  uint32 count;
  std::string data;  // in the directory's byte order
};

// A directory placed at `at` of its TIFF buffer, its long values after it.
inline std::string Ifd(const std::vector<Tag>& tags, uint32 at, bool little) {
  std::string head, tail;
  Put16(head, uint32(tags.size()), little);
  const uint32 dataStart = at + 2 + 12 * uint32(tags.size()) + 4;
  for (const Tag& t : tags) {
    Put16(head, t.tag, little);
    Put16(head, t.type, little);
    Put32(head, t.count, little);
    if (t.data.size() <= 4) {
      head += t.data + std::string(4 - t.data.size(), '\0');
    } else {
      Put32(head, dataStart + uint32(tail.size()), little);
      tail += t.data;
      if (tail.size() & 1) tail += '\0';
    }
  }
  Put32(head, 0, little);
  return head + tail;
}

inline Tag Short(uint16 tag, std::vector<uint32> v, bool little) {
  Tag t{tag, 3, uint32(v.size()), {}};
  for (uint32 x : v) Put16(t.data, x, little);
  return t;
}
inline Tag Long(uint16 tag, std::vector<uint32> v, bool little) {
  Tag t{tag, 4, uint32(v.size()), {}};
  for (uint32 x : v) Put32(t.data, x, little);
  return t;
}
inline Tag Ascii(uint16 tag, const std::string& text) {
  return Tag{tag, 2, uint32(text.size() + 1), text + std::string(1, '\0')};
}

// B / n, then the lists, as signed rationals over 100000.
inline Tag LensTag(uint16 tag, const RafLensTable& t, bool little) {
  Tag out{tag, 10, 0, {}};
  const auto put = [&](int32 n, int32 d) {
    Put32(out.data, uint32(n), little);
    Put32(out.data, uint32(d), little);
    ++out.count;
  };
  put(t.reference, int32(t.radii.size()));
  for (const auto* list : {&t.radii, &t.values, &t.values2})
    for (double v : *list) put(int32(std::lround(v * 100000)), 100000);
  return out;
}

inline std::string ExifJpeg(const RafRecipe& r) {
  const bool le = true;
  std::string note = "FUJIFILM";
  Put32(note, 12, le);
  std::vector<Tag> noteTags;
  if (r.dynamicRange) noteTags.push_back(Short(0x1403, {r.dynamicRange}, le));
  note += Ifd(noteTags, 12, le);

  const auto exifIfd = [&](uint32 at) {
    std::vector<Tag> tags{Short(0x8827, {r.iso}, le)};
    if (r.focalLength > 0) {
      Tag f{0x920A, 5, 1, {}};
      Put32(f.data, uint32(std::lround(r.focalLength * 100)), le);
      Put32(f.data, 100, le);
      tags.push_back(f);
    }
    tags.push_back(Tag{0x927C, 7, uint32(note.size()), note});
    return Ifd(tags, at, le);
  };
  const auto ifd0 = [&](uint32 exifAt) {
    return Ifd({Ascii(0x10F, "FUJIFILM"), Ascii(0x110, r.model), Short(0x112, {r.orientation}, le),
                Long(0x8769, {exifAt}, le)},
               8, le);
  };
  const uint32 exifAt = 8 + uint32(ifd0(0).size());
  std::string tiff = std::string("II*\0", 4);
  Put32(tiff, 8, le);
  tiff += ifd0(exifAt) + exifIfd(exifAt);

  std::string jpeg = "\xFF\xD8";
  jpeg += "\xFF\xE1";
  Put16(jpeg, uint32(tiff.size() + 8), false);
  jpeg += std::string("Exif\0\0", 6) + tiff;
  jpeg += "\xFF\xD9";
  return jpeg;
}

inline std::string Meta(const RafRecipe& r) {
  std::string body;
  uint32 count = 0;
  const auto record = [&](uint16 tag, const std::vector<uint16>& values) {
    Put16(body, tag, false);
    Put16(body, uint32(values.size() * 2), false);
    for (uint16 v : values) Put16(body, v, false);
    ++count;
  };
  record(0x100, {uint16(r.height), uint16(r.width)});
  if (r.outputWidth) record(0x113, {uint16(r.outputHeight), uint16(r.outputWidth)});
  if (r.blackLevel) record(0x4000, {uint16(r.blackLevel)});
  if (r.asShot[0]) record(0x2FF0, {r.asShot[0], r.asShot[1], r.asShot[2], r.asShot[3]});
  if (r.daylight[0]) record(0x2100, {r.daylight[0], r.daylight[1], r.daylight[2], r.daylight[3]});
  if (r.cropMode) record(0xC000, {uint16(r.cropMode >> 16), uint16(r.cropMode & 0xFFFF)});
  std::string out;
  Put32(out, count, false);
  return out + body;
}

inline std::string Frame(const RafRecipe& r, const std::vector<uint16>& f) {
  std::string out;
  switch (r.packing) {
    case RafPacking::kWords16:
    case RafPacking::kRowsInterleaved16: {
      out.resize(f.size() * 2);
      char* o = out.data();
      for (uint16 v : f) {
        *o++ = char(v & 0xFF);
        *o++ = char(v >> 8);
      }
      break;
    }
    case RafPacking::kPairs12: {
      const uint32 pairs = (r.width + 1) / 2;
      out.resize(size_t(pairs) * 3 * r.height);
      char* o = out.data();
      for (uint32 y = 0; y < r.height; ++y) {
        const uint16* row = f.data() + size_t(y) * r.width;
        for (uint32 k = 0; k < pairs; ++k) {
          const uint32 a = row[2 * k];
          const uint32 b = 2 * k + 1 < r.width ? row[2 * k + 1] : 0;
          *o++ = char(a & 0xFF);
          *o++ = char((a >> 8 & 0x0F) | (b & 0x0F) << 4);
          *o++ = char(b >> 4 & 0xFF);
        }
      }
      break;
    }
    case RafPacking::kDwords12: {
      const uint32 groups = (r.width + 7) / 8;
      out.resize(size_t(groups) * 12 * r.height);
      uint8* b = reinterpret_cast<uint8*>(out.data());
      for (uint32 y = 0; y < r.height; ++y)
        for (uint32 g = 0; g < groups; ++g, b += 12) {
          uint32 s[8];
          for (uint32 i = 0; i < 8; ++i) {
            const uint32 x = 8 * g + i;
            s[i] = x < r.width ? f[size_t(y) * r.width + x] & 0xFFF : 0;
          }
          b[3] = uint8(s[0] >> 4), b[2] = uint8((s[0] & 15) << 4 | s[1] >> 8), b[1] = uint8(s[1]);
          b[0] = uint8(s[2] >> 4), b[7] = uint8((s[2] & 15) << 4 | s[3] >> 8), b[6] = uint8(s[3]);
          b[5] = uint8(s[4] >> 4), b[4] = uint8((s[4] & 15) << 4 | s[5] >> 8), b[11] = uint8(s[5]);
          b[10] = uint8(s[6] >> 4), b[9] = uint8((s[6] & 15) << 4 | s[7] >> 8), b[8] = uint8(s[7]);
        }
      break;
    }
  }
  return out;
}

inline std::string Bzip2(const std::string& in) {
  std::vector<char> out(in.size() + in.size() / 100 + 1024);
  unsigned int length = unsigned(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(in.data()), unsigned(in.size()), 1, 0, 0) !=
      BZ_OK)
    throw std::runtime_error("bzip2");
  std::string word;
  Put32(word, uint32(in.size()), false);
  return word + std::string(out.data(), length);
}

// The row-by-row interleave of two frames: each row of frame 1, then frame 2.
inline std::vector<uint16> Interleave(const RafRecipe& r) {
  std::vector<uint16> out;
  for (uint32 y = 0; y < r.height; ++y) {
    out.insert(out.end(), r.frame1.begin() + size_t(y) * r.width, r.frame1.begin() + size_t(y + 1) * r.width);
    out.insert(out.end(), r.frame2.begin() + size_t(y) * r.width, r.frame2.begin() + size_t(y + 1) * r.width);
  }
  return out;
}

// The cameras' strip tags: the first frame's offset in the block and its
// byte count. Packed frames carry 0xF006 as well, by which the peers tell
// them from plain words; its value 0 is the pairs' order, low bits first.
inline std::string RawTags(const RafRecipe& r, uint32 dataAt, uint32 dataBytes) {
  const bool le = false;
  std::vector<Tag> tags{Long(0xF001, {r.width}, le), Long(0xF002, {r.height}, le), Long(0xF003, {12}, le)};
  if (r.packing == RafPacking::kPairs12) tags.push_back(Long(0xF006, {0}, le));
  tags.push_back(Long(0xF007, {dataAt}, le));
  tags.push_back(Long(0xF008, {dataBytes}, le));
  if (r.blackLevels.size() == 4) tags.push_back(Long(0xF00A, r.blackLevels, le));
  if (r.distortion.reference) tags.push_back(LensTag(0xF00B, r.distortion, le));
  if (r.aberration.reference) tags.push_back(LensTag(0xF00F, r.aberration, le));
  if (r.vignetting.reference) tags.push_back(LensTag(0xF010, r.vignetting, le));
  std::string block("MM\0*", 4);
  Put32(block, 8, le);
  const std::string first = Ifd({Long(0xF000, {0}, le)}, 8, le);
  const uint32 rawAt = 8 + uint32(first.size()) + r.rawTagsGap;
  block += Ifd({Long(0xF000, {rawAt}, le)}, 8, le) + std::string(r.rawTagsGap, '\0') + Ifd(tags, rawAt, le);
  return block;
}

}  // namespace raf_detail

inline std::string WriteRaf(const RafRecipe& r) {
  using namespace raf_detail;
  const bool two = !r.frame2.empty();
  std::string first, second;
  if (r.packing == RafPacking::kRowsInterleaved16 && two) {
    first = Frame(r, Interleave(r));
  } else {
    first = Frame(r, r.frame1);
    if (two) second = Frame(r, r.frame2);
  }
  // Planar words follow each other; the other packings name the second frame.
  if (two && !r.compressed && (r.packing == RafPacking::kWords16)) {
    first += second;
    second.clear();
  }
  if (r.compressed) {
    first = Bzip2(first);
    if (two) second = Bzip2(second);
  }
  if (r.omitData) first.clear(), second.clear();

  const std::string jpeg = ExifJpeg(r), meta = Meta(r);
  std::string file(160, '\0');
  file.replace(0, 16, "FUJIFILMCCD-RAW ");
  file.replace(16, 4, "0201");
  file.replace(20, 8, "FF129502");
  file.replace(28, std::min<size_t>(r.model.size(), 31), r.model.substr(0, 31));
  file.replace(60, 4, "0100");
  const uint32 jpegAt = uint32(file.size());
  file += jpeg;
  while (file.size() % 4) file += '\0';
  const uint32 metaAt = uint32(file.size());
  file += meta;
  while (file.size() % 16) file += '\0';
  const uint32 dataAt = uint32(file.size());
  std::string block;
  if (r.rawBlock) {
    block = RawTags(r, 0, 0);
    block = RawTags(r, uint32(block.size()), uint32(first.size()));
  }
  file += block + first;
  const uint32 written = uint32(block.size() + first.size());
  uint32 data2At = 0;
  if (!second.empty() || (two && r.omitData)) {
    while (file.size() % 16) file += '\0';
    data2At = uint32(file.size());
    file += second;
  }
  Set32(file, 84, jpegAt);
  Set32(file, 88, uint32(jpeg.size()));
  Set32(file, 92, metaAt);
  Set32(file, 96, uint32(meta.size()));
  Set32(file, 100, dataAt);
  Set32(file, 104, r.dataLength >= 0 ? uint32(r.dataLength) : written);
  Set32(file, 108, r.flag);
  Set32(file, 124, r.meta2Length ? r.meta2Length : (two ? 1u : 0u));
  Set32(file, 128, data2At);
  Set32(file, 132, uint32(second.size()));
  return file;
}

// A frame of a smooth ramp with a little structure, 12 bits unless `bits`.
inline std::vector<uint16> RafTestFrame(uint32 width, uint32 height, uint32 seed, uint32 bits = 12) {
  std::vector<uint16> f(size_t(width) * height);
  const uint32 mask = (1u << bits) - 1;
  uint16* o = f.data();
  for (uint32 y = 0; y < height; ++y)
    for (uint32 x = 0; x < width; ++x) *o++ = uint16((x * 3 + y * 5 + ((x ^ y) & 7) * 40 + seed * 97) & mask);
  return f;
}

}  // namespace kestrin_test
