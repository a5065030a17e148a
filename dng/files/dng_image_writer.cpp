/*
 * Writes a rendered image as a TIFF file, or a raw negative as a DNG file, to a stream. Both
 * writers collect their tags in directories, add up the directory sizes to fix where each one
 * goes, write the image data behind that space, and come back to write the header and directories
 * last, because tile offsets and compressed sizes are known only then. Directories refer to tag
 * objects that live as locals, so tags and the buffers behind them must stay in place until Put.
 * Offsets are 32-bit, so output reaching 4 GiB is refused. The last function puts a finished file
 * at a path through a temporary one.
 */
#include "dng/files/dng_image_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_exif_tag_set.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_metadata_write.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_negative_tag_sets.h"
#include "dng/files/dng_preview.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/files/dng_tag_values.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "platform/AtomicWrite.h"

namespace {

// One byte per version part, highest first, so versions can be compared as plain integers: 1.3 is
// 0x01030000, which is below 0x01040000.
constexpr uint32 kVersion_1_1 = 0x01010000;
constexpr uint32 kVersion_1_3 = 0x01030000;
constexpr uint32 kVersion_1_4 = 0x01040000;

// The first offset that no longer fits the 32-bit fields of a classic TIFF file.
constexpr uint64 kFourGiB = uint64(1) << 32;

// Splits by shifting, so the order in the file does not depend on the stream's byte order:
// 0x01040000 gives 1, 4, 0, 0.
void VersionBytes(uint32 version, uint8 bytes[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8>(version >> (24 - 8 * i));
}

// Goes back to the start of the stream, so it is called after the data is out and leaves the
// position where the first directory begins.
void WriteHeader(dng_stream& stream) {
  stream.SetPositionUnchecked(0);
  // Both bytes of each mark are equal, so a reader can recognise it before it knows the byte
  // order.
  stream.WriteUInt16(stream.IsBigEndian() ? 0x4D4D : 0x4949);
  stream.WriteUInt16(42);
  // The first directory follows the 8 header bytes directly; both layout calculations start from
  // the same 8.
  stream.WriteUInt32(8);
}

// Bytes an uncompressed image takes in the file: the size known before any
// data is written.
uint64 UncompressedBytes(const dng_ifd& ifd) {
  // Rounds up to whole bytes, so 24 bits take (24 + 7) / 8 = 3. The first sample's depth stands
  // for all, which holds because both writers give the samples one common depth.
  const uint64 bytesPerSample = (uint64(ifd.fBitsPerSample[0]) + 7) / 8;
  // Widening the first factor keeps the whole product in 64 bits: 40000 x 40000 x 3 x 2 is
  // 9600000000, more than 32 bits can hold.
  return uint64(ifd.fImageWidth) * ifd.fImageLength * ifd.fSamplesPerPixel * bytesPerSample;
}

// Rounds up to an even count, 7 to 8 while 8 stays 8. It matches the padding byte written after
// stored tiles of odd length.
uint64 Even(uint64 n) { return (n + 1) & ~uint64(1); }

// Takes the position after the last byte, so a file of exactly 4 GiB is refused too. Once a
// position has passed, casting it to uint32 loses nothing.
void CheckFits(uint64 end, int32 error) {
  if (end >= kFourGiB) dng_throw_exception(error);
}

// The new raw-image digest of an image as written with the given sample
// type, combined with the mask's as the negative does it.
dng_digest16 NewDigest(dng_host& host, const dng_image& image, uint32 pixelType, const dng_image* mask) {
  // The type is passed separately because data may go out narrower than it is held: a clamped
  // image holds ttShort samples but is digested as ttByte.
  dng_find_new_raw_image_digest_task task(image, pixelType);
  host.PerformAreaTask(task, image.Bounds());
  // The result is complete only after PerformAreaTask has covered the whole area.
  const dng_digest16 imageDigest = task.Result();
  if (!mask) return imageDigest;
  dng_find_new_raw_image_digest_task maskTask(*mask, mask->PixelType());
  host.PerformAreaTask(maskTask, mask->Bounds());
  const dng_digest16 maskDigest = maskTask.Result();
  // Hashes the two 16-byte digests, image first and mask second. The order is part of the value
  // and must stay the same for digests to match.
  dng_md5_printer printer;
  printer.Process(imageDigest.data, 16);
  printer.Process(maskDigest.data, 16);
  return printer.Result();
}

// A 16-bit image whose samples are at most `top`, or null when no sample
// is above it: 8-bit storage of table-linearised data keeps its meaning.
std::unique_ptr<dng_image> ClampedCopy(dng_host& host, const dng_image& image, uint32 top) {
  const dng_int_rect bounds = image.Bounds();
  std::unique_ptr<dng_simple_image> copy;
  // Reads one row at a time until a sample above the limit turns up. After that the copy exists
  // and the remaining rows pass through without work.
  for (int32 row = bounds.t; row < bounds.b; ++row) {
    dng_int_rect strip(row, bounds.l, row + 1, bounds.r);
    if (!copy) {
      // Look before copying: most images need nothing.
      bool over = false;
      std::vector<uint16> line(size_t(bounds.Width()) * image.Planes());
      dng_pixel_buffer buffer;
      buffer.fArea = strip;
      buffer.fPlane = 0;
      buffer.fPlanes = image.Planes();
      // Samples are interleaved in the line buffer: with 3 planes, column 2, plane 1 lands at
      // index 2 * 3 + 1 = 7.
      buffer.fColStep = int32(image.Planes());
      buffer.fPlaneStep = 1;
      buffer.fRowStep = int32(line.size());
      buffer.fPixelType = ttShort;
      buffer.fPixelSize = 2;
      buffer.fData = line.data();
      image.Get(buffer);
      for (uint16 v : line) over = over || v > top;
      if (!over) continue;
      copy = std::make_unique<dng_simple_image>(bounds, image.Planes(), ttShort, host.Allocator());
      // Takes the whole image, including the rows already found to need nothing, so the result can
      // replace the source.
      copy->CopyImageArea(image, bounds, 0, image.Planes());
    }
  }
  // Null tells the caller to go on using its own image.
  if (!copy) return nullptr;
  const dng_pixel_buffer& buffer = copy->Buffer();
  for (int32 row = bounds.t; row < bounds.b; ++row)
    for (int32 col = bounds.l; col < bounds.r; ++col)
      for (uint32 plane = 0; plane < copy->Planes(); ++plane) {
        uint16* p = static_cast<uint16*>(buffer.PixelAddress(row, col, int32(plane)));
        // With a table of 200 entries `top` is 199, so a sample of 300 becomes 199. Stored as a
        // bare low byte it would have turned into 44.
        if (*p > top) *p = static_cast<uint16>(top);
      }
  return copy;
}

// A crop reaching past the written image (a processed stage whose crop was
// kept from the original) is moved back inside and cut to it, as readers
// take it; a crop that fits is written as it is.
void FitCrop(dng_unsigned_rational& origin, dng_unsigned_rational& size, uint32 extent) {
  const real64 o = origin.AsReal64();
  const real64 n = size.AsReal64();
  // A crop that ends exactly at the edge still fits. Returning here keeps the caller's fractions
  // as they were, without rounding to thousandths.
  if (origin.d != 0 && size.d != 0 && o + n <= real64(extent)) return;
  // A missing or zero size takes the full extent; otherwise the size is kept as far as it fits.
  // With origin 100, size 2950 and extent 3000, it stays 2950.
  real64 fitted = size.d != 0 && n > 0 ? std::min(n, real64(extent)) : real64(extent);
  // Shifts the crop back before giving up any of its size: in that example the origin drops from
  // 100 to 3000 - 2950 = 50.
  real64 start = origin.d != 0 ? std::max(0.0, std::min(o, real64(extent) - fitted)) : 0.0;
  // Keeps three decimals. An origin of 50 is first stored as 50000/1000, and the reduction below
  // can bring whole values back to a denominator of 1.
  origin = dng_unsigned_rational(uint32(std::lround(start * 1000)), 1000);
  size = dng_unsigned_rational(uint32(std::lround(fitted * 1000)), 1000);
  origin.ReduceByFactor(1000);
  size.ReduceByFactor(1000);
}

// What a preview offers as the thumbnail: its pixel count, 0 for kinds
// that never are one.
uint64 ThumbnailArea(const dng_preview& preview) {
  // A preview without an image counts as 0 pixels, which rules it out as the thumbnail.
  if (const auto* image = dynamic_cast<const dng_image_preview*>(&preview))
    return image->fImage ? uint64(image->fImage->Width()) * image->fImage->Height() : 0;
  if (const auto* jpeg = dynamic_cast<const dng_jpeg_preview*>(&preview))
    return uint64(uint32(jpeg->fPreviewSize.v)) * uint32(jpeg->fPreviewSize.h);
  return 0;
}

}  // namespace

// Fills the directory record, adds the tags that have content, lays out the file, then writes data
// before directories. The pointers for metadata, profile, resolution, thumbnail and resources may
// be null; each then leaves out its part, except that EXIF falls back to a default record.
void dng_image_writer::WriteTIFF(dng_host& host, dng_stream& stream, const dng_image& image, uint32 photometric,
                                 uint32 compression, const dng_metadata* metadata, const void* profileData,
                                 uint32 profileSize, const dng_resolution_info* resolution,
                                 const dng_jpeg_preview* thumbnail, const dng_memory_block* imageResources,
                                 dng_metadata_selection metadataSubset) {
  std::unique_ptr<dng_metadata> clone;
  if (metadata) {
    // Syncing changes the metadata to suit the output, so it works on a clone and the caller's
    // object stays as it was.
    clone = metadata->Clone(host.Allocator());
    SyncMetadataForWrite(host, *clone, metadataSubset, "image/tiff", nullptr);
  }

  dng_ifd ifd;
  ifd.fNewSubFileType = 0;
  ifd.fImageWidth = image.Width();
  ifd.fImageLength = image.Height();
  ifd.fSamplesPerPixel = image.Planes();
  // Must come before the loops below, which index arrays of four entries by plane.
  if (ifd.fSamplesPerPixel < 1 || ifd.fSamplesPerPixel > kMaxSamplesPerPixel)
    dng_throw_program_error("TIFF images have 1 to 4 planes");
  for (uint32 i = 0; i < ifd.fSamplesPerPixel; ++i) ifd.fBitsPerSample[i] = 8 * image.PixelSize();
  ifd.fPhotometricInterpretation = photometric;
  ifd.fCompression = compression;
  // Uncompressed data has a known size and goes out as one strip. Compressed data is cut into
  // strips and uses TIFF's horizontal differencing, predictor 2.
  if (compression == ccUncompressed) {
    ifd.SetSingleStrip();
  } else {
    ifd.FindStripSize();
    ifd.fPredictor = 2;
  }
  // Planes beyond what the photometric type accounts for are declared as extra: gray with 2 planes
  // has 1, and RGB with 4 planes has 1.
  if (photometric == piBlackIsZero && ifd.fSamplesPerPixel > 1) ifd.fExtraSamplesCount = ifd.fSamplesPerPixel - 1;
  if (photometric == piRGB && ifd.fSamplesPerPixel > 3) ifd.fExtraSamplesCount = ifd.fSamplesPerPixel - 3;
  if (image.PixelType() == ttFloat)
    for (uint32 i = 0; i < ifd.fSamplesPerPixel; ++i) ifd.fSampleFormat[i] = 3;

  dng_tiff_directory mainIFD;
  // Built from the finished record, so layout and sample fields must be final here. WriteImage
  // later gets the same set along with the data.
  dng_basic_tag_set basic(mainIFD, ifd);

  // Declared outside the `if` below because mainIFD keeps their addresses until Put; inside it
  // they would be gone by then.
  tag_urational xResolution(tcXResolution, resolution ? resolution->fXResolution : dng_unsigned_rational());
  tag_urational yResolution(tcYResolution, resolution ? resolution->fYResolution : dng_unsigned_rational());
  tag_uint16 resolutionUnit(tcResolutionUnit, resolution ? resolution->fResolutionUnit : 0);
  if (resolution) {
    mainIFD.AddTag(&xResolution);
    mainIFD.AddTag(&yResolution);
    mainIFD.AddTag(&resolutionUnit);
  }

  tag_icc_profile iccProfile(profileData, profileSize);
  if (profileData && profileSize) mainIFD.AddTag(&iccProfile);

  // Without metadata or XMP the tag counts zero bytes and is left out.
  tag_xmp xmp(clone ? clone->GetXMP() : nullptr);
  if (xmp.Count()) mainIFD.AddTag(&xmp);

  tag_iptc iptc(clone ? clone->IPTCData() : nullptr, clone ? clone->IPTCLength() : 0);
  if (clone && clone->IPTCLength()) mainIFD.AddTag(&iptc);

  // This block owns the bytes that resourceTag points to, so it has to live as long as the
  // directory.
  std::unique_ptr<dng_memory_block> resources = dng_build_image_resources(host, clone.get(), thumbnail, imageResources);
  const uint64 resourceBytes = resources ? resources->LogicalSize() : 0;
  // Checked before the cast below, since a tag's count is 32-bit.
  if (resourceBytes >= kFourGiB) dng_throw_exception(dng_error_too_big_for_tiff);
  tag_uint8_ptr resourceTag(tcImageResources, resources ? resources->Buffer_T<uint8>() : nullptr,
                            uint32(resourceBytes));
  if (resourceBytes) mainIFD.AddTag(&resourceTag);

  const dng_exif defaultExif;
  const dng_exif* exif = clone && clone->GetExif() ? clone->GetExif() : &defaultExif;
  // Takes mainIFD for its links to the EXIF and GPS directories, so it must exist before mainIFD
  // is measured.
  dng_exif_tag_set exifSet(*exif, mainIFD, clone && clone->IsMakerNoteSafe(), clone ? clone->MakerNoteData() : nullptr,
                           clone ? clone->MakerNoteLength() : 0, false);

  // Layout: header, IFD0, EXIF IFD, GPS IFD, then the image data.
  const uint64 exifOffset = 8 + uint64(mainIFD.Size());
  // Each directory begins where the one before ends. Adding a tag after this point would change a
  // size and make these offsets wrong.
  const uint64 gpsOffset = exifOffset + exifSet.ExifIFD().Size();
  const uint64 dataOffset = gpsOffset + exifSet.GPSIFD().Size();
  // What is known before any data goes out: a file that cannot fit is
  // refused without writing.
  CheckFits(dataOffset + (compression == ccUncompressed ? UncompressedBytes(ifd) : 0), dng_error_too_big_for_tiff);
  // Only the link values change here, not the size of mainIFD, so the layout stays valid.
  exifSet.SetExifLink(uint32(exifOffset));
  exifSet.SetGPSLink(uint32(gpsOffset));

  // Skips the space for header and directories, which is filled at the end.
  stream.SetPositionUnchecked(dataOffset);
  WriteImage(host, ifd, basic, stream, image, 1);

  stream.Flush();
  const uint64 end = stream.Position();
  // Compressed sizes are known only now, so the limit is tested again before any directory is
  // written.
  CheckFits(end, dng_error_too_big_for_tiff);
  // Cuts off what a longer, earlier content of the stream may have left behind.
  stream.SetLength(end);

  WriteHeader(stream);
  // The directories go out one after another without seeking, so this order must match the one
  // used for the offsets above.
  mainIFD.Put(stream, dng_tag_offset_absolute);
  exifSet.ExifIFD().Put(stream, dng_tag_offset_absolute);
  exifSet.GPSIFD().Put(stream, dng_tag_offset_absolute);
  stream.Flush();
}

// Decides what to store and which versions to declare, builds the directories, fixes the layout,
// then writes data first and directories last. The negative is not const: digests and the unique
// ID are computed and kept on it, and the digests tied to its JPEG data may be cleared.
void dng_image_writer::WriteDNG(dng_host& host, dng_stream& stream, dng_negative& negative,
                                const dng_metadata& metadata, const dng_preview_list* previewList,
                                uint32 maxBackwardVersion, bool uncompressed) {
  // 1. Metadata, on a private clone.
  std::unique_ptr<dng_metadata> clone = metadata.Clone(host.Allocator());
  SyncMetadataForWrite(host, *clone, kMetadataSubset_All, "image/dng", nullptr);

  // 2. The raw image.
  const dng_image& rawImage = negative.RawImage();
  const uint32 pixelType = rawImage.PixelType();

  // A colour negative is written with its colour data or not at all.
  const bool color = negative.ColorChannels() > 1;
  // Null for a monochrome negative, so later uses of mainProfile have to stay behind the `color`
  // test.
  const dng_camera_profile* mainProfile = color ? negative.CameraProfileToEmbed(*clone) : nullptr;
  if (color && !mainProfile) dng_throw_bad_format("a colour negative needs a camera profile");

  // 3. Compression.
  const dng_jpeg_image* jpegImage = nullptr;
  // A first choice only. Floating-point and 32-bit data replace it further down.
  uint32 compression = uncompressed ? ccUncompressed : ccJPEG;
  // The stored lossy JPEG data is reused only if readers may be required to know version 1.4.
  // jpegImage is set together with the compression, and later steps test the pointer.
  if (!uncompressed && maxBackwardVersion >= kVersion_1_4 && negative.RawJPEGImage()) {
    compression = ccLossyJPEG;
    jpegImage = negative.RawJPEGImage();
  }
  if ((uncompressed || maxBackwardVersion < kVersion_1_4) &&
      (negative.RawJPEGImage() || !negative.RawJPEGImageDigest().IsNull())) {
    // When the JPEG data is not what goes out, digests tied to it would describe other data.
    // Clearing them makes the digest step below compute new ones.
    negative.SetRawJPEGImageDigest(dng_digest16());
    negative.ClearRawImageDigests();
  }

  // 4. Features.
  const bool isFloat = pixelType == ttFloat;
  const dng_image* mask = negative.RawTransparencyMask();
  const bool transparency = mask != nullptr;
  // 32-bit integers are deflated only when version 1.4 is allowed; otherwise they are stored
  // uncompressed.
  const bool deflate32 = pixelType == ttLong && maxBackwardVersion >= kVersion_1_4 && !uncompressed;

  const uint32 finalW = negative.FinalWidth();
  const uint32 finalH = negative.FinalHeight();
  bool writeOriginalFinal = false, writeOriginalBest = false, writeOriginalCrop = false;
  const dng_int_point originalFinal = negative.OriginalDefaultFinalSize();
  const dng_int_point originalBest = negative.OriginalBestQualityFinalSize();
  // The original sizes are recorded only where they add something. For a final size of 3000 x 2000
  // and originals of 6000 x 4000, all three flags are set; an original best size equal to the
  // final size would leave its own tag out.
  if (originalFinal.h != int32(finalW) || originalFinal.v != int32(finalH)) {
    writeOriginalFinal = true;
    writeOriginalBest = originalBest.h != int32(finalW) || originalBest.v != int32(finalH);
    writeOriginalCrop = negative.OriginalDefaultCropSizeH() != dng_unsigned_rational(finalW, 1) ||
                        negative.OriginalDefaultCropSizeV() != dng_unsigned_rational(finalH, 1);
  } else {
    // With an unchanged final size, the other two originals are compared with their own current
    // values instead.
    writeOriginalBest = originalBest.h != int32(negative.BestQualityFinalWidth()) ||
                        originalBest.v != int32(negative.BestQualityFinalHeight());
    writeOriginalCrop = negative.OriginalDefaultCropSizeH() != negative.DefaultCropSizeH() ||
                        negative.OriginalDefaultCropSizeV() != negative.DefaultCropSizeV();
  }

  // 5, 6. Versions.
  const bool needs14 =
      jpegImage || isFloat || transparency || deflate32 || writeOriginalFinal || writeOriginalBest || writeOriginalCrop;
  // The declared version rises to 1.4 only when something in the file calls for it.
  const uint32 dngVersion = needs14 ? kVersion_1_4 : kVersion_1_3;
  // The oldest reader version that can use the file. It starts at 1.1 and is only raised by what
  // follows.
  uint32 backwardVersion = kVersion_1_1;
  for (dng_opcode_sequence* list : {&negative.OpcodeList1(), &negative.OpcodeList2(), &negative.OpcodeList3()})
    backwardVersion = std::max(backwardVersion, list->MinVersion(false));
  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  // CFA layouts from 6 up came with version 1.3, so older readers would not know them.
  if (mosaic && mosaic->fCFALayout >= 6) backwardVersion = std::max(backwardVersion, kVersion_1_3);
  // The original-size tags are absent here on purpose of the test above: they raise the DNG
  // version, but a reader can do without them.
  if (jpegImage || isFloat || transparency || deflate32) backwardVersion = std::max(backwardVersion, kVersion_1_4);
  // An opcode can cause this: one that needs 1.4, in a file without any other 1.4 feature, gives
  // backward version 1.4 against a DNG version of 1.3.
  if (backwardVersion > dngVersion) dng_throw_program_error("backward version above the DNG version");

  // 7. Thumbnail: the smallest image or JPEG preview.
  const uint32 previewCount = previewList ? previewList->Count() : 0;
  int32 thumbnailIndex = -1;
  uint64 thumbnailArea = 0;
  for (uint32 i = 0; i < previewCount; ++i) {
    const uint64 area = ThumbnailArea(previewList->Preview(i));
    if (area == 0) continue;
    // The strict comparison keeps the first of equal sizes: areas 0, 49152, 12288, 12288 select
    // index 2.
    if (thumbnailIndex < 0 || area < thumbnailArea) {
      thumbnailIndex = int32(i);
      thumbnailArea = area;
    }
  }

  // 8, 9. Directories and the raw record.
  dng_tiff_directory mainIFD;
  dng_tiff_directory rawOwnIFD;
  // With a thumbnail, IFD0 describes the thumbnail and the raw image gets a directory of its own.
  // Without one, rawIFD is mainIFD itself, so later code must test thumbnailIndex before sizing or
  // writing rawIFD, or IFD0 would count twice.
  dng_tiff_directory& rawIFD = thumbnailIndex >= 0 ? rawOwnIFD : mainIFD;

  dng_ifd info;
  info.fNewSubFileType = sfMainImage;
  info.fImageWidth = rawImage.Width();
  info.fImageLength = rawImage.Height();
  info.fSamplesPerPixel = rawImage.Planes();
  if (info.fSamplesPerPixel < 1 || info.fSamplesPerPixel > kMaxSamplesPerPixel)
    dng_throw_program_error("raw images have 1 to 4 planes");
  const bool hasCFA = mosaic && mosaic->IsColorFilterArray();
  // The width of the colour pattern steers both the predictor and the channel split for JPEG; 0
  // means no pattern.
  const int32 cfaCols = hasCFA ? mosaic->fCFAPatternSize.h : 0;
  info.fPhotometricInterpretation = hasCFA ? piCFA : piLinearRaw;
  info.fCompression = compression;
  // Floating-point samples cannot go through the lossless JPEG coder, so deflate takes its place.
  if (isFloat && !uncompressed) info.fCompression = ccDeflate;
  if (pixelType == ttLong) info.fCompression = deflate32 ? ccDeflate : ccUncompressed;
  // The predictor follows the pattern width, so that with 2 or 4 columns differences are taken
  // between samples of the same colour. Other widths use the plain TIFF predictors, 3 for floating
  // point and 2 for integers.
  if (isFloat && info.fCompression == ccDeflate)
    info.fPredictor = cfaCols == 2 ? 34894 : cfaCols == 4 ? 34895 : 3;
  else if (deflate32)
    info.fPredictor = cfaCols == 2 ? 34892 : cfaCols == 4 ? 34893 : 2;

  const dng_linearization_info* linearization = negative.GetLinearizationInfo();
  const uint32 tableEntries = linearization ? linearization->TableEntries() : 0;
  uint32 bits = 0;
  switch (pixelType) {
    case ttByte: bits = 8; break;
    // Samples are indexes into the linearization table, so with up to 256 entries the indexes 0 to
    // 255 fit a byte. With 257 entries, or no table at all, 16 bits stay.
    case ttShort: bits = tableEntries > 0 && tableEntries <= 256 ? 8 : 16; break;
    case ttLong: bits = 32; break;
    case ttFloat: {
      // Depths of 16 and 24 bits are kept; anything else is written as full 32-bit floating point.
      const uint32 depth = negative.RawFloatBitDepth();
      bits = depth == 16 || depth == 24 ? depth : 32;
      for (uint32 i = 0; i < info.fSamplesPerPixel; ++i) info.fSampleFormat[i] = 3;
      break;
    }
    default: dng_throw_program_error("raw image of an unsupported pixel type");
  }
  for (uint32 i = 0; i < info.fSamplesPerPixel; ++i) info.fBitsPerSample[i] = bits;

  // Stored tiles are copied without decoding, so the directory has to take over their exact size
  // and their strip or tile form.
  if (jpegImage) {
    info.fTileWidth = uint32(jpegImage->fTileSize.h);
    info.fTileLength = uint32(jpegImage->fTileSize.v);
    info.fUsesStrips = jpegImage->fUsesStrips;
    info.fUsesTiles = !jpegImage->fUsesStrips;
  } else if (info.fCompression == ccJPEG) {
    info.FindTileSize(131072);
  } else if (info.fCompression == ccDeflate) {
    info.FindTileSize(524288);
  } else if (info.fCompression == ccLossyJPEG) {
    // Lossy JPEG is chosen only together with jpegImage, so this branch catches the two getting
    // out of step.
    dng_throw_program_error("No JPEG compressed image");
  } else {
    info.SetSingleStrip();
  }

  // Lossless JPEG sees a colour pattern better when each row is split into channels of one colour.
  // Channels times planes may not pass JPEG's four components: 4 columns with 2 planes would make
  // 8, so the loop halves the split to 2.
  uint32 fakeChannels = 1;
  if (info.fCompression == ccJPEG && hasCFA) fakeChannels = cfaCols == 4 ? 4 : cfaCols == 2 ? 2 : 1;
  while (fakeChannels > 1 && fakeChannels * info.fSamplesPerPixel > 4) fakeChannels /= 2;

  // 8-bit storage of 16-bit data: samples beyond the table's end are
  // clamped to it first, so the low byte never stands for a larger value.
  std::unique_ptr<dng_image> clamped;
  // The last table index is the limit. This runs before the digest and the data are produced,
  // because both use the clamped samples.
  if (pixelType == ttShort && bits == 8) clamped = ClampedCopy(host, rawImage, tableEntries - 1);
  const dng_image& writtenImage = clamped ? *clamped : rawImage;

  // 10. Raw IFD tags.
  dng_basic_tag_set rawBasic(rawIFD, info);
  // Starts empty and joins the directory only if the JPEG image has shared tables, whose bytes
  // stay owned by that image.
  tag_data_ptr jpegTables(tcJPEGTables, ttUndefined, 0, nullptr);
  if (jpegImage && jpegImage->fJPEGTables) {
    jpegTables.SetData(jpegImage->fJPEGTables->Buffer());
    jpegTables.SetCount(uint32(jpegImage->fJPEGTables->LogicalSize()));
    rawIFD.AddTag(&jpegTables);
  }
  const dng_unsigned_rational defaultScale[2] = {negative.DefaultScaleH(), negative.DefaultScaleV()};
  // Copies, horizontal before vertical, so that fitting them to the raw image leaves the
  // negative's own crop alone.
  dng_unsigned_rational cropOrigin[2] = {negative.DefaultCropOriginH(), negative.DefaultCropOriginV()};
  dng_unsigned_rational cropSize[2] = {negative.DefaultCropSizeH(), negative.DefaultCropSizeV()};
  FitCrop(cropOrigin[0], cropSize[0], rawImage.Width());
  FitCrop(cropOrigin[1], cropSize[1], rawImage.Height());
  const dng_unsigned_rational userCrop[4] = {negative.DefaultUserCropT(), negative.DefaultUserCropL(),
                                             negative.DefaultUserCropB(), negative.DefaultUserCropR()};
  tag_urational_ptr defaultScaleTag(tcDefaultScale, defaultScale, 2);
  tag_urational bestQualityScale(tcBestQualityScale, negative.BestQualityScale());
  tag_urational_ptr cropOriginTag(tcDefaultCropOrigin, cropOrigin, 2);
  tag_urational_ptr cropSizeTag(tcDefaultCropSize, cropSize, 2);
  tag_urational_ptr userCropTag(tcDefaultUserCrop, userCrop, 4);
  for (const tiff_tag* t :
       {static_cast<const tiff_tag*>(&defaultScaleTag), static_cast<const tiff_tag*>(&bestQualityScale),
        static_cast<const tiff_tag*>(&cropOriginTag), static_cast<const tiff_tag*>(&cropSizeTag),
        static_cast<const tiff_tag*>(&userCropTag)})
    rawIFD.AddTag(t);
  dng_linearization_tag_set linearizationSet(rawIFD, negative, rawImage.Planes());
  std::unique_ptr<dng_mosaic_tag_set> mosaicSet;
  if (mosaic) mosaicSet = std::make_unique<dng_mosaic_tag_set>(rawIFD, *mosaic);
  tag_urational chromaBlur(tcChromaBlurRadius, negative.ChromaBlurRadius());
  // A zero denominator means the value was not given, and the tag is left out; the same test
  // guards the anti-alias strength and noise reduction tags.
  if (negative.ChromaBlurRadius().d != 0) rawIFD.AddTag(&chromaBlur);
  tag_urational antiAlias(tcAntiAliasStrength, negative.AntiAliasStrength());
  if (negative.AntiAliasStrength().d != 0) rawIFD.AddTag(&antiAlias);
  // The blocks own the bytes the tags point to, so both arrays stay alive until the directories
  // are written.
  std::unique_ptr<dng_memory_block> opcodeBlocks[3];
  std::unique_ptr<tag_data_ptr> opcodeTags[3];
  const uint16 opcodeCodes[3] = {uint16(tcOpcodeList1), uint16(tcOpcodeList2), uint16(tcOpcodeList3)};
  dng_opcode_sequence* lists[3] = {&negative.OpcodeList1(), &negative.OpcodeList2(), &negative.OpcodeList3()};
  for (int i = 0; i < 3; ++i) {
    opcodeBlocks[i] = lists[i]->Spool(host);
    // No block means nothing to store for this list, so it gets no tag.
    if (!opcodeBlocks[i]) continue;
    opcodeTags[i] = std::make_unique<tag_data_ptr>(opcodeCodes[i], ttUndefined, uint32(opcodeBlocks[i]->LogicalSize()),
                                                   opcodeBlocks[i]->Buffer());
    rawIFD.AddTag(opcodeTags[i].get());
  }

  // 11. IFD0.
  uint8 versionBytes[4], backwardBytes[4];
  VersionBytes(dngVersion, versionBytes);
  VersionBytes(backwardVersion, backwardBytes);
  tag_uint8_ptr dngVersionTag(tcDNGVersion, versionBytes, 4);
  tag_uint8_ptr backwardVersionTag(tcDNGBackwardVersion, backwardBytes, 4);
  mainIFD.AddTag(&dngVersionTag);
  mainIFD.AddTag(&backwardVersionTag);

  std::unique_ptr<dng_basic_tag_set> thumbnailSet;
  // The preview adds its own tags to IFD0. The returned set is kept because WriteData needs it
  // later.
  if (thumbnailIndex >= 0) thumbnailSet = previewList->Preview(uint32(thumbnailIndex)).AddTagSet(mainIFD);

  std::unique_ptr<dng_camera_profile_tag_set> profileSet;
  std::unique_ptr<dng_color_tag_set> colorSet;
  std::vector<const dng_camera_profile*> extraProfiles;
  std::vector<uint32> extraProfileOffsets;
  tag_uint32_ptr extraProfilesTag(tcExtraCameraProfiles, nullptr, 0);
  if (color) {
    profileSet = std::make_unique<dng_camera_profile_tag_set>(mainIFD, *mainProfile);
    colorSet = std::make_unique<dng_color_tag_set>(mainIFD, negative);
    for (uint32 i = 0; i < negative.CameraProfileCount(); ++i) {
      const dng_camera_profile& p = negative.CameraProfileByIndex(i);
      // Skips the main profile by address, as its tags are already in IFD0, and takes only
      // profiles that came from a DNG.
      if (&p != mainProfile && p.WasReadFromDNG()) extraProfiles.push_back(&p);
    }
    if (!extraProfiles.empty()) {
      // Sized now and filled while the profiles are written. It must not grow after SetPtr,
      // because the tag would then point at released memory.
      extraProfileOffsets.resize(extraProfiles.size());
      extraProfilesTag.SetPtr(extraProfileOffsets.data());
      extraProfilesTag.SetCount(uint32(extraProfiles.size()));
      mainIFD.AddTag(&extraProfilesTag);
    }
  }

  tag_uint16 orientation(tcOrientation, uint16(negative.ComputeOrientation(*clone).TIFFValue()));
  mainIFD.AddTag(&orientation);
  tag_srational baselineExposure(tcBaselineExposure, negative.BaselineExposureR());
  tag_urational baselineNoise(tcBaselineNoise, negative.BaselineNoiseR());
  tag_urational baselineSharpness(tcBaselineSharpness, negative.BaselineSharpnessR());
  tag_string uniqueModel(tcUniqueCameraModel, negative.ModelName(), true);
  tag_urational shadowScale(tcShadowScale, negative.ShadowScaleR());
  for (const tiff_tag* t :
       {static_cast<const tiff_tag*>(&baselineExposure), static_cast<const tiff_tag*>(&baselineNoise),
        static_cast<const tiff_tag*>(&baselineSharpness), static_cast<const tiff_tag*>(&uniqueModel),
        static_cast<const tiff_tag*>(&shadowScale)})
    mainIFD.AddTag(t);
  tag_urational noiseReduction(tcNoiseReductionApplied, negative.NoiseReductionApplied());
  if (negative.NoiseReductionApplied().d != 0) mainIFD.AddTag(&noiseReduction);
  std::unique_ptr<tag_dng_noise_profile> noiseProfile;
  // Added only if the profile suits this negative's number of channels.
  if (negative.NoiseProfile().IsValidForColorChannels(negative.ColorChannels())) {
    noiseProfile = std::make_unique<tag_dng_noise_profile>(negative.NoiseProfile());
    mainIFD.AddTag(noiseProfile.get());
  }
  tag_string localName(tcLocalizedCameraModel, negative.LocalName(), false);
  if (negative.LocalName().NotEmpty()) mainIFD.AddTag(&localName);
  tag_uint16 colorimetric(tcColorimetricReference, uint16(negative.ColorimetricReference()));
  if (negative.ColorimetricReference() != 0) mainIFD.AddTag(&colorimetric);

  // The raw-data digest of the data as it goes out.
  dng_digest16 rawDigest;
  const bool newDigest = maxBackwardVersion >= kVersion_1_4;
  // Lossy JPEG data is identified by the digest of the compressed data, since that is what gets
  // copied.
  if (info.fCompression == ccLossyJPEG) {
    negative.FindRawJPEGImageDigest(host);
    rawDigest = negative.RawJPEGImageDigest();
  } else if (clamped) {
    // The clamped copy differs from the negative's own data, so its digest is computed here and
    // not stored on the negative. The new form digests it as bytes, the way it is written.
    rawDigest = newDigest ? NewDigest(host, *clamped, ttByte, mask) : dng_compute_raw_image_digest(*clamped, host);
  } else if (newDigest) {
    negative.FindNewRawImageDigest(host);
    rawDigest = negative.NewRawImageDigest();
  } else {
    negative.FindRawImageDigest(host);
    rawDigest = negative.RawImageDigest();
  }
  // Lossy JPEG is chosen only from version 1.4 on, so its digest also goes out under the new tag.
  tag_uint8_ptr rawDigestTag(newDigest ? tcNewRawImageDigest : tcRawImageDigest, rawDigest.data, 16);
  mainIFD.AddTag(&rawDigestTag);

  negative.ComputeRawDataUniqueID(host);
  const dng_digest16 uniqueID = negative.RawDataUniqueID();
  tag_uint8_ptr uniqueIDTag(tcRawDataUniqueID, uniqueID.data, 16);
  if (!uniqueID.IsNull()) mainIFD.AddTag(&uniqueIDTag);
  tag_string originalName(tcOriginalRawFileName, negative.OriginalRawFileName(), false);
  if (negative.OriginalRawFileName().NotEmpty()) mainIFD.AddTag(&originalName);
  const dng_memory_block* originalData = negative.OriginalRawFileData();
  tag_data_ptr originalDataTag(tcOriginalRawFileData, ttUndefined, 0, nullptr);
  dng_digest16 originalDigest;
  // Points at originalDigest, which is filled in only below; that works because the tag's bytes
  // are read when the directory is written.
  tag_uint8_ptr originalDigestTag(tcOriginalRawFileDigest, originalDigest.data, 16);
  if (originalData) {
    // The tag's count is 32-bit, so the size is tested before the cast below.
    if (originalData->LogicalSize() >= kFourGiB) dng_throw_exception(dng_error_too_big_for_dng);
    negative.FindOriginalRawFileDigest();
    originalDigest = negative.OriginalRawFileDigest();
    originalDataTag.SetData(originalData->Buffer());
    originalDataTag.SetCount(uint32(originalData->LogicalSize()));
    mainIFD.AddTag(&originalDataTag);
    mainIFD.AddTag(&originalDigestTag);
  }

  tag_xmp xmp(clone->GetXMP());
  if (xmp.Count()) mainIFD.AddTag(&xmp);
  const dng_exif defaultExif;
  dng_exif_tag_set exifSet(clone->GetExif() ? *clone->GetExif() : defaultExif, mainIFD, clone->IsMakerNoteSafe(),
                           clone->MakerNoteData(), clone->MakerNoteLength(), true);

  const dng_memory_block* privateData = negative.PrivateData();
  tag_uint8_ptr privateTag(tcDNGPrivateData, privateData ? privateData->Buffer_T<uint8>() : nullptr,
                           privateData ? uint32(privateData->LogicalSize()) : 0);
  if (privateData && privateData->LogicalSize() > 0) mainIFD.AddTag(&privateTag);

  // Width comes before height, the reverse of the v, h order in which points are often given.
  const uint32 originalFinalSize[2] = {uint32(originalFinal.h), uint32(originalFinal.v)};
  const uint32 originalBestSize[2] = {uint32(originalBest.h), uint32(originalBest.v)};
  const dng_unsigned_rational originalCrop[2] = {negative.OriginalDefaultCropSizeH(),
                                                 negative.OriginalDefaultCropSizeV()};
  tag_uint32_ptr originalFinalTag(tcOriginalDefaultFinalSize, originalFinalSize, 2);
  tag_uint32_ptr originalBestTag(tcOriginalBestQualityFinalSize, originalBestSize, 2);
  tag_urational_ptr originalCropTag(tcOriginalDefaultCropSize, originalCrop, 2);
  if (writeOriginalFinal) mainIFD.AddTag(&originalFinalTag);
  if (writeOriginalBest) mainIFD.AddTag(&originalBestTag);
  if (writeOriginalCrop) mainIFD.AddTag(&originalCropTag);

  // 12. The mask.
  dng_tiff_directory maskIFD;
  dng_ifd maskInfo;
  std::unique_ptr<dng_basic_tag_set> maskBasic;
  if (mask) {
    maskInfo.fNewSubFileType = sfTransparencyMask;
    maskInfo.fImageWidth = mask->Width();
    maskInfo.fImageLength = mask->Height();
    maskInfo.fSamplesPerPixel = 1;
    uint32 maskBits = negative.RawTransparencyMaskBitDepth();
    // Zero means no depth was set, so it follows from how the mask is held: 8, 16 or 32 bits.
    if (maskBits == 0) {
      switch (mask->PixelType()) {
        case ttByte: maskBits = 8; break;
        case ttShort: maskBits = 16; break;
        case ttFloat: maskBits = 32; break;
        default: dng_throw_program_error("transparency mask of an unsupported pixel type");
      }
    }
    maskInfo.fBitsPerSample[0] = maskBits;
    maskInfo.fPhotometricInterpretation = piTransparencyMask;
    maskInfo.fCompression = uncompressed ? ccUncompressed : ccDeflate;
    maskInfo.fPredictor = uncompressed ? 1 : 2;
    if (mask->PixelType() == ttFloat) {
      maskInfo.fSampleFormat[0] = 3;
      // The floating-point predictor replaces 2 only for compressed data; an uncompressed mask
      // keeps 1.
      if (maskInfo.fCompression == ccDeflate) maskInfo.fPredictor = 3;
    }
    if (maskInfo.fCompression == ccDeflate)
      maskInfo.FindTileSize(524288);
    else
      maskInfo.SetSingleStrip();
    maskBasic = std::make_unique<dng_basic_tag_set>(maskIFD, maskInfo);
  }

  // 13. The other previews.
  std::vector<std::unique_ptr<dng_tiff_directory>> previewIFDs(previewCount);
  std::vector<std::unique_ptr<dng_basic_tag_set>> previewSets(previewCount);
  for (uint32 i = 0; i < previewCount; ++i) {
    if (int32(i) == thumbnailIndex) continue;
    previewIFDs[i] = std::make_unique<dng_tiff_directory>();
    previewSets[i] = previewList->Preview(i).AddTagSet(*previewIFDs[i]);
  }

  std::vector<uint32> subIFDs;
  tag_uint32_ptr subIFDsTag(tcSubIFDs, nullptr, 0);
  // The raw IFD takes the thumbnail's place among the sub-IFDs.
  const uint32 subIFDCount = previewCount + (mask ? 1 : 0);
  if (subIFDCount > 0) {
    subIFDs.resize(subIFDCount);
    subIFDsTag.SetPtr(subIFDs.data());
    subIFDsTag.SetCount(subIFDCount);
    // The tag joins IFD0 before the layout is computed, so its size is counted; the offsets
    // themselves are filled in afterwards. With 3 previews, one of them the thumbnail, and a mask,
    // there are 4 entries: raw, mask and two previews.
    mainIFD.AddTag(&subIFDsTag);
  }

  // 14. Layout.
  uint64 offset = 8 + uint64(mainIFD.Size());
  uint32 sub = 0;
  if (thumbnailIndex >= 0) {
    subIFDs[sub++] = uint32(offset);
    offset += rawIFD.Size();
  }
  if (mask) {
    subIFDs[sub++] = uint32(offset);
    offset += maskIFD.Size();
  }
  for (uint32 i = 0; i < previewCount; ++i) {
    if (!previewIFDs[i]) continue;
    subIFDs[sub++] = uint32(offset);
    offset += previewIFDs[i]->Size();
  }
  const uint64 exifOffset = offset;
  const uint64 gpsOffset = exifOffset + exifSet.ExifIFD().Size();
  const uint64 dataOffset = gpsOffset + exifSet.GPSIFD().Size();
  // Also covers the casts above: an offset could only have lost bits if the total reached 4 GiB,
  // and then this throws before anything is written.
  CheckFits(dataOffset, dng_error_too_big_for_dng);
  exifSet.SetExifLink(uint32(exifOffset));
  exifSet.SetGPSLink(uint32(gpsOffset));

  // The size known before writing: directories, uncompressed or stored raw
  // data, and the uncompressed mask.
  uint64 known = dataOffset;
  if (info.fCompression == ccUncompressed) known += UncompressedBytes(info);
  if (jpegImage && jpegImage->fJPEGData)
    for (const auto& tile : *jpegImage->fJPEGData)
      if (tile) known += Even(tile->LogicalSize());
  if (mask && maskInfo.fCompression == ccUncompressed) known += UncompressedBytes(maskInfo);
  CheckFits(known, dng_error_too_big_for_dng);

  // 15. Data.
  stream.SetPositionUnchecked(dataOffset);
  for (size_t i = 0; i < extraProfiles.size(); ++i) {
    // Fills the array behind the extra-profiles tag, which is written with IFD0 at the end.
    extraProfileOffsets[i] = uint32(stream.Position());
    tiff_dng_extended_color_profile block(*extraProfiles[i]);
    block.Put(stream);
    // Keeps the next block on an even offset, as TIFF asks.
    if (stream.Position() & 1) stream.WriteUInt8(0);
    CheckFits(stream.Position(), dng_error_too_big_for_dng);
  }
  // Previews are written ahead of the raw data, the thumbnail first.
  if (thumbnailIndex >= 0) previewList->Preview(uint32(thumbnailIndex)).WriteData(host, *this, *thumbnailSet, stream);
  for (uint32 i = 0; i < previewCount; ++i)
    if (previewSets[i]) previewList->Preview(i).WriteData(host, *this, *previewSets[i], stream);
  if (jpegImage) {
    const uint32 tiles = rawBasic.TileCount();
    for (uint32 i = 0; i < tiles; ++i) {
      // A tile missing from the stored data becomes an entry of size 0 at the current position.
      const dng_memory_block* tile =
          jpegImage->fJPEGData && i < jpegImage->fJPEGData->size() ? (*jpegImage->fJPEGData)[i].get() : nullptr;
      const uint64 size = tile ? tile->LogicalSize() : 0;
      // Tests the end of the tile before it is written, so the casts of its offset and size below
      // are exact.
      CheckFits(stream.Position() + size, dng_error_too_big_for_dng);
      rawBasic.SetTileOffset(i, uint32(stream.Position()));
      // The count leaves out the padding: a tile of 1001 bytes is recorded as 1001, and the next
      // one starts 1002 bytes later.
      rawBasic.SetTileByteCount(i, uint32(size));
      if (size) stream.WriteBytes(tile->Buffer(), uint32(size));
      if (size & 1) stream.WriteUInt8(0);
    }
  } else {
    // Must be given writtenImage, not rawImage, so that 8-bit storage gets the clamped samples the
    // digest was made from.
    WriteImage(host, info, rawBasic, stream, writtenImage, fakeChannels);
  }
  if (mask) WriteImage(host, maskInfo, *maskBasic, stream, *mask, 1);

  // 16. The end of the file.
  stream.Flush();
  const uint64 end = stream.Position();
  CheckFits(end, dng_error_too_big_for_dng);
  stream.SetLength(end);

  // 17. Header and directories.
  WriteHeader(stream);
  // Same order as the layout step: IFD0, raw, mask, previews, EXIF, GPS. Nothing seeks in between,
  // so a different order would break the recorded offsets.
  mainIFD.Put(stream, dng_tag_offset_absolute);
  // Without a thumbnail rawIFD is mainIFD, which the line above has already written.
  if (thumbnailIndex >= 0) rawIFD.Put(stream, dng_tag_offset_absolute);
  if (mask) maskIFD.Put(stream, dng_tag_offset_absolute);
  for (uint32 i = 0; i < previewCount; ++i)
    if (previewIFDs[i]) previewIFDs[i]->Put(stream, dng_tag_offset_absolute);
  exifSet.ExifIFD().Put(stream, dng_tag_offset_absolute);
  exifSet.GPSIFD().Put(stream, dng_tag_offset_absolute);
  stream.Flush();
}

// Hands `write` a stream on a temporary file and commits it to `path` only after that has
// succeeded. An exception from `write` leaves this function before Commit is reached.
void dng_write_file_atomically(const char* path, const std::function<void(dng_stream&)>& write) {
  if (path == nullptr || path[0] == 0) dng_throw_open_failure("no path");
  KestrinAtomicFile file;
  // Zero means success. The mode lets the owner write and everyone read.
  if (file.Begin(path, 0644) != 0) dng_throw_open_failure(file.FailedStep());
  {
    // The inner block ends the stream's life before Commit, so no open stream is left on the file
    // when it takes its final name.
    dng_file_stream stream(file.TemporaryPath().c_str(), true);
    write(stream);
    // Closed explicitly, so that buffered data goes out before the commit and not in a destructor.
    stream.Close();
  }
  if (file.Commit() != 0) dng_throw_write_failure(file.FailedStep());
}
