// The raw-data fingerprints of a negative: old- and new-style raw image
// digests, the lossy tiles' digest, the original raw file's digest and the
// raw data unique id, and their checks against the data when reading.
#include <algorithm>
#include <cstring>

#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

// One running MD5 takes in bands of full rows from top to bottom through a single reused block.
// Since each band is packed without gaps, the band height affects memory use and not the result.
dng_digest16 dng_compute_raw_image_digest(const dng_image& image, dng_host& host) {
  const dng_int_rect bounds = image.Bounds();
  const uint32 planes = image.Planes();
  const uint32 pixelType = image.PixelType() == ttByte ? ttShort : image.PixelType();
  const uint32 sampleSize = tiff_type_size(pixelType);
  constexpr uint32 kBandRows = 16;
  const uint64 rowStep = dng_checked_multiply(image.Width(), planes);
  // The row step has to fit the int32 field below. A 6000-pixel row with 3 planes gives 18000
  // samples, far below the limit, and a block of 18000 * 2 * 16 = 576000 bytes for 16-bit samples.
  if (rowStep > 0x7FFFFFFF) dng_throw_memory_full();
  std::unique_ptr<dng_memory_block> block = host.Allocate(dng_checked_multiply(rowStep * sampleSize, kBandRows));

  dng_md5_printer printer;
  for (int32 top = bounds.t; top < bounds.b; top += int32(kBandRows)) {
    host.SniffForAbort();
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(top, bounds.l, std::min(bounds.b, top + int32(kBandRows)), bounds.r);
    buffer.fPlane = 0;
    buffer.fPlanes = planes;
    buffer.fColStep = int32(planes);
    buffer.fRowStep = int32(rowStep);
    buffer.fPlaneStep = 1;
    buffer.fPixelType = pixelType;
    buffer.fPixelSize = sampleSize;
    buffer.fData = block->Buffer();
    image.Get(buffer);
    // The last band can be shorter, 4 rows in an image of 100, so only the rows just read are
    // hashed and not what an earlier band left in the block.
    printer.Process(block->Buffer(), uint64(buffer.fArea.Height()) * sampleSize * rowStep);
  }
  return printer.Result();
}

dng_find_new_raw_image_digest_task::dng_find_new_raw_image_digest_task(const dng_image& image, uint32 pixelType)
    : fImage(image), fPixelType(pixelType), fPixelSize(tiff_type_size(pixelType)) {
  fMinTaskArea = 1;
  const dng_int_point cell(std::min<int32>(int32(image.Height()), 256), std::min<int32>(int32(image.Width()), 256));
  fUnitCell = cell;
  fMaxTileSize = cell;
}

void dng_find_new_raw_image_digest_task::Start(uint32 threadCount, const dng_int_point& tileSize,
                                               dng_memory_allocator* allocator, dng_abort_sniffer*) {
  // The tile division is part of the digest, so other tile sizes would give a different result for
  // the same pixels.
  if (tileSize != fUnitCell) dng_throw_program_error("digest tiles must be the unit cell");
  const uint32 cellH = uint32(fUnitCell.v), cellW = uint32(fUnitCell.h);
  // Rounds up so that partial tiles at the edges count: an image 6000 wide and 4000 high has 24
  // tiles across, 16 down and 384 in all.
  fTilesAcross = (fImage.Width() + cellW - 1) / cellW;
  fTilesDown = (fImage.Height() + cellH - 1) / cellH;
  fTileCount = fTilesAcross * fTilesDown;
  fTileHash.assign(fTileCount, dng_digest16());
  dng_memory_allocator& memory = allocator ? *allocator : gDefaultDNGAllocator;
  const uint64 bytes = uint64(fImage.Planes()) * fPixelSize * cellH * cellW;
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) fBuffer[i] = memory.Allocate(bytes);
}

void dng_find_new_raw_image_digest_task::Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer*) {
  const uint32 planes = fImage.Planes();
  dng_pixel_buffer buffer;
  buffer.fArea = tile;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  // The steps follow the tile and not the cell, which packs the samples without gaps; the last
  // tile across a 6000-pixel width is only 112 wide. Gaps would feed stale buffer bytes to the
  // hash.
  buffer.fRowStep = int32(tile.Width());
  buffer.fPlaneStep = int32(tile.Width() * tile.Height());
  buffer.fPixelType = fPixelType;
  buffer.fPixelSize = fPixelSize;
  buffer.fData = fBuffer[threadIndex]->Buffer();
  fImage.Get(buffer);

  dng_md5_printer printer;
  printer.Process(buffer.fData, uint64(buffer.fPlaneStep) * planes * fPixelSize);
  const dng_int_rect bounds = fImage.Bounds();
  // Measured from the image's own origin, which need not be zero. With 24 tiles across, a tile 512
  // rows down and 768 columns in has row 2, column 3 and index 51.
  const uint32 row = uint32(tile.t - bounds.t) / uint32(fUnitCell.v);
  const uint32 col = uint32(tile.l - bounds.l) / uint32(fUnitCell.h);
  const uint32 index = row * fTilesAcross + col;
  if (index >= fTileCount) dng_throw_program_error("digest tile outside the grid");
  fTileHash[index] = printer.Result();
}

dng_digest16 dng_find_new_raw_image_digest_task::Result() {
  dng_md5_printer printer;
  for (const dng_digest16& d : fTileHash) printer.Process(d.data, 16);
  return printer.Result();
}

namespace {

dng_digest16 NewDigestOf(dng_host& host, const dng_image& image, uint32 pixelType) {
  dng_find_new_raw_image_digest_task task(image, pixelType);
  host.PerformAreaTask(task, image.Bounds());
  return task.Result();
}

}  // namespace

void dng_negative::FindRawImageDigest(dng_host& host) {
  if (!fRawImageDigest.IsNull()) return;
  const dng_image& image = RawImage();
  if (image.PixelType() == ttFloat || RawTransparencyMask()) {
    FindNewRawImageDigest(host);
    fRawImageDigest = fNewRawImageDigest;
  } else {
    fRawImageDigest = dng_compute_raw_image_digest(image, host);
  }
}

void dng_negative::FindNewRawImageDigest(dng_host& host) {
  if (!fNewRawImageDigest.IsNull()) return;
  const dng_image& image = RawImage();
  uint32 pixelType = image.PixelType();
  // 16-bit raw data with a linearization table under 514 bytes is hashed as bytes: a 512-byte
  // table takes this path, a 514-byte one does not. The choice alters the digest, so moving the
  // limit would break agreement with digests already stored.
  if (pixelType == ttShort && fLinearizationInfo && fLinearizationInfo->fLinearizationTable &&
      fLinearizationInfo->fLinearizationTable->LogicalSize() < 514) {
    pixelType = ttByte;
  }
  const dng_digest16 imageDigest = NewDigestOf(host, image, pixelType);
  if (const dng_image* mask = RawTransparencyMask()) {
    const dng_digest16 maskDigest = NewDigestOf(host, *mask, mask->PixelType());
    dng_md5_printer printer;
    printer.Process(imageDigest.data, 16);
    printer.Process(maskDigest.data, 16);
    fNewRawImageDigest = printer.Result();
  } else {
    fNewRawImageDigest = imageDigest;
  }
}

void dng_negative::FindRawJPEGImageDigest(dng_host& host) {
  if (!fRawJPEGImageDigest.IsNull()) return;
  if (!fRawJPEGImage) dng_throw_program_error("No raw JPEG image");
  fRawJPEGImageDigest = fRawJPEGImage->FindDigest(host);
}

void dng_negative::ValidateRawImageDigest(dng_host& host) {
  if (!fStage1Image || fIsPreview || (fRawImageDigest.IsNull() && fNewRawImageDigest.IsNull())) return;
  const bool useNew = !fNewRawImageDigest.IsNull();
  const dng_digest16 stored = useNew ? fNewRawImageDigest : fRawImageDigest;

  if (!fRawJPEGImageDigest.IsNull() || fRawJPEGImage) {
    // Keeps a digest that is already set and otherwise computes it from the JPEG image; the
    // condition above ensures that one of the two exists.
    FindRawJPEGImageDigest(host);
    if (stored != fRawJPEGImageDigest) fIsDamaged = true;
    return;
  }

  dng_digest16& field = useNew ? fNewRawImageDigest : fRawImageDigest;
  // The Find methods return early on a digest that is not null, so the field must be emptied to
  // force a computation. The local copy serves the comparison, and the restore below if the
  // computation throws.
  field = dng_digest16();
  try {
    if (useNew) {
      FindNewRawImageDigest(host);
    } else {
      FindRawImageDigest(host);
    }
  } catch (...) {
    field = stored;
    throw;
  }
  if (field == stored) return;
  if (useNew) {
    fIsDamaged = true;
    return;
  }
  // Early writers got the first word of the old digest wrong.
  const bool tailAgrees = std::memcmp(field.data + 4, stored.data + 4, 12) == 0;
  const bool legacyMark = stored.data[0] == 8 && stored.data[1] == 0 && stored.data[2] == 0 && stored.data[3] == 0;
  // The old style passes if either test holds: the last 12 bytes agree, or the stored digest
  // begins with 8, 0, 0, 0. The new style has no such allowance.
  if (!tailAgrees && !legacyMark) fIsDamaged = true;
}

void dng_negative::ComputeRawDataUniqueID(dng_host& host) {
  if (!fRawDataUniqueID.IsNull()) return;
  dng_md5_printer_stream stream;
  // A fixed byte order makes the integers below hash the same on every machine.
  stream.SetLittleEndian();
  if (fRawJPEGImage && !RawTransparencyMask()) {
    FindRawJPEGImageDigest(host);
    stream.WriteBytes(fRawJPEGImageDigest.data, 16);
  } else {
    FindNewRawImageDigest(host);
    stream.WriteBytes(fNewRawImageDigest.data, 16);
  }
  stream.WriteBytes(fModelName.Get(), static_cast<uint32>(std::strlen(fModelName.Get())));
  // Numerator and denominator are hashed separately, so 2/1 and 4/2 give different ids though
  // their values are equal.
  for (const dng_unsigned_rational* r :
       {&fDefaultCropSizeH, &fDefaultCropSizeV, &fDefaultCropOriginH, &fDefaultCropOriginV, &fDefaultUserCropT,
        &fDefaultUserCropL, &fDefaultUserCropB, &fDefaultUserCropR}) {
    stream.WriteUInt32(r->n);
    stream.WriteUInt32(r->d);
  }
  fOpcodeList1.FingerprintData(stream);
  fOpcodeList2.FingerprintData(stream);
  fOpcodeList3.FingerprintData(stream);
  stream.Flush();
  fRawDataUniqueID = stream.Result();
}

void dng_negative::FindOriginalRawFileDigest() {
  if (!fOriginalRawFileDigest.IsNull() || !fOriginalRawFileData) return;
  dng_md5_printer printer;
  printer.Process(fOriginalRawFileData->Buffer(), fOriginalRawFileData->LogicalSize());
  fOriginalRawFileDigest = printer.Result();
}

void dng_negative::ValidateOriginalRawFileDigest() {
  if (fOriginalRawFileDigest.IsNull() || !fOriginalRawFileData) return;
  const dng_digest16 stored = fOriginalRawFileDigest;
  // Emptied so that FindOriginalRawFileDigest computes instead of returning at once.
  fOriginalRawFileDigest = dng_digest16();
  FindOriginalRawFileDigest();
  if (fOriginalRawFileDigest != stored) {
    fOriginalRawFileDigest = stored;
    fIsDamaged = true;
  }
}
