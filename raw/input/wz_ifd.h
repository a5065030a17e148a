// The engine's record of one image file directory: the DNG record plus the
// few TIFF tags the maker readers use, JPEG-compressed CIELab and CMYK
// counted as baseline JPEG, pixels read with the engine's JPEG codec, and
// the turning of an old-style JPEG description into a plain JPEG strip.
#pragma once

#include "dng/files/dng_ifd.h"

class wz_ifd : public dng_ifd {
 public:
  uint32 fColorMapCount = 0;
  uint64 fColorMapOffset = 0;
  uint32 fICCProfileSize = 0;
  uint64 fICCProfileOffset = 0;
  uint32 fGrayResponseType = 0;
  uint32 fGrayResponseCount = 0;
  uint64 fGrayResponseOffset = 0;
  dng_unsigned_rational fWhitePointXY[2];
  dng_unsigned_rational fPrimaryChromaticities[6];
  uint64 fTag65001Offset = 0;
  uint32 fTag64772Position = 0;
  uint32 fSliceInfo[4] = {0, 0, 0, 0};

  wz_ifd() = default;
  ~wz_ifd() override = default;

  bool ParseTag(dng_stream& stream, uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount,
                uint64 tagOffset) override;
  bool IsBaselineJPEG() const override;
  bool CanRead() const override;
  bool ReadImage(dng_host& host, dng_stream& stream, dng_image& image, dng_jpeg_image* jpegImage = nullptr,
                 dng_digest16* jpegDigest = nullptr) const override;

  // Makes the directory one compression-7 strip over the JPEG interchange
  // data (or the single strip of an old-style JPEG directory), sized by its
  // frame header. Lenient: a damaged first marker byte is passed over.
  // False, with the directory unchanged, for anything malformed.
  bool AdoptJPEGFrame(dng_stream& stream, bool lenient);
};
