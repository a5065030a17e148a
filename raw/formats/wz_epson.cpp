/*
 * Builds a negative for three camera models from a TIFF-like file whose second directory holds
 * packed 12-bit sensor rows. ReadEpsonNegative first tests the model and that directory, and
 * returns nothing before it has changed any state if they do not fit. It then sets metadata and
 * crop, and stops early if an embedded preview, a host that needs no image or the negative cache
 * makes decoding unnecessary. Otherwise ReadEpsonPacked12 unpacks the rows in bands into a
 * full-size image, which the negative takes over with its black and white levels.
 */
#include "raw/formats/wz_epson.h"

#include <algorithm>
#include <vector>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

constexpr uint32 kEpsonPacked12 = 32769;
constexpr uint32 kFluorescent = 2;

// Each row: pairs of 12-bit samples in three bytes, high nibble first, with
// a filler byte after every 15 bytes counted from the row's start; a last
// group shorter than 15 bytes has none, so a row whose width is not a
// multiple of ten is not padded out to whole groups of 16 bytes. Sizes are
// checked against the stream before anything is allocated (end of file
// otherwise).
void ReadEpsonPacked12(dng_host& host, dng_stream& stream, dng_image& image) {
  const uint64 width = uint64(image.Bounds().Width()), height = uint64(image.Bounds().Height());
  // Twelve samples make 18 data bytes and one filler, a stride of 19; ten make 15 and 1, a stride
  // of 16.
  const uint64 data = (width + 1) / 2 * 3, stride = data + data / 15;
  const uint64 start = stream.Position(), length = stream.Length();
  if (start > length || stride * height > length - start) dng_throw_end_of_file();
  constexpr uint64 kBand = 16;
  std::vector<uint8> row(size_t(stride) + 2);
  std::vector<uint16> samples(size_t(width * std::min(height, kBand) + 1));
  for (uint64 top = 0; top < height; top += kBand) {
    host.SniffForAbort();
    const uint64 rows = std::min(kBand, height - top);
    for (uint64 r = 0; r < rows; ++r) {
      stream.ReadBytes(row.data(), uint32(stride));
      uint16* out = samples.data() + r * width;
      for (uint64 x = 0; x < width; x += 2) {
        // For x = 10 this is 15 + 1 = 16, just past the first filler at byte 15.
        const uint64 at = x / 2 * 3 + x / 10;  // a filler byte after each five pairs
        const uint8* b = row.data() + at;
        out[x] = uint16(b[0] << 4 | b[1] >> 4);
        // An odd width still stores a whole last pair; its second sample is dropped, since it
        // would land in the next row's first place.
        if (x + 1 < width) out[x + 1] = uint16((b[1] & 0x0F) << 8 | b[2]);
      }
    }
    wz_put_sample_rows(image, uint32(top), uint32(rows), uint32(width), samples.data());
  }
}

}  // namespace

std::unique_ptr<wz_negative> ReadEpsonNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || info.fIFDCount < 2 || !info.fShared) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = shared.fModelCode;
  // The Exif lookup is only a fallback for a code that is still unknown.
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  if (code < 62 || code > 64) return nullptr;
  const wz_ifd* raw = dynamic_cast<const wz_ifd*>(info.fIFD[1].get());
  if (!raw) return nullptr;
  const uint32 width = shared.fMakerImageSize[0], height = shared.fMakerImageSize[1];
  // The maker-note size becomes the crop below, so it must be non-empty and lie within the raw
  // image.
  if (width == 0 || width > raw->fImageWidth || height == 0 || height > raw->fImageLength ||
      raw->fPhotometricInterpretation != piCFA || raw->fSamplesPerPixel != 1 || raw->fCompression != kEpsonPacked12) {
    return nullptr;
  }

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-epson-raw");
  if (info.fIFD[0]->fOrientation >= 1 && info.fIFD[0]->fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(info.fIFD[0]->fOrientation));
  }
  // Taken before the move on the next line, which leaves info.fExif null.
  const uint32 lightSource = info.fExif ? info.fExif->fLightSource : kDNGExifUnset;
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));
  // Set after the model defaults so that the file's own size stands, and before the crop is
  // centred.
  negative->SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  if (code == 64) {
    negative->SetDefaultCropOrigin(dng_unsigned_rational(23, 1), dng_unsigned_rational(15, 1));
  } else {
    wz_center_default_crop(*negative, dng_int_point(int32(raw->fImageLength), int32(raw->fImageWidth)));
  }

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // A host that is not a wz_host goes straight to the raw data. The preview's place comes from the
  // maker note, so a temporary directory carries just its offset and length. On success the
  // negative is returned without a camera neutral from the code below; on failure reading goes on
  // with the raw image.
  if (engine && engine->UseEmbeddedPreview() && shared.fPreviewOffset != 0 && shared.fPreviewLength != 0) {
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    if (wz_read_preview_ifd(*engine, *negative, stream, jpeg, true, false, true)) return negative;
  }

  const real64 factor = lightSource == kFluorescent ? 1.0 / 0.86 : 0.97;
  real64* multipliers = shared.fEpsonMultipliers;
  // The scaled values stay in the shared record. A multiplier of 2.0 gives a neutral of 0.43 under
  // fluorescent light, and of 1 / 1.94, about 0.515, otherwise.
  multipliers[0] *= factor;
  multipliers[1] *= factor;
  // Both are divisors, so a zero or negative one leaves the neutral as it was.
  if (multipliers[0] > 0 && multipliers[1] > 0) {
    negative->SetCameraNeutral(dng_vector_3(1.0 / multipliers[0], 1.0, 1.0 / multipliers[1]));
  }

  // Placed after the neutral, so a negative returned without decoding has it too, and before the
  // full-size image is allocated.
  if (!host.NeedsImage() || (engine && engine->ReadFromNegativeCache(*negative))) return negative;
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(raw->fImageLength), int32(raw->fImageWidth)), 1, ttShort);
  if (raw->fTileOffsetsCount < 1) dng_throw_bad_format("Epson raw data has no strip");
  // The unchecked seek is covered by ReadEpsonPacked12, which compares the position with the
  // stream length before it reads. All rows are read in one run from this first offset.
  stream.SetPositionUnchecked(raw->fTileOffset[0]);
  ReadEpsonPacked12(host, stream, *image);
  const real64* b = shared.fMakerBlackLevel;
  negative->SetQuadBlacks(b[0], b[1], b[2], b[3]);
  negative->SetWhiteLevel(4095);
  wz_adopt_bayer_raw_image(*negative, image, 1);
  return negative;
}
