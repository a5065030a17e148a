// Preview images written beside a negative's raw data: each describes itself
// as an IFD (its tag set) and writes its own pixels.
#pragma once

#include <memory>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_tag_values.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_point.h"

class dng_host;
class dng_image_writer;
class dng_stream;

class dng_preview {
 public:
  dng_preview() = default;
  virtual ~dng_preview() = default;
  dng_preview(const dng_preview&) = delete;
  dng_preview& operator=(const dng_preview&) = delete;

  // Rewrites the preview's IFD record and adds its tags; the caller keeps
  // the tag set until the directory has been written.
  virtual std::unique_ptr<dng_basic_tag_set> AddTagSet(dng_tiff_directory& directory) = 0;

  virtual void WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic,
                         dng_stream& stream) const = 0;

  dng_preview_info fInfo;
};

// The basic tags and the preview's own descriptive tags.
class dng_preview_tag_set : public dng_basic_tag_set {
 public:
  dng_preview_tag_set(dng_tiff_directory& directory, const dng_preview& preview, const dng_ifd& ifd);

 private:
  tag_string fApplicationName;
  tag_string fApplicationVersion;
  tag_string fSettingsName;
  tag_uint8_ptr fSettingsDigest;
  tag_uint32 fColorSpace;
  tag_string fDateTime;
  tag_real64 fRawToPreviewGain;
  tag_uint32 fCacheVersion;
};

// A reduced rendering of the raw data: lossy JPEG tiles (which need a
// writer with a JPEG encoder), or half floats in Deflate tiles.
class dng_raw_preview : public dng_preview {
 public:
  std::unique_ptr<dng_basic_tag_set> AddTagSet(dng_tiff_directory& directory) override;
  void WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic, dng_stream& stream) const override;

  std::unique_ptr<dng_image> fImage;
  std::unique_ptr<dng_memory_block> fOpcodeList2Data;
  int32 fCompressionQuality = -1;

 private:
  dng_ifd fIFD;
};

class dng_raw_preview_tag_set : public dng_preview_tag_set {
 public:
  dng_raw_preview_tag_set(dng_tiff_directory& directory, const dng_raw_preview& preview, const dng_ifd& ifd);

 private:
  tag_data_ptr fOpcodeList2;
  uint32 fWhiteLevelData[kMaxSamplesPerPixel] = {};
  tag_uint32_ptr fWhiteLevel;
};

// The transparency mask belonging to a preview.
class dng_mask_preview : public dng_preview {
 public:
  std::unique_ptr<dng_basic_tag_set> AddTagSet(dng_tiff_directory& directory) override;
  void WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic, dng_stream& stream) const override;

  std::unique_ptr<dng_image> fImage;
  int32 fCompressionQuality = -1;

 private:
  dng_ifd fIFD;
};

// A rendered image, written uncompressed in strips.
class dng_image_preview : public dng_preview {
 public:
  std::unique_ptr<dng_basic_tag_set> AddTagSet(dng_tiff_directory& directory) override;
  void WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic, dng_stream& stream) const override;

  std::unique_ptr<dng_image> fImage;

 private:
  dng_ifd fIFD;
};

// A ready-made baseline JPEG, written as one strip.
class dng_jpeg_preview : public dng_preview {
 public:
  std::unique_ptr<dng_basic_tag_set> AddTagSet(dng_tiff_directory& directory) override;
  void WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic, dng_stream& stream) const override;

  // The image resource that carries the JPEG as a thumbnail.
  void SpoolThumbnailResource(dng_stream& stream) const;

  dng_int_point fPreviewSize;  // rows, columns
  uint32 fPhotometricInterpretation = piYCbCr;
  dng_int_point fYCbCrSubSampling{2, 2};  // vertical, horizontal
  uint16 fYCbCrPositioning = 2;
  std::unique_ptr<dng_memory_block> fCompressedData;

 private:
  dng_ifd fIFD;
};

// Up to 20 previews, owned, in the order appended.
class dng_preview_list {
 public:
  static constexpr uint32 kMaxPreviews = 20;

  dng_preview_list() = default;
  dng_preview_list(const dng_preview_list&) = delete;
  dng_preview_list& operator=(const dng_preview_list&) = delete;

  // Takes the preview when there is room; otherwise it stays with the
  // caller.
  void Append(std::unique_ptr<dng_preview>& preview);

  uint32 Count() const { return fCount; }
  dng_preview& Preview(uint32 index) const { return *fPreview[index]; }

 private:
  uint32 fCount = 0;
  std::unique_ptr<dng_preview> fPreview[kMaxPreviews];
};
