// Test support: the older Sony raw files from a ground-truth mosaic. SR2
// files (DSC-R1, uncompressed DSLR-A100): IFD 0 with the make, model and
// private data (the enciphered block of black, daylight and as-shot levels), its
// sub-IFD holding the mosaic as 16-bit big-endian samples. DSC-F828 and
// DSC-V3 files: IFD 0 of the sensor size without strips, a maker note of
// the SRF directories (the raw-data offset in the enciphered SRF2), the rows
// at the bodies' offset enciphered as one key stream (or, to show what a
// reader that restarts it would see, restarted on every row), and the keys
// kept before them as the bodies keep them.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tests/support/SonyArwWriter.h"

namespace kestrin_test {

struct SonySr2Recipe {
  std::string model = "DSC-R1";
  // The R1's samples fill 14 bits of their 16-bit containers, and it
  // declares the 14 bits; the strip holds the containers.
  uint32 width = 3984, height = 2608, bitsPerSample = 14;
  std::vector<uint16> mosaic;  // width x height
  uint16 black[4] = {};
  uint16 daylight[3] = {};
  uint16 grbg[4] = {};  // the as-shot levels 0x7303 (G, R, B, G) when the first is not 0
  uint16 rggb[4] = {};  // the as-shot levels 0x7313 (R, G, G, B) when the second is not 0
  uint32 orientation = 1;
  uint32 key = 0x13572468;
  uint32 storedKey = 0;  // 0x7221's value when not 0: a block enciphered with another key
  // The raw directory's 2 x 2 CFAPattern (0x828E, colour codes row by
  // row), none when empty.
  std::string cfa;
};

struct SonyF828Recipe {
  std::string model = "DSC-F828";
  uint32 width = 3360, height = 2460;
  std::vector<uint16> mosaic;
  uint32 key = 0x0BADCAFE;       // the rows'
  uint32 outerKey = 0x5EED1234;  // the key of the block holding `key`
  uint8 keyIndex = 0x2C;         // words from 200896 to `outerKey`
  bool restartEachRow = false;
  // The raw-data offset: as the cameras give it, tag 4 of the SRF2
  // directory (enciphered with `srf2Key`), or with `offsetInNote` tag 4 of
  // the maker note; none when not set.
  bool rawDataOffset = true;
  bool offsetInNote = false;
  uint32 srf2Key = 0x600DF00D;
  uint32 srf2At = 164640;  // SRF1's pointer to SRF2
  // As the cameras lay it out, the key stream of SRF1 runs from SRF1 up to
  // the key table, so that SRF2 lies under it as well as under its own;
  // false: SRF2 under its own stream only, a layout no camera writes.
  bool srf2UnderSrf1Stream = true;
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
  std::vector<Tag> rawTags = {Longs(254, {0}),        Longs(256, {r.width}),
                              Longs(257, {r.height}), Shorts(258, {r.bitsPerSample}),
                              Shorts(259, {1}),       Shorts(262, {32803}),
                              Longs(273, {dataAt}),   Shorts(277, {1}),
                              Longs(278, {r.height}), Longs(279, {uint32(r.mosaic.size() * 2)})};
  if (!r.cfa.empty()) {
    rawTags.push_back(Shorts(0x828D, {2, 2}));
    rawTags.push_back({0x828E, 1, uint32(r.cfa.size()), r.cfa});
  }
  const uint32 raw = Directory(out, rawTags);
  const uint32 data = SonyPrivate(out, r.black, r.daylight, r.key, r.storedKey, {r.grbg, r.rggb});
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
  // The rows start where these bodies put them; before them the maker
  // note's directories. SRF0, at the note's start 0x8DDC bytes before the
  // key table, holds one entry and points at SRF1 at 164600: its entries
  // are SRF2's key and the rows' key, and it points at SRF2, which gives
  // the raw data's offset and length. The byte at 200896 counts words to a
  // big-endian key whose stream enciphers SRF1 and what follows it up to
  // the table; SRF2 is enciphered with its own key first. The note runs on
  // to the key's end.
  const uint32 dataAt = r.model == "DSC-V3" ? 787392 : 862144;
  constexpr uint32 kIndexAt = 200896, kBlockAt = 164600, kNoteAt = kIndexAt - 0x8DDC;
  const uint32 dataBytes = r.width * r.height * 2;
  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  out.resize(kNoteAt, '\0');
  const bool srf2 = r.rawDataOffset && !r.offsetInNote;
  Directory(out, {Longs(3, {0})}, kBlockAt);
  out.resize(kBlockAt, '\0');
  Directory(out, {Longs(0, {r.srf2Key}), Longs(1, {r.key})}, r.srf2At);
  out.resize(kBlockAt + 40, '\0');
  if (r.srf2At >= kBlockAt + 40 && r.srf2At + 32 <= kIndexAt) {
    out.resize(r.srf2At, '\0');
    std::vector<Tag> tags;
    if (srf2)
      tags = {Longs(4, {dataAt}), Longs(5, {dataBytes})};
    else
      tags = {Longs(5, {dataBytes})};
    Directory(out, tags);
    out.resize(r.srf2At + 32, '\0');
    wz_sony_decipher cipher;
    cipher.Init(r.srf2Key);
    cipher.ApplyBytes(reinterpret_cast<uint8*>(out.data()) + r.srf2At, 8);
  }
  out.resize(dataAt, '\0');
  out[kIndexAt] = char(r.keyIndex);
  for (uint32 b = 0; b < 4; ++b) out[kIndexAt + 4 * r.keyIndex + b] = char(r.outerKey >> (24 - 8 * b));
  uint8* block = reinterpret_cast<uint8*>(out.data()) + kBlockAt;
  wz_sony_decipher cipher;
  cipher.Init(r.outerKey);
  cipher.ApplyBytes(block, r.srf2UnderSrf1Stream ? (kIndexAt - kBlockAt) / 4 : 10);
  SonyAppendBigEndian(out, r.mosaic);
  cipher.Init(r.key);
  // Only the rows the mosaic holds: a short one makes a file cut inside them.
  for (size_t row = 0; row < r.mosaic.size() / r.width; ++row) {
    if (r.restartEachRow) cipher.Init(r.key);
    cipher.ApplyBytes(reinterpret_cast<uint8*>(out.data()) + dataAt + row * r.width * 2, r.width / 2);
  }
  // The note: SRF0, or a plain directory with tag 4 standing for it.
  uint32 noteAt = kNoteAt, noteSize = kIndexAt + 4 * uint32(r.keyIndex) + 4 - kNoteAt;
  if (r.offsetInNote && r.rawDataOffset) {
    noteAt = Directory(out, {Longs(4, {dataAt})});
    noteSize = uint32(out.size()) - noteAt;
  }
  const uint32 exif = Directory(out, {{0x927C, 7, noteSize, "", noteAt}});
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
