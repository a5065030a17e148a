// Test support: Leaf raw files from a ground-truth mosaic, in the layout the
// peers read: a TIFF file whose IFD 0 holds the back's private data (tag
// 34310) as packets ("PKTS", a version, a 40-byte name, a big-endian size
// and the value: numbers as text, or a JPEG preview's bytes), then the
// 16-bit CFA data, one plane as mosaic backs write it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/KodakWriter.h"

namespace kestrin_test {

inline std::string LeafPacket(const std::string& name, const std::string& value) {
  std::string out = "PKTS" + std::string(4, '\0');
  std::string n = name;
  n.resize(40, '\0');
  out += n;
  const uint32 size = uint32(value.size());
  out += char(size >> 24), out += char(size >> 16 & 0xFF), out += char(size >> 8 & 0xFF), out += char(size & 0xFF);
  return out + value;
}

struct LeafRecipe {
  bool bigEndian = true;
  std::string make, model;  // left out when empty
  uint32 width = 64, height = 48;
  std::vector<uint16> mosaic;
  // Packets by name, in order (the numbers as text).
  std::vector<std::pair<std::string, std::string>> packets = {
      {"CaptProf_back_type", "12"},       {"CaptProf_mosaic_pattern", "1 3 2 0"}, {"CaptProf_rotation_angle", "0"},
      {"ImgProf_rotation_angle", "0"},    {"CaptProf_sensor_size", "64 48"},      {"CaptProf_crop", "0 0 48 64"},
      {"CaptProf_number_of_planes", "1"},
  };
};

inline std::string WriteLeaf(const LeafRecipe& r) {
  RawTiffBuilder b(r.bigEndian);
  std::string data;
  for (uint16 v : r.mosaic) data += b.U16(v);
  std::string leaf;
  for (const auto& [name, value] : r.packets) leaf += LeafPacket(name, value);
  const auto entries = [&](uint32 dataAt) {
    std::vector<RawTiffBuilder::Entry> e = {b.Longs(256, {r.width}),
                                            b.Longs(257, {r.height}),
                                            b.Shorts(258, {16}),
                                            b.Shorts(259, {1}),
                                            b.Shorts(262, {32803}),
                                            b.Longs(273, {dataAt}),
                                            b.Shorts(274, {1}),
                                            b.Shorts(277, {1}),
                                            b.Longs(278, {r.height}),
                                            b.Longs(279, {uint32(data.size())}),
                                            {34310, 7, uint32(leaf.size()), leaf}};
    if (!r.make.empty()) e.push_back(RawTiffBuilder::Ascii(271, r.make));
    if (!r.model.empty()) e.push_back(RawTiffBuilder::Ascii(272, r.model));
    return e;
  };
  // The data follows the directory and its values.
  const uint32 ifd = b.Next(), dataAt = ifd + uint32(b.DirectoryBytes(entries(0), ifd).size());
  b.AddDirectory(entries(dataAt));
  b.AddBlob(data);
  return b.Finish(ifd);
}

}  // namespace kestrin_test
