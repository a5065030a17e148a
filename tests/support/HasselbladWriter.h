// Test support: Hasselblad raw files. A little-endian TIFF: IFD 0 a small
// RGB preview (NewSubFileType 1) naming the camera, with the unique camera
// model, optional colour matrix and baseline exposure, pointing at the
// EXIF directory (a bare Hasselblad maker note: model, option bits,
// coating, the calibration block, dark rows and the seam record) and at
// SubIFDs: the raw CFA image (16-bit words, crop and white level) and an
// optional alternate preview (NewSubFileType 65537). The calibration block
// follows the maker's layout: a 512-byte header, then its tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

struct HasselbladCalibrationRecipe {
  uint32 width = 64, height = 40;
  uint32 version = 30;
  uint32 model = 9;
  uint32 diffusionExponent = 10;  // s = 2^-n
  int16 northSouth[4] = {0, 0, 0, 0};
  uint32 gainExponent = 12;
  uint32 gains[3] = {4096, 4096, 4096};  // 1.0 each
  uint32 darkWindow[2] = {0, 0};         // offsets 48, 58
  // Diffusion rows as the file stores them (signed 16-bit values), the
  // header's fourth word for version 30 and up; none when empty.
  std::vector<int16> diffusion;
  uint32 diffusionKind = 10;
  // Gain map: version, steps, grid and four samples a point; none when empty.
  uint32 gainVersion = 1, stepH = 32, stepV = 20, gridCols = 3, gridRows = 3;
  std::vector<uint16> gainSamples;
  // Defective columns: column, type, row each.
  std::vector<uint32> columns;
  bool hasColumns = false;
};

inline std::string WriteHasselbladCalibration(const HasselbladCalibrationRecipe& r) {
  std::string block(512, '\0');
  auto put16 = [&](uint32 at, uint32 v) { block.replace(at, 2, Le16(v)); };
  auto put32 = [&](uint32 at, uint32 v) { block.replace(at, 4, Le32(v)); };
  put32(0, 0x4E494147);
  put16(32, r.version);
  block[41] = char(r.diffusionExponent);
  put16(44, r.width);
  put16(46, r.height);
  put16(48, r.darkWindow[0]);
  put16(58, r.darkWindow[1]);
  put16(66, r.model);
  put16(80, r.gainExponent);
  for (uint32 i = 0; i < 3; ++i) put16(82 + 2 * i, r.gains[i]);
  for (uint32 i = 0; i < 4; ++i) put16(200 + 2 * i, uint16(r.northSouth[i]));
  if (!r.diffusion.empty()) {
    put32(96, uint32(block.size()));
    if (r.version >= 30) block += Le32(0) + Le32(0) + Le32(16) + Le32(r.diffusionKind);
    for (int16 v : r.diffusion) block += Le16(uint16(v));
  }
  if (r.hasColumns) {
    put32(108, uint32(block.size()));
    block += Le16(uint32(r.columns.size() / 3));
    for (size_t i = 0; i + 2 < r.columns.size(); i += 3)
      block += Le16(r.columns[i]) + Le16(r.columns[i + 1]) + Le16(r.columns[i + 2]) + Le16(0);
  }
  if (!r.gainSamples.empty()) {
    put32(144, uint32(block.size()));
    std::string map = Le16(r.gainVersion) + Le16(r.stepH) + Le16(r.stepV) + Le16(r.gridCols) + Le16(r.gridRows) +
                      std::string(22, '\0');
    for (uint16 v : r.gainSamples) map += Le16(v);
    block += map;
  }
  return block;
}

struct HasselbladRecipe {
  std::string uniqueModel = "Hasselblad H3D";
  uint32 width = 64, height = 40;
  std::vector<uint16> samples;    // width x height; a flat level when empty
  uint32 cropOrigin[2] = {4, 4};  // H, V
  uint32 cropSize[2] = {56, 32};
  uint32 white = 65535;
  uint32 black = 0;
  bool colorMatrix = false;
  bool cfaPattern = false;
  // Maker note; model and coating tags when non-zero.
  uint32 model = 0, coating = 0;
  uint64 flags = 0;
  bool calibration = true;
  HasselbladCalibrationRecipe block;
  // Dark rows (rows x columns samples) when rows are given.
  uint32 darkRows = 0, darkCols = 0;
  std::vector<uint16> dark;
  std::vector<int32> seam;  // whole numbers, each written as n/1
  bool alternatePreview = false;
  uint32 previewType = 1;          // IFD 0's NewSubFileType
  std::string profileName;         // IFD 0's ProfileName when not empty
  int32 baselineExposure = 0;      // hundredths; the tag when not 0
  uint32 claimedSize[2] = {0, 0};  // the raw directory's width and length, when not the data's
};

inline std::string WriteHasselblad(HasselbladRecipe r) {
  if (r.samples.empty()) r.samples.assign(size_t(r.width) * r.height, 1000);
  r.block.width = r.width;
  r.block.height = r.height;
  if (r.model) r.block.model = r.model;
  using Entry = TiffEntry;
  auto ifdBytes = [](const std::vector<Entry>& entries, uint32 at) { return LittleEndianIfd(entries, at, 0); };
  auto srational = [](std::initializer_list<double> v) {
    std::string s;
    for (double x : v) s += Le32(uint32(int32(x * 10000))) + Le32(10000);
    return s;
  };
  auto text = [](const std::string& s) { return s + '\0'; };
  const std::string preview(4 * 4 * 3, '\x40');
  std::string raw;
  for (uint16 v : r.samples) raw += Le16(v);
  const std::string block = r.calibration ? WriteHasselbladCalibration(r.block) : std::string();
  std::string dark;
  for (uint16 v : r.dark) dark += Le16(v);
  std::string seam;
  for (int32 v : r.seam) seam += Le32(uint32(v)) + Le32(1);

  std::string out;
  uint32 at0 = 8, subAt[2] = {0, 0}, exifAt = 0, noteAt = 0, blockAt = 0, darkAt = 0, seamAt = 0, previewAt = 0,
         rawAt = 0;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Entry> e0 = {
        {254, 4, 1, Le32(r.previewType)},
        {256, 4, 1, Le32(4)},
        {257, 4, 1, Le32(4)},
        {258, 3, 3, Le16(8) + Le16(8) + Le16(8)},
        {259, 3, 1, Le16(1)},
        {262, 3, 1, Le16(2)},
        {271, 2, 11, text("Hasselblad")},
        {272, 2, 4, text("H3D")},
        {273, 4, 1, Le32(previewAt)},
        {277, 3, 1, Le16(3)},
        {278, 4, 1, Le32(4)},
        {279, 4, 1, Le32(uint32(preview.size()))},
        {330, 4, r.alternatePreview ? 2u : 1u, Le32(subAt[0]) + (r.alternatePreview ? Le32(subAt[1]) : std::string())},
        {34665, 4, 1, Le32(exifAt)},
        {50708, 2, uint32(r.uniqueModel.size() + 1), text(r.uniqueModel)}};
    if (r.baselineExposure) e0.push_back({50730, 10, 1, Le32(uint32(r.baselineExposure)) + Le32(100)});
    if (!r.profileName.empty()) e0.push_back({50936, 2, uint32(r.profileName.size() + 1), text(r.profileName)});
    if (r.colorMatrix) e0.push_back({50721, 10, 9, srational({0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6})});
    const std::string first = ifdBytes(e0, at0);
    uint32 at = at0 + uint32(first.size());
    std::vector<Entry> rawEntries = {{254, 4, 1, Le32(0)},
                                     {256, 4, 1, Le32(r.claimedSize[0] ? r.claimedSize[0] : r.width)},
                                     {257, 4, 1, Le32(r.claimedSize[1] ? r.claimedSize[1] : r.height)},
                                     {258, 3, 1, Le16(16)},
                                     {259, 3, 1, Le16(1)},
                                     {262, 3, 1, Le16(32803)},
                                     {273, 4, 1, Le32(rawAt)},
                                     {277, 3, 1, Le16(1)},
                                     {278, 4, 1, Le32(r.height)},
                                     {279, 4, 1, Le32(uint32(raw.size()))}};
    if (r.cfaPattern) {
      rawEntries.push_back({33421, 3, 2, Le16(2) + Le16(2)});
      rawEntries.push_back({33422, 1, 4, std::string("\x01\x00\x02\x01", 4)});
    }
    rawEntries.push_back({50713, 3, 2, Le16(1) + Le16(1)});
    rawEntries.push_back({50714, 4, 1, Le32(r.black)});
    rawEntries.push_back({50717, 4, 1, Le32(r.white)});
    rawEntries.push_back({50719, 4, 2, Le32(r.cropOrigin[0]) + Le32(r.cropOrigin[1])});
    rawEntries.push_back({50720, 4, 2, Le32(r.cropSize[0]) + Le32(r.cropSize[1])});
    const std::string sub0 = ifdBytes(rawEntries, at);
    subAt[0] = at;
    at += uint32(sub0.size());
    std::string sub1;
    if (r.alternatePreview) {
      sub1 = ifdBytes({{254, 4, 1, Le32(65537)},
                       {256, 4, 1, Le32(4)},
                       {257, 4, 1, Le32(4)},
                       {258, 3, 3, Le16(8) + Le16(8) + Le16(8)},
                       {259, 3, 1, Le16(1)},
                       {262, 3, 1, Le16(2)},
                       {273, 4, 1, Le32(previewAt)},
                       {277, 3, 1, Le16(3)},
                       {278, 4, 1, Le32(4)},
                       {279, 4, 1, Le32(uint32(preview.size()))}},
                      at);
      subAt[1] = at;
      at += uint32(sub1.size());
    }
    std::vector<Entry> n;
    if (r.model) n.push_back({17, 4, 1, Le32(r.model)});
    if (r.flags) n.push_back({19, 4, 2, Le32(uint32(r.flags)) + Le32(uint32(r.flags >> 32))});
    if (r.coating) n.push_back({22, 4, 1, Le32(r.coating)});
    if (r.calibration) n.push_back({25, 7, uint32(block.size()), Le32(blockAt)});
    if (r.darkRows) {
      n.push_back({26, 7, uint32(dark.size()), Le32(darkAt)});
      n.push_back({27, 3, 2, Le16(r.darkRows) + Le16(r.darkCols)});
    }
    if (!r.seam.empty()) n.push_back({41, 10, uint32(r.seam.size()), Le32(seamAt)});
    // The maker note sits at the start of the EXIF directory's values; its
    // offsets count from the file's start.
    noteAt = at + 2 + 12 + 4;
    const std::string note = ifdBytes(n, noteAt);
    const std::string exif = ifdBytes({{0x927C, 7, uint32(note.size()), note}}, at);
    exifAt = at;
    at += uint32(exif.size());
    blockAt = at;
    at += uint32(block.size());
    darkAt = at;
    at += uint32(dark.size());
    seamAt = at;
    at += uint32(seam.size());
    previewAt = at;
    rawAt = (at + uint32(preview.size()) + 1) & ~1u;
    if (pass == 0) continue;
    out = std::string("II\x2A\0", 4) + Le32(at0) + first + sub0 + sub1 + exif + block + dark + seam + preview;
    out.resize(rawAt, '\0');
    out += raw;
  }
  (void)noteAt;
  return out;
}

}  // namespace kestrin_test
