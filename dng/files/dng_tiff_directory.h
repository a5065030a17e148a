// One IFD being written: its tags kept sorted by code, its size known before
// anything is written, and the entries, next-IFD link and out-of-line values
// put in one pass with every value on an even offset.
#pragma once

#include <memory>

#include "dng/files/dng_tag_values.h"
#include "dng/foundation/dng_types.h"

class dng_camera_profile;
class dng_ifd;
class dng_stream;

// What the directory's own start counts as for its out-of-line offsets.
enum dng_tag_offset_mode : uint32 {
  dng_tag_offset_absolute = 0,
  dng_tag_offset_explicit_base = 1,
  dng_tag_offset_relative = 2,
};

class dng_tiff_directory {
 public:
  static constexpr uint32 kMaxEntries = 100;

  dng_tiff_directory() = default;
  virtual ~dng_tiff_directory() = default;
  dng_tiff_directory(const dng_tiff_directory&) = delete;
  dng_tiff_directory& operator=(const dng_tiff_directory&) = delete;

  // Not owned: the tag outlives the directory's Put. Equal codes keep their
  // adding order.
  void AddTag(const tiff_tag* tag);

  uint32 EntryCount() const { return fEntries; }
  const tiff_tag* Entry(uint32 index) const { return fTag[index]; }

  uint32 Size() const;

  void SetNextIFD(uint32 offset) { fNextIFD = offset; }

  void Put(dng_stream& stream, dng_tag_offset_mode mode = dng_tag_offset_absolute, uint64 base = 0) const;

 private:
  uint32 fEntries = 0;
  const tiff_tag* fTag[kMaxEntries] = {};
  uint32 fNextIFD = 0;
};

// The image-structure tags of one written image; the tile writer fills the
// offsets and byte counts before the directory is put.
class dng_basic_tag_set {
 public:
  dng_basic_tag_set(dng_tiff_directory& directory, const dng_ifd& info);
  virtual ~dng_basic_tag_set() = default;
  dng_basic_tag_set(const dng_basic_tag_set&) = delete;
  dng_basic_tag_set& operator=(const dng_basic_tag_set&) = delete;

  uint32 TileCount() const { return fTileCount; }
  void SetTileOffset(uint32 index, uint32 offset) { fOffsetData[index] = offset; }
  void SetTileByteCount(uint32 index, uint32 count) { fOffsetData[fTileCount + index] = count; }
  uint32 TileOffset(uint32 index) const { return fOffsetData[index]; }
  uint32 TileByteCount(uint32 index) const { return fOffsetData[fTileCount + index]; }
  bool WritingStrips() const { return fUsesStrips; }

 private:
  uint32 fTileCount = 0;
  std::unique_ptr<uint32[]> fOffsetData;
  bool fUsesStrips = false;
  uint16 fBitsPerSample[4] = {};
  uint16 fExtraSamples[4] = {};
  uint16 fSampleFormat[4] = {};
  uint16 fSubTileBlockSize[2] = {};

  tag_uint32 fNewSubFileType;
  tag_uint32 fImageWidth;
  tag_uint32 fImageLength;
  tag_uint16 fPhotometricInterpretation;
  tag_uint16 fSamplesPerPixel;
  tag_uint16_ptr fBitsPerSampleTag;
  tag_uint16 fFillOrder;
  tag_uint32 fTileWidth;
  tag_uint32 fTileLength;
  tag_uint32_ptr fTileOffsets;
  tag_uint32_ptr fTileByteCounts;
  tag_uint16 fPlanarConfiguration;
  tag_uint16 fCompression;
  tag_uint16 fPredictor;
  tag_uint16_ptr fExtraSamplesTag;
  tag_uint16_ptr fSampleFormatTag;
  tag_uint16 fRowInterleaveFactor;
  tag_uint16_ptr fSubTileBlockSizeTag;
};

// One camera profile as a stand-alone extended profile block.
class tiff_dng_extended_color_profile : public dng_tiff_directory {
 public:
  explicit tiff_dng_extended_color_profile(const dng_camera_profile& profile) : fProfile(profile) {}
  void Put(dng_stream& stream) const;

 private:
  const dng_camera_profile& fProfile;
};
