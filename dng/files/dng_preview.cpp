/*
 * Turns preview images into TIFF directory entries and pixel data. AddTagSet rebuilds the
 * preview's private fIFD from the image or JPEG it holds, chooses compression and layout, and
 * returns a tag set built on that record. WriteData then writes the pixels with the same fIFD, so
 * it has to run after AddTagSet. The directory is given the addresses of tags that live inside the
 * returned tag set.
 */
#include "dng/files/dng_preview.h"

#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_read_image.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Starts from a fresh record, so nothing from an earlier AddTagSet call survives, and callers must
// set compression, predictor and sample format after it. Bits come from the size of a pixel in
// memory: 2-byte samples give 16.
void SetImageIFD(dng_ifd& ifd, const dng_image& image, uint32 newSubFileType, uint32 photometric) {
  ifd = dng_ifd();
  ifd.fNewSubFileType = newSubFileType;
  ifd.fImageWidth = image.Width();
  ifd.fImageLength = image.Height();
  ifd.fSamplesPerPixel = image.Planes();
  if (ifd.fSamplesPerPixel == 0 || ifd.fSamplesPerPixel > kMaxSamplesPerPixel) dng_throw_program_error();
  ifd.fPhotometricInterpretation = photometric;
  for (uint32 p = 0; p < ifd.fSamplesPerPixel; ++p) ifd.fBitsPerSample[p] = 8 * image.PixelSize();
}

// A preview without its image ends in a program error here instead of a null dereference.
const dng_image& ImageOf(const std::unique_ptr<dng_image>& image) {
  if (!image) dng_throw_program_error();
  return *image;
}

}  // namespace

// The initializers bind every tag to its value, but a tag is added only when its value is set or
// differs from the default. The directory gets the addresses of these members, so the object has
// to stay in place while the directory is in use.
dng_preview_tag_set::dng_preview_tag_set(dng_tiff_directory& directory, const dng_preview& preview, const dng_ifd& ifd)
    : dng_basic_tag_set(directory, ifd),
      fApplicationName(tcPreviewApplicationName, preview.fInfo.fApplicationName, false),
      fApplicationVersion(tcPreviewApplicationVersion, preview.fInfo.fApplicationVersion, false),
      fSettingsName(tcPreviewSettingsName, preview.fInfo.fSettingsName, false),
      fSettingsDigest(tcPreviewSettingsDigest, preview.fInfo.fSettingsDigest.data, 16),
      fColorSpace(tcPreviewColorSpace, static_cast<uint32>(preview.fInfo.fColorSpace)),
      fDateTime(tcPreviewDateTime, preview.fInfo.fDateTime, true),
      fRawToPreviewGain(tcRawToPreviewGain, preview.fInfo.fRawToPreviewGain),
      fCacheVersion(tcCacheVersion, preview.fInfo.fCacheVersion) {
  const dng_preview_info& info = preview.fInfo;
  if (!info.fApplicationName.IsEmpty()) directory.AddTag(&fApplicationName);
  if (!info.fApplicationVersion.IsEmpty()) directory.AddTag(&fApplicationVersion);
  if (!info.fSettingsName.IsEmpty()) directory.AddTag(&fSettingsName);
  if (info.fSettingsDigest.IsValid()) directory.AddTag(&fSettingsDigest);
  // -1 means no colour space was set; the 0xFFFFFFFF that the cast above makes of it is never
  // written.
  if (info.fColorSpace != -1) directory.AddTag(&fColorSpace);
  if (!info.fDateTime.IsEmpty()) directory.AddTag(&fDateTime);
  if (info.fRawToPreviewGain != 1.0) directory.AddTag(&fRawToPreviewGain);
  if (info.fCacheVersion != 0) directory.AddTag(&fCacheVersion);
}

// ---------------------------------------------------------------------------

std::unique_ptr<dng_basic_tag_set> dng_raw_preview::AddTagSet(dng_tiff_directory& directory) {
  const dng_image& image = ImageOf(fImage);
  SetImageIFD(fIFD, image, sfPreviewImage, piLinearRaw);
  fIFD.fCompressionQuality = fCompressionQuality;
  uint32 budget;
  // Float pixels are recorded as 16-bit floats (format 3), replacing the bit depth that
  // SetImageIFD took from the pixel size.
  if (image.PixelType() == ttFloat) {
    fIFD.fCompression = ccDeflate;
    fIFD.fPredictor = cpFloatingPoint;
    for (uint32 p = 0; p < fIFD.fSamplesPerPixel; ++p) {
      fIFD.fBitsPerSample[p] = 16;
      fIFD.fSampleFormat[p] = 3;
    }
    budget = 512 * 1024;
  } else {
    fIFD.fCompression = ccLossyJPEG;
    budget = fIFD.fSamplesPerPixel * 256 * 1024;
  }
  fIFD.FindTileSize(budget);
  // Built last because the tag set reads the finished fIFD, including the tile size just found.
  return std::make_unique<dng_raw_preview_tag_set>(directory, *this, fIFD);
}

void dng_raw_preview::WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic,
                                dng_stream& stream) const {
  writer.WriteImage(host, fIFD, basic, stream, ImageOf(fImage), 1);
}

dng_raw_preview_tag_set::dng_raw_preview_tag_set(dng_tiff_directory& directory, const dng_raw_preview& preview,
                                                 const dng_ifd& ifd)
    : dng_preview_tag_set(directory, preview, ifd),
      fOpcodeList2(tcOpcodeList2, ttUndefined,
                   preview.fOpcodeList2Data ? static_cast<uint32>(preview.fOpcodeList2Data->LogicalSize()) : 0,
                   preview.fOpcodeList2Data ? preview.fOpcodeList2Data->Buffer() : nullptr),
      fWhiteLevel(tcWhiteLevel, fWhiteLevelData, ifd.fSamplesPerPixel) {
  if (preview.fOpcodeList2Data) directory.AddTag(&fOpcodeList2);
  // fImage is used without a check because AddTagSet has already passed it through ImageOf.
  if (preview.fImage->PixelType() == ttFloat) {
    for (uint32 p = 0; p < kMaxSamplesPerPixel; ++p) fWhiteLevelData[p] = 32768;
    directory.AddTag(&fWhiteLevel);
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<dng_basic_tag_set> dng_mask_preview::AddTagSet(dng_tiff_directory& directory) {
  const dng_image& image = ImageOf(fImage);
  SetImageIFD(fIFD, image, sfPreviewMask, piTransparencyMask);
  // Overrides the plane count that SetImageIFD copied, so this has to follow that call.
  fIFD.fSamplesPerPixel = 1;
  fIFD.fCompression = ccDeflate;
  fIFD.fPredictor = cpHorizontalDifference;
  fIFD.fCompressionQuality = fCompressionQuality;
  fIFD.FindTileSize(256 * 1024);
  // A plain basic tag set: nothing from fInfo is written for a mask.
  return std::make_unique<dng_basic_tag_set>(directory, fIFD);
}

void dng_mask_preview::WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic,
                                 dng_stream& stream) const {
  writer.WriteImage(host, fIFD, basic, stream, ImageOf(fImage), 1);
}

// ---------------------------------------------------------------------------

std::unique_ptr<dng_basic_tag_set> dng_image_preview::AddTagSet(dng_tiff_directory& directory) {
  const dng_image& image = ImageOf(fImage);
  // One or two planes are recorded as BlackIsZero, three or more as RGB.
  SetImageIFD(fIFD, image, fInfo.fIsPrimary ? sfPreviewImage : sfAltPreviewImage,
              image.Planes() >= 3 ? piRGB : piBlackIsZero);
  if (image.PixelType() == ttFloat) {
    for (uint32 p = 0; p < fIFD.fSamplesPerPixel; ++p) fIFD.fSampleFormat[p] = 3;
  }
  fIFD.fCompression = ccUncompressed;
  fIFD.FindStripSize();
  return std::make_unique<dng_preview_tag_set>(directory, *this, fIFD);
}

void dng_image_preview::WriteData(dng_host& host, dng_image_writer& writer, dng_basic_tag_set& basic,
                                  dng_stream& stream) const {
  writer.WriteImage(host, fIFD, basic, stream, ImageOf(fImage), 1);
}

// ---------------------------------------------------------------------------

namespace {

class dng_jpeg_preview_tag_set : public dng_preview_tag_set {
 public:
  dng_jpeg_preview_tag_set(dng_tiff_directory& directory, const dng_jpeg_preview& preview, const dng_ifd& ifd)
      : dng_preview_tag_set(directory, preview, ifd),
        fSubSamplingData{static_cast<uint16>(preview.fYCbCrSubSampling.h),
                         static_cast<uint16>(preview.fYCbCrSubSampling.v)},
        fSubSampling(tcYCbCrSubSampling, fSubSamplingData, 2),
        fPositioning(tcYCbCrPositioning, preview.fYCbCrPositioning) {
    // Both tags describe chroma samples, so a JPEG that is not YCbCr goes without them.
    if (preview.fPhotometricInterpretation == piYCbCr) {
      directory.AddTag(&fSubSampling);
      directory.AddTag(&fPositioning);
    }
  }

 private:
  // Horizontal factor first, the order TIFF wants, while the point it comes from keeps the
  // vertical one first.
  uint16 fSubSamplingData[2];
  tag_uint16_ptr fSubSampling;
  tag_uint16 fPositioning;
};

}  // namespace

std::unique_ptr<dng_basic_tag_set> dng_jpeg_preview::AddTagSet(dng_tiff_directory& directory) {
  if (!fCompressedData || fPreviewSize.v <= 0 || fPreviewSize.h <= 0) dng_throw_program_error();
  fIFD = dng_ifd();
  fIFD.fNewSubFileType = fInfo.fIsPrimary ? sfPreviewImage : sfAltPreviewImage;
  fIFD.fImageWidth = static_cast<uint32>(fPreviewSize.h);
  fIFD.fImageLength = static_cast<uint32>(fPreviewSize.v);
  fIFD.fPhotometricInterpretation = fPhotometricInterpretation;
  fIFD.fSamplesPerPixel = fPhotometricInterpretation == piBlackIsZero ? 1 : 3;
  for (uint32 p = 0; p < fIFD.fSamplesPerPixel; ++p) fIFD.fBitsPerSample[p] = 8;
  fIFD.fCompression = ccJPEG;
  fIFD.SetSingleStrip();
  return std::make_unique<dng_jpeg_preview_tag_set>(directory, *this, fIFD);
}

// Relies on AddTagSet for the null check on fCompressedData and for the single strip whose entry 0
// is filled in here.
void dng_jpeg_preview::WriteData(dng_host&, dng_image_writer&, dng_basic_tag_set& basic, dng_stream& stream) const {
  const uint64 start = stream.Position();
  const uint64 count = fCompressedData->LogicalSize();
  // The strip's offset and byte count are 32-bit values, so larger ones are refused before
  // anything is written.
  if (start > 0xFFFFFFFFu || count > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
  basic.SetTileOffset(0, static_cast<uint32>(start));
  stream.WriteBytes(fCompressedData->Buffer(), static_cast<uint32>(count));
  basic.SetTileByteCount(0, static_cast<uint32>(count));
  // An odd strip is followed by a pad byte that is not counted: 1001 bytes of JPEG record 1001 and
  // write 1002.
  if (count & 1) stream.WriteUInt8(0);
}

void dng_jpeg_preview::SpoolThumbnailResource(dng_stream& stream) const {
  if (!fCompressedData) dng_throw_program_error();
  const uint64 n = fCompressedData->LogicalSize();
  // 28 is the size of the header written below, six 4-byte and two 2-byte fields, so header and
  // JPEG together stay within 32 bits.
  if (n > 0xFFFFFFFFu - 28) dng_throw_exception(dng_error_too_big_for_tiff);
  const uint32 width = static_cast<uint32>(fPreviewSize.h);
  const uint32 height = static_cast<uint32>(fPreviewSize.v);
  // A 24-bit row rounded up to a multiple of 4 bytes: width 5 is 120 bits, which takes 16 bytes.
  // The product is formed in 64 bits so that it cannot wrap.
  const uint32 rowBytes = static_cast<uint32>((uint64(width) * 24 + 31) / 32 * 4);
  TempBigEndian bigEndian(stream);
  stream.WriteUInt32(1);
  stream.WriteUInt32(width);
  stream.WriteUInt32(height);
  stream.WriteUInt32(rowBytes);
  stream.WriteUInt32(static_cast<uint32>(uint64(rowBytes) * height));
  stream.WriteUInt32(static_cast<uint32>(n));
  stream.WriteUInt16(24);
  stream.WriteUInt16(1);
  stream.WriteBytes(fCompressedData->Buffer(), static_cast<uint32>(n));
}

// ---------------------------------------------------------------------------

void dng_preview_list::Append(std::unique_ptr<dng_preview>& preview) {
  // Neither case raises an error; the caller sees a refusal only by its pointer still being set.
  // Slots fill from 0 without gaps, so each index below Count() holds a preview.
  if (!preview || fCount >= kMaxPreviews) return;
  fPreview[fCount++] = std::move(preview);
}
