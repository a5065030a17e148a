// Test support: the older Sony raw files from a ground-truth mosaic. SR2
// files (DSC-R1, uncompressed DSLR-A100): IFD 0 with the make, model and
// private data (the enciphered block of black and daylight levels), its
// sub-IFD holding the mosaic as 16-bit big-endian samples. DSC-F828 and
// DSC-V3 files: IFD 0 of the sensor size without strips, a maker note
// giving the raw-data offset, the rows at the bodies' offset enciphered as
// one key stream (or, to show what a reader that restarts it would see,
// restarted on every row), and the key kept before them as the bodies keep
// it.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tests/support/SonyArwWriter.h"

namespace kestrin_test {

struct SonySr2Recipe {
  std::string model = "DSC-R1";
  // The R1's samples fill 14 bits of their 16-bit containers; it declares
  // the containers, so the strip is the size its tags give.
  uint32 width = 3984, height = 2608, bitsPerSample = 16;
  std::vector<uint16> mosaic;  // width x height
  uint16 black[4] = {};
  uint16 daylight[3] = {};
  uint32 orientation = 1;
  uint32 key = 0x13572468;
  uint32 storedKey = 0;  // 0x7221's value when not 0: a block enciphered with another key
};

struct SonyF828Recipe {
  std::string model = "DSC-F828";
  uint32 width = 3360, height = 2460;
  std::vector<uint16> mosaic;
  uint32 key = 0x0BADCAFE;       // the rows'
  uint32 outerKey = 0x5EED1234;  // the key of the block holding `key`
  uint8 keyIndex = 0x2C;         // words from 200896 to `outerKey`
  bool restartEachRow = false;
  bool rawDataOffset = true;
  // A private block (which these bodies do not write) of no levels,
  // enciphered with the key, named by `storedKey` when that is not 0.
  bool privateData = false;
  uint32 storedKey = 0;
};

// A mosaic of random 14-bit samples.
inline std::vector<uint16> SonyRandomMosaic(uint32 width, uint32 height, uint32 seed = 3) {
  std::mt19937 rng(seed);
  std::vector<uint16> mosaic(size_t(width) * height);
  for (uint16 *v = mosaic.data(), *end = v + mosaic.size(); v != end; ++v) *v = uint16(rng() & 0x3FFF);
  return mosaic;
}

inline void SonyAppendBigEndian(std::string& out, const std::vector<uint16>& samples) {
  const size_t at = out.size();
  out.resize(at + samples.size() * 2);
  // Unchecked: the mosaics run to millions of samples.
  char* to = out.data() + at;
  for (const uint16 *from = samples.data(), *end = from + samples.size(); from != end; ++from) {
    *to++ = char(*from >> 8);
    *to++ = char(*from & 0xFF);
  }
}

inline std::string WriteSonySr2(const SonySr2Recipe& r) {
  using namespace sony_detail;
  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  const uint32 dataAt = uint32(out.size());
  SonyAppendBigEndian(out, r.mosaic);
  const uint32 raw =
      Directory(out, {Longs(254, {0}), Longs(256, {r.width}), Longs(257, {r.height}), Shorts(258, {r.bitsPerSample}),
                      Shorts(259, {1}), Shorts(262, {32803}), Longs(273, {dataAt}), Shorts(277, {1}),
                      Longs(278, {r.height}), Longs(279, {uint32(r.mosaic.size() * 2)})});
  const uint32 data = SonyPrivate(out, r.black, r.daylight, r.key, r.storedKey);
  const std::string first = Le32(Directory(out, {Text(271, "SONY"),
                                                 Text(272, r.model),
                                                 Shorts(274, {r.orientation}),
                                                 Longs(0x14A, {raw}),
                                                 {0xC634, 1, 4, Le32(data)}}));
  out.replace(4, 4, first);
  return out;
}

inline std::string WriteSonyF828(const SonyF828Recipe& r) {
  using namespace sony_detail;
  // The rows start where these bodies put them (both of the other readers
  // look there whatever tag 4 says); before them the key: the byte at 200896
  // counts words to a big-endian key that enciphers 40 bytes at 164600,
  // whose bytes 22 to 25 hold the rows' key, low byte first.
  const uint32 dataAt = r.model == "DSC-V3" ? 787392 : 862144;
  constexpr uint32 kIndexAt = 200896, kBlockAt = 164600;
  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  out.resize(dataAt, '\0');
  out[kIndexAt] = char(r.keyIndex);
  for (uint32 b = 0; b < 4; ++b) out[kIndexAt + 4 * r.keyIndex + b] = char(r.outerKey >> (24 - 8 * b));
  uint8* block = reinterpret_cast<uint8*>(out.data()) + kBlockAt;
  for (uint32 b = 0; b < 4; ++b) block[22 + b] = uint8(r.key >> (8 * b));
  wz_sony_decipher cipher;
  cipher.Init(r.outerKey);
  cipher.ApplyBytes(block, 10);
  SonyAppendBigEndian(out, r.mosaic);
  cipher.Init(r.key);
  // Only the rows the mosaic holds: a short one makes a file cut inside them.
  for (size_t row = 0; row < r.mosaic.size() / r.width; ++row) {
    if (r.restartEachRow) cipher.Init(r.key);
    cipher.ApplyBytes(reinterpret_cast<uint8*>(out.data()) + dataAt + row * r.width * 2, r.width / 2);
  }
  std::vector<Tag> note;
  if (r.rawDataOffset) note.push_back(Longs(4, {dataAt}));
  const uint32 exif = SonyExif(out, note, 0, 0, 0);
  std::vector<Tag> ifd{Longs(254, {0}),      Longs(256, {r.width}), Longs(257, {r.height}), Shorts(258, {16}),
                       Shorts(262, {32803}), Text(271, "SONY"),     Text(272, r.model),     Longs(0x8769, {exif})};
  if (r.privateData) {
    const uint16 none[4] = {};
    ifd.push_back({0xC634, 1, 4, Le32(SonyPrivate(out, none, none, r.key, r.storedKey))});
  }
  const std::string first = Le32(Directory(out, ifd));
  out.replace(4, 4, first);
  return out;
}

}  // namespace kestrin_test
