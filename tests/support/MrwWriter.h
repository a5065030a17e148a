// Test support: Minolta MRW files and Mamiya ZD files from a ground-truth
// mosaic. An MRW file is a container ("\0MRM" and its length) of blocks:
// "\0PRD" (version, sizes, bits, storage method, pattern), "\0WBG" (four
// coefficients) and "\0TTW" (a TIFF block with the make, model and
// orientation), then the data, 12-bit packed ('R') or 16-bit words ('Y') in
// big-endian order. A Mamiya ZD file is a TIFF file whose first
// sub-directory holds 12-bit packed CFA data and whose maker note gives the
// white-balance levels and the black level.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/KodakWriter.h"

namespace kestrin_test {

inline std::string MrwBe16(uint32 v) { return std::string{char(v >> 8 & 0xFF), char(v & 0xFF)}; }
inline std::string MrwBe32(uint32 v) { return MrwBe16(v >> 16) + MrwBe16(v & 0xFFFF); }

struct MrwRecipe {
  std::string model = "DiMAGE A2";
  std::string make = "Konica Minolta Camera, Inc.";
  uint32 rawWidth = 48, rawHeight = 24, width = 40, height = 20;
  uint32 dataBits = 12, pixelBits = 12, storage = 0x52, pattern = 1;
  uint32 wb[4] = {0, 0, 0, 0};  // no WBG block when all are 0
  uint32 orientation = 1;
  std::vector<uint16> mosaic;
};

inline std::string WriteMrw(const MrwRecipe& r) {
  RawTiffBuilder tiff(true);
  const uint32 exifAt = tiff.AddDirectory({tiff.Rationals(0x829A, {0.01})});
  const uint32 ifd0 = tiff.AddDirectory({RawTiffBuilder::Ascii(271, r.make), RawTiffBuilder::Ascii(272, r.model),
                                         tiff.Shorts(274, {r.orientation}), tiff.Longs(34665, {exifAt})});
  const std::string ttw = tiff.Finish(ifd0);
  std::string prd = "21860002" + MrwBe16(r.rawHeight) + MrwBe16(r.rawWidth) + MrwBe16(r.height) + MrwBe16(r.width) +
                    char(r.dataBits) + char(r.pixelBits) + char(r.storage) + std::string(3, '\0') + MrwBe16(r.pattern);
  std::string blocks = std::string("\0PRD", 4) + MrwBe32(uint32(prd.size())) + prd;
  if (r.wb[0] || r.wb[1] || r.wb[2] || r.wb[3]) {
    std::string wbg(4, '\0');
    for (uint32 v : r.wb) wbg += MrwBe16(v);
    blocks += std::string("\0WBG", 4) + MrwBe32(uint32(wbg.size())) + wbg;
  }
  blocks += std::string("\0TTW", 4) + MrwBe32(uint32(ttw.size())) + ttw;
  std::string data;
  // 'Linear' storage packs 12 bits whatever the raw depth.
  if (r.dataBits == 16 && r.storage != 0x59) {
    for (uint16 v : r.mosaic) data += MrwBe16(v);
  } else {
    data = KodakPack12(r.mosaic);
  }
  return std::string("\0MRM", 4) + MrwBe32(uint32(blocks.size())) + blocks + data;
}

struct MamiyaRecipe {
  std::string make = "Mamiya", model = "MAMIYA ZD";
  uint32 width = 48, height = 32;
  std::vector<uint16> mosaic;
  uint32 bits = 12;
  std::vector<uint32> wbLevels;  // R, G, G, B: tag 0x00B3 when given
  int32 black = -1;              // tag 0x009B when not negative
  bool rgbPreview = false;       // a second sub-directory of 8-bit RGB, 16 x 12
};

inline std::string WriteMamiya(const MamiyaRecipe& r) {
  RawTiffBuilder b(true);
  const std::string data = KodakPack12(r.mosaic);
  const uint32 dataAt = b.AddBlob(data);
  std::vector<uint32> subs = {
      b.AddDirectory({b.Longs(254, {0}), b.Longs(256, {r.width}), b.Longs(257, {r.height}), b.Shorts(258, {r.bits}),
                      b.Shorts(259, {1}), b.Shorts(262, {32803}), b.Longs(273, {dataAt}), b.Shorts(277, {1}),
                      b.Longs(278, {r.height}), b.Longs(279, {uint32(data.size())})})};
  if (r.rgbPreview) {
    std::string rgb;
    for (uint32 i = 0; i < 16 * 12 * 3; ++i) rgb += char(i % 251);
    const uint32 rgbAt = b.AddBlob(rgb);
    subs.push_back(b.AddDirectory({b.Longs(254, {1}), b.Longs(256, {16}), b.Longs(257, {12}), b.Shorts(258, {8, 8, 8}),
                                   b.Shorts(259, {1}), b.Shorts(262, {2}), b.Longs(273, {rgbAt}), b.Shorts(277, {3}),
                                   b.Longs(278, {12}), b.Longs(279, {uint32(rgb.size())})}));
  }
  std::vector<RawTiffBuilder::Entry> note;
  if (!r.wbLevels.empty()) note.push_back(b.Shorts(0x00B3, r.wbLevels));
  if (r.black >= 0) note.push_back(b.Shorts(0x009B, {uint32(r.black)}));
  // The note's values are file positions: it lands after the EXIF
  // directory's two entries, its next-directory word and the rational.
  const uint32 exifAt = b.Next();
  const std::string noteBytes = b.DirectoryBytes(note, exifAt + 2 + 2 * 12 + 4 + 8);
  if (b.AddDirectory({b.Rationals(0x829A, {0.01}), {0x927C, 7, uint32(noteBytes.size()), noteBytes}}) != exifAt)
    throw std::runtime_error("EXIF directory misplaced");
  const uint32 ifd0 = b.AddDirectory({RawTiffBuilder::Ascii(271, r.make), RawTiffBuilder::Ascii(272, r.model),
                                      b.Shorts(274, {1}), b.Longs(330, subs), b.Longs(34665, {exifAt})});
  return b.Finish(ifd0);
}

}  // namespace kestrin_test
