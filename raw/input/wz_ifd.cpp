/*
 * Sorts TIFF tags into the directory record and decides which directories count as readable JPEG.
 * Tags with no case of their own go on to dng_ifd, so the record is filled by both classes. Large
 * tables are kept as offset and count for a later read, while small fixed-size values are read
 * from the stream at once. Pixel reading goes to a fresh wz_read_image per call, which gets this
 * directory as its description. AdoptJPEGFrame rewrites the same fields that those readers
 * consult, and does so only once a frame header has passed its checks.
 */
#include "raw/input/wz_ifd.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/local/wz_read_image.h"

namespace {

enum : uint32 {
  kTagGrayResponseCurve = 291,
  kTagWhitePoint = 318,
  kTagPrimaryChromaticities = 319,
  kTagColorMap = 320,
  kTagICCProfile = 34675,
  kTagSliceInfo = 50752,
  kTag64772 = 64772,
  kTag65001 = 65001,
  kParentFirstSubIFD = 0x10000,
  kOldJPEG = 6,
};

}  // namespace

bool wz_ifd::ParseTag(dng_stream& stream, uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount,
                      uint64 tagOffset) {
  switch (tagCode) {
    case kTagGrayResponseCurve:
      fGrayResponseType = tagType;
      fGrayResponseCount = tagCount;
      fGrayResponseOffset = tagOffset;
      return true;
    case kTagColorMap:
      if (tagType != ttShort) return false;
      fColorMapCount = tagCount;
      fColorMapOffset = tagOffset;
      return true;
    case kTagICCProfile: {
      // The product is formed in 64 bits because count times type size can pass 32 bits; a larger
      // size is held at 0xFFFFFFFF instead of wrapping to a small one.
      const uint64 size = uint64(tagCount) * tiff_type_size(tagType);
      fICCProfileSize = static_cast<uint32>(std::min<uint64>(size, 0xFFFFFFFFu));
      fICCProfileOffset = tagOffset;
      return true;
    }
    case kTagWhitePoint:
      if (tagType != ttRational || tagCount != 2) return false;
      for (auto& r : fWhitePointXY) r = stream.ReadTagValueAsURational(tagType);
      return true;
    case kTagPrimaryChromaticities:
      if (tagType != ttRational || tagCount != 6) return false;
      for (auto& r : fPrimaryChromaticities) r = stream.ReadTagValueAsURational(tagType);
      return true;
    case kTagSliceInfo:
      if (tagType != ttShort || tagCount > 4) return false;
      // Entries past tagCount keep their earlier values, so a count of 2 sets only the first two.
      for (uint32 i = 0; i < tagCount; ++i) fSliceInfo[i] = stream.ReadUInt16();
      return true;
    case kTag65001:
      if (tagType != ttLong) return false;
      fTag65001Offset = tagOffset;
      // The offset is noted here and the base class still gets the tag. A type other than ttLong
      // reaches neither.
      return dng_ifd::ParseTag(stream, parentCode, tagCode, tagType, tagCount, tagOffset);
    case kTag64772:
      // Skipping 64 bytes passes 16 four-byte values, so the one read next is the 17th and the
      // count must exceed 16. The case returns false even when the position has been stored.
      if (tagType == ttLong && tagCount > 16 && parentCode == kParentFirstSubIFD) {
        stream.Skip(64);
        fTag64772Position = stream.ReadUInt32() + 64;
      }
      return false;
    default: return dng_ifd::ParseTag(stream, parentCode, tagCode, tagType, tagCount, tagOffset);
  }
}

bool wz_ifd::IsBaselineJPEG() const {
  if (fCompression == ccJPEG && fBitsPerSample[0] == 8 && fSampleFormat[0] == 1 &&
      fPlanarConfiguration == pcInterleaved) {
    // CIELab (8 and 9) and CMYK (5).
    const uint32 pi = fPhotometricInterpretation;
    // Widens the base class's answer with 8-bit interleaved Lab of three samples and CMYK of four;
    // other layouts are left to dng_ifd.
    if (((pi == 8 || pi == 9) && fSamplesPerPixel == 3) || (pi == 5 && fSamplesPerPixel == 4)) return true;
  }
  return dng_ifd::IsBaselineJPEG();
}

bool wz_ifd::CanRead() const {
  wz_read_image reader;
  return reader.CanRead(*this);
}

bool wz_ifd::ReadImage(dng_host& host, dng_stream& stream, dng_image& image, dng_jpeg_image* jpegImage,
                       dng_digest16* jpegDigest) const {
  wz_read_image reader;
  reader.Read(host, *this, stream, image, jpegImage, jpegDigest);
  // The result tells whether the data was cut short, not whether the read succeeded.
  return reader.DataWasTruncated();
}

bool wz_ifd::AdoptJPEGFrame(dng_stream& stream, bool lenient) {
  uint64 start = 0, size = 0;
  if (fJPEGInterchangeFormatLength != 0) {
    start = fJPEGInterchangeFormat;
    size = fJPEGInterchangeFormatLength;
  } else {
    // Without interchange data, only an old-style directory with exactly one non-empty strip will
    // do, since the frame must lie in one run of bytes.
    if (fCompression != kOldJPEG || fTileOffsetsCount != 1 || fTileByteCountsCount != 1 || fTileByteCount[0] == 0) {
      return false;
    }
    start = fTileOffset[0];
    size = fTileByteCount[0];
  }
  const uint64 length = stream.Length();
  // Testing start first keeps length - start from wrapping below zero, and start + size is never
  // formed before it is known to fit.
  if (start > length || size > length - start) return false;
  const uint64 end = start + size;

  try {
    uint64 pos = start;
    bool patched = false;
    while (end - pos >= 2) {
      stream.SetPositionUnchecked(pos);
      const uint8 lead = stream.ReadUInt8();
      if (lead != 0xFF) {
        // Only the very first byte may differ from 0xFF, and only when lenient; a wrong lead byte
        // further on means the walk has lost its place.
        if (!lenient || pos != start) return false;
        patched = true;
      }
      const uint8 marker = stream.ReadUInt8();
      pos += 2;
      if (marker >= 0xC0 && marker <= 0xC3) {
        // The eight bytes are the segment length (2), precision (1), height (2), width (2) and
        // component count (1).
        if (end - pos < 8) return false;
        stream.Skip(2);
        const uint32 precision = stream.ReadUInt8();
        TempBigEndian big(stream);
        const uint32 height = stream.ReadUInt16();
        const uint32 width = stream.ReadUInt16();
        const uint32 components = stream.ReadUInt8();
        if (width == 0 || height == 0 || precision < 8 || precision > 16 || components < 1 || components > 4) {
          return false;
        }
        // Changes to the directory begin here, after the last read and check, so the earlier
        // failures leave it as it was.
        fCompression = ccJPEG;
        fImageWidth = width;
        fImageLength = height;
        fSamplesPerPixel = components;
        for (uint32& bits : fBitsPerSample) bits = precision;
        fPlanarConfiguration = pcInterleaved;
        SetSingleStrip();
        fTileOffsetsCount = 1;
        fTileOffsetsOffset = 0;
        fTileOffset[0] = start;
        fTileByteCountsCount = 1;
        fTileByteCountsOffset = 0;
        fTileByteCount[0] = static_cast<uint32>(size);
        fJPEGTablesCount = 0;
        fJPEGTablesOffset = 0;
        fJPEGInterchangeFormat = 0;
        fJPEGInterchangeFormatLength = 0;
        if (patched) fPatchFirstJPEGByte = true;
        return true;
      }
      if (marker < 0xC0 || marker == 0xD9 || marker == 0xDA) return false;
      // The start marker 0xD8 carries no length field, so the walk goes straight on to the next
      // marker.
      if (marker == 0xD8) continue;
      if (end - pos < 2) return false;
      TempBigEndian big(stream);
      const uint32 segment = stream.ReadUInt16();
      if (segment < 2 || segment > end - pos) return false;
      // The length counts its own two bytes and pos stands on them, so a length of 16 moves pos by
      // 16, onto the next marker.
      pos += segment;
    }
  } catch (const dng_exception& e) {
    // Cancelling and lack of memory concern the whole job and go on to the caller; other engine
    // errors, such as a failed read, just mean there is no usable frame.
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
  }
  return false;
}
