/*
 * Turns a parsed older Sony raw file into a negative through two readers that share one table of
 * sensor geometry, one helper that builds the negative and one that averages the masked strip.
 * Each reader first checks the model code and the directory's size and returns null for a file it
 * does not take. It then builds the metadata and leaves early when a preview, the metadata alone
 * or a cached negative is enough. Only after that does it read samples, and black level, white
 * level, mosaic and areas follow the pixels because the black level may be measured from them.
 */
#include "raw/formats/wz_sony_raw.h"

#include <numeric>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/formats/wz_sony_decipher.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// Rectangles (t, l, b, r); the crop relative to the active area.
struct SonyOlderModel {
  int32 code;
  uint32 width, height;
  // For code 327 the active area starts at column 5 and the crop at 11 within it, so the picture
  // begins at sensor column 16 and spans 3264 of the 3288 active columns.
  dng_int_rect active, masked;
  uint32 cropWidth, cropHeight, cropLeft, cropTop;
};

// An empty masked rectangle, as for 330, means there is no strip to measure black from.
constexpr SonyOlderModel kSonyOlder[] = {
    {327, 3360, 2460, {0, 5, 2460, 3293}, {0, 3293, 2460, 3341}, 3264, 2448, 11, 6},
    {328, 3168, 2324, {0, 59, 2324, 3168}, {0, 9, 2324, 59}, 3072, 2304, 21, 10},
    {329, 3984, 2608, {0, 0, 2608, 3925}, {0, 3927, 2608, 3968}, 3888, 2592, 16, 8},
    {330, 3888, 2608, {0, 0, 2608, 3888}, {}, 3872, 2592, 4, 4},
};

// Returns a pointer into the static table, or null for a code without a row. The readers
// dereference the result untested because they have already narrowed the code, so a code added to
// a reader's test needs a row here too.
const SonyOlderModel* SonyOlderModelOf(int32 code) {
  for (const SonyOlderModel& m : kSonyOlder)
    if (m.code == code) return &m;
  return nullptr;
}

// Steps 2 and 3 of both readers: the negative, its defaults, crop and
// orientation.
std::unique_ptr<wz_negative> SonyOlderNegative(dng_host& host, wz_info& info, const SonyOlderModel& model) {
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-sony-raw");
  // The EXIF is handed over, so code that runs after this helper must take it from the negative
  // and not from info.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(model.code));
  negative->SetDefaultCropSize(dng_unsigned_rational(model.cropWidth, 1), dng_unsigned_rational(model.cropHeight, 1));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(model.cropLeft, 1), dng_unsigned_rational(model.cropTop, 1));
  const dng_ifd* first = info.fIFDCount > 0 ? info.fIFD[0].get() : nullptr;
  // TIFF orientations run from 1 to 8; with another value, or no first directory, the base
  // orientation is left as it was.
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));
  }
  return negative;
}

// Gives each row mean the same weight. An area that yields no rows gives 0 instead of a division
// by zero.
real64 SonyMaskedMean(const dng_image& image, const dng_int_rect& area) {
  const std::vector<double> rows = wz_area_row_means(image, area);
  return rows.empty() ? 0.0 : std::accumulate(rows.begin(), rows.end(), 0.0) / real64(rows.size());
}

}  // namespace

std::unique_ptr<wz_negative> ReadSonySR2Negative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared) return nullptr;
  const wz_shared& shared = info.Shared();
  const int32 code = shared.fModelCode;
  // Narrowing the code to 329 and 330 makes the table lookup below certain to succeed, and the
  // count test must pass before fIFD[1] is touched.
  if (shared.fSonyPrivateOffset == 0 || (code != 329 && code != 330) || info.fIFDCount < 2) return nullptr;
  const SonyOlderModel& model = *SonyOlderModelOf(code);
  const wz_ifd* stored = dynamic_cast<const wz_ifd*>(info.fIFD[1].get());
  if (!stored || stored->fImageWidth != model.width || stored->fImageLength != model.height ||
      stored->fPhotometricInterpretation != 32803 || stored->fSamplesPerPixel != 1)
    return nullptr;
  // A copy, because the bit depth is overwritten before reading and the caller's directory should
  // keep its own value.
  wz_ifd raw(*stored);

  std::unique_ptr<wz_negative> negative = SonyOlderNegative(host, info, model);
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  if (engine && wz_read_preview_shortcut(*engine, stream, *negative, {{first, true, false, false}}, true)) {
    return negative;
  }
  if (!host.NeedsImage()) return negative;

  if (code == 330) {
    wz_set_calibration_rgb(*negative, 1, 1, 1);
  } else if (shared.fSonyRatio[0] >= 0 && shared.fSonyRatio[1] >= 0) {
    // A zero ratio gives an infinite factor, which the range turns away.
    const real64 red = 1.90625 / shared.fSonyRatio[0], blue = 1.4609375 / shared.fSonyRatio[1];
    // Both factors must lie in range or neither is used: that means a red ratio from 1.525 to
    // about 2.383 and a blue one from about 1.169 to 1.826. A red ratio of 2 gives 0.953.
    if (red >= 0.8 && red <= 1.25 && blue >= 0.8 && blue <= 1.25) wz_set_calibration_rgb(*negative, red, 1, blue);
  }
  wz_set_maker_neutral(*negative, shared);
  // Calibration and neutral are set before this point, so they apply to a cached negative as well;
  // nothing below runs on a hit.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // Kept before the field is forced to 16 further down, since the white level depends on the
  // stored depth.
  const uint32 storedBits = raw.fBitsPerSample[0];
  stream.SetBigEndian(true);
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(model.height), int32(model.width)), 1, ttShort);
  raw.fBitsPerSample[0] = 16;
  // Samples missing at the end are end of file, not a picture with a gap.
  if (raw.ReadImage(host, stream, *image)) dng_throw_end_of_file();

  const real64* b = shared.fMakerBlackLevel;
  // Only code 330 with a stored depth other than 14 gets the 12-bit maximum; the R1 has the 14-bit
  // one whatever its directory says.
  const uint32 white = code == 330 && storedBits != 14 ? 4095 : 16383;
  // Black comes from the first source that applies: the maker's four values, then the mean of the
  // masked strip, then a figure derived from the white level. The A100 has no strip, so it goes
  // straight from the first to the last.
  if (b[0] > 0) {
    negative->SetQuadBlacks(b[0], b[1], b[2], b[3]);
  } else if (!model.masked.IsEmpty()) {
    negative->SetBlackLevel(SonyMaskedMean(*image, model.masked));
  } else if (shared.fSonyBlockUnread) {
    negative->SetBlackLevel(wz_sony_body_black(white));
  }
  if (b[0] <= 0 && shared.fSonyBlockUnread) wz_warn_sony_block_unread(*negative);
  negative->SetWhiteLevel(white);
  // Without the raw directory's own pattern an R1 starts on red, as the
  // peers read its files; the A100 on green.
  const uint32 bodyPhase = code == 329 ? 1 : 0;
  wz_adopt_bayer_raw_image(*negative, image,
                           wz_ifd_bayer_phase(raw, uint32(model.active.t), uint32(model.active.l), bodyPhase));
  negative->SetActiveArea(model.active);
  if (!model.masked.IsEmpty()) negative->SetMaskedAreas(1, &model.masked);
  return negative;
}

std::unique_ptr<wz_negative> ReadSonyF828Negative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount == 0 || !info.fIFD[0]) return nullptr;
  const wz_shared& shared = info.Shared();
  const int32 code = shared.fModelCode;
  if (code != 327 && code != 328) return nullptr;
  const SonyOlderModel& model = *SonyOlderModelOf(code);
  const dng_ifd& first = *info.fIFD[0];
  if (first.fImageWidth != model.width || first.fImageLength != model.height || first.fTileOffsetsCount != 0 ||
      shared.fMakerNoteCount == 0)
    return nullptr;

  std::unique_ptr<wz_negative> negative = SonyOlderNegative(host, info, model);
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  const wz_ifd* chained = info.fChainedIFDCount > 0 ? dynamic_cast<const wz_ifd*>(info.fChainedIFD[0].get()) : nullptr;
  if (engine && wz_read_preview_shortcut(*engine, stream, *negative, {{chained, true, false, false}}, true)) {
    return negative;
  }
  // The cache is asked only when an image is wanted, and before the offset and key are looked up
  // in the stream.
  if (!host.NeedsImage() || (engine && engine->ReadFromNegativeCache(*negative))) return negative;
  // The maker note's tag 4 where a writer put it there; the cameras' own
  // files give it in SRF2.
  const uint64 at = shared.fRawDataOffset ? shared.fRawDataOffset : wz_read_sony_srf2_data_offset(stream);
  if (at == 0) return nullptr;

  const uint32 key = wz_read_sony_row_key(stream);
  const uint64 width = model.width, height = model.height, length = stream.Length();
  // Testing the offset first keeps the unsigned subtraction from wrapping. For code 327 the frame
  // needs 3360 * 2 * 2460 = 16531200 bytes after the offset.
  if (at > length || width * 2 * height > length - at) dng_throw_end_of_file();
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  std::unique_ptr<dng_memory_block> bytes = host.Allocate(uint32(width * 2));
  std::vector<uint16> row(width);
  uint8* b = bytes->Buffer_T<uint8>();
  // Set after the offset and key lookups, which work on the same stream. The position itself was
  // covered by the length test above.
  stream.SetPositionUnchecked(at);
  // One key stream over the whole frame: each row carries on from the last.
  wz_sony_decipher decipher;
  decipher.Init(key);
  dng_pixel_buffer buffer;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(width);
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = row.data();
  for (uint32 r = 0; r < height; ++r) {
    // Polls for a cancelled job on rows 0, 64, 128 and so on.
    if ((r & 63) == 0) host.SniffForAbort();
    stream.ReadBytes(b, uint32(width * 2));
    // The count is the row's bytes in fours: 3360 samples are 6720 bytes, or 1680 units. Skipping
    // or reordering a row would put the key stream out of step for those after it.
    decipher.ApplyBytes(b, width / 2);
    // Samples are big-endian once deciphered: bytes 0x12, 0x34 become 0x1234 on any host.
    for (uint64 c = 0; c < width; ++c) row[c] = uint16(b[2 * c] << 8 | b[2 * c + 1]);
    buffer.fArea = dng_int_rect(int32(r), 0, int32(r) + 1, int32(width));
    image->Put(buffer);
  }
  negative->SetActiveArea(model.active);
  negative->SetMaskedAreas(1, &model.masked);
  // Measured from the deciphered image, so it has to come after the last row is stored.
  negative->SetBlackLevel(SonyMaskedMean(*image, model.masked));
  if (shared.fSonyBlockUnread) wz_warn_sony_block_unread(*negative);
  negative->SetWhiteLevel(16383);
  if (code == 327)
    wz_adopt_quad_raw_image(*negative, image, 0x9C9C9C9C);
  else
    wz_adopt_bayer_raw_image(*negative, image, 1);
  return negative;
}
