/*
 * Reads two unrelated layouts into negatives. For the block container, wz_parse_minolta_raw must
 * run first: it fills info.fMinoltaRaw and sets the magic that ReadMinoltaNegative insists on, and
 * that reader then describes the raw data with a directory it builds itself. ReadMamiyaNegative
 * works from the TIFF's own directories, with raw data in IFD 1 and a preview in IFD 2. Both set
 * crop and orientation first, leave early if metadata, a preview or a cached negative is enough,
 * and decode the raw data last.
 */
#include "raw/formats/wz_minolta_raw.h"

#include <algorithm>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// Wider than the 16-bit magic of a TIFF header, so the two cannot be equal.
constexpr uint32 kMinoltaMagic = 0x40008;
constexpr uint32 kMinoltaCFA = 32803;
constexpr uint32 kMinoltaBlockMRM = 0x004D524D;  // "\0MRM"
constexpr uint32 kMinoltaBlockPRD = 0x00505244;  // "\0PRD"
constexpr uint32 kMinoltaBlockWBG = 0x00574247;  // "\0WBG"
constexpr uint32 kMinoltaBlockTTW = 0x00545457;  // "\0TTW"

}  // namespace

bool wz_parse_minolta_raw(dng_host& host, dng_stream& stream, wz_info& info) {
  info.fMinoltaRaw = wz_minolta_raw();
  const uint64 length = stream.Length();
  if (length < 8) return false;
  // Filled locally and stored only at the end, so an early return leaves the cleared record in
  // info.
  wz_minolta_raw m;
  uint64 tiffAt = 0;
  {
    TempBigEndian order(stream);
    stream.SetPositionUnchecked(0);
    if (stream.ReadUInt32() != kMinoltaBlockMRM) return false;
    const uint64 end = 8 + uint64(stream.ReadUInt32());
    if (end > length) return false;
    m.fDataOffset = uint32(end);
    uint64 at = 8;
    // The position never passes the end, because size is checked against what is left after the
    // 8-byte header, so the unsigned difference cannot wrap. A block at 8 with size 24 leads on to
    // 40. A tail of fewer than 8 bytes is ignored.
    while (end - at >= 8) {
      stream.SetPositionUnchecked(at);
      const uint32 name = stream.ReadUInt32();
      const uint64 size = stream.ReadUInt32();
      if (size > end - at - 8) return false;
      // The reads below take exactly 24 bytes: 8 + 4 * 2 + 3 + 3 + 2. A longer block is fine,
      // since the step to the next one uses size.
      if (name == kMinoltaBlockPRD && size >= 24) {
        stream.Skip(8);  // the version
        m.fRawHeight = stream.ReadUInt16();
        m.fRawWidth = stream.ReadUInt16();
        m.fImageHeight = stream.ReadUInt16();
        m.fImageWidth = stream.ReadUInt16();
        m.fDataBits = stream.ReadUInt8();
        m.fPixelBits = stream.ReadUInt8();
        m.fStorage = stream.ReadUInt8();
        stream.Skip(3);
        m.fPattern = stream.ReadUInt16();
        m.fPresent = true;
      } else if (name == kMinoltaBlockWBG && size >= 12) {
        stream.Skip(4);
        for (uint32& w : m.fWhiteBalance) w = stream.ReadUInt16();
      } else if (name == kMinoltaBlockTTW && size >= 8) {
        tiffAt = at + 8;
      }
      at += 8 + size;
    }
  }
  if (!m.fPresent) return false;
  if (tiffAt != 0) {
    // The TIFF block's byte order is the data's.
    stream.SetPositionUnchecked(tiffAt);
    uint8 mark[2];
    stream.ReadBytes(mark, 2);
    m.fBigEndian = !(mark[0] == 'I' && mark[1] == 'I');
    try {
      // Back to the block's start: the two bytes just read belong to the TIFF header that Parse
      // expects.
      stream.SetPositionUnchecked(tiffAt);
      info.Parse(host, stream);
      info.PostParse(host);
    } catch (const dng_exception& e) {
      if (host.IsTransientError(e.ErrorCode())) throw;
    }
  }
  info.fMinoltaRaw = m;
  // Set after the parse, which records the TIFF block's own magic in the same field.
  info.fMagic = kMinoltaMagic;
  return true;
}

std::unique_ptr<wz_negative> ReadMinoltaNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  const wz_minolta_raw& m = info.fMinoltaRaw;
  if (info.fMagic != kMinoltaMagic || !m.fPresent || !info.fShared) return nullptr;
  const int32 code = wz_maker_model_code(info);
  if (code < 160 || code > 168) return nullptr;
  const uint32 W = m.fRawWidth, H = m.fRawHeight, w = m.fImageWidth, h = m.fImageHeight;
  // Later arithmetic rests on these bounds: W - w and H - h cannot wrap, and 10000 by 10000
  // samples of 16 bits are 200,000,000 bytes, which fits the 32-bit byte count.
  if (W > 10000 || H > 10000 || w < 16 || w > W || h < 16 || h > H) return nullptr;
  // The pixel size is 12 or, on the DYNAX 7D, 16 over packed 12-bit data:
  // the data size says how the samples are stored.
  if (m.fDataBits < 12 || m.fDataBits > 16 || (m.fPixelBits != 12 && m.fPixelBits != 16)) return nullptr;
  if ((m.fStorage != 0x59 && m.fStorage != 0x52) || m.fPattern < 1 || m.fPattern > 4) return nullptr;
  // Pattern code to phase, and the coefficients' cells for red, the two
  // greens and blue.
  static constexpr uint32 kPhase[4] = {1, 0, 2, 3};
  // Pattern 2 is phase 0, green red over blue green: red sits in cell 1, the greens in 0 and 3,
  // blue in 2, hence {1, 0, 3, 2}.
  static constexpr uint32 kCells[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 0, 3, 1}};
  const uint32 phase = kPhase[m.fPattern - 1];

  std::unique_ptr<wz_negative> negative = wz_make_maker_negative(host, info, code, "image/x-minolta-raw");
  uint32 left = (W - w) / 2, top = (H - h) / 2;
  // With even margins this starts the crop on a red cell: in phase 0 red lies in the odd columns,
  // so a left margin of 4 becomes 3. A margin of 0 stays, since the unsigned value would wrap.
  if ((phase == 0 || phase == 2) && left > 0) --left;
  if ((phase == 2 || phase == 3) && top > 0) --top;
  negative->SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(w, 1), dng_unsigned_rational(h, 1));
  wz_ifd0_base_orientation(*negative, info);

  if (wz_host* engine = dynamic_cast<wz_host*>(&host)) {
    const wz_shared& shared = info.Shared();
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    if (wz_read_preview_shortcut(*engine, stream, *negative,
                                 {{shared.fPreviewLength != 0 ? &jpeg : nullptr, true, true, true}}, true))
      return negative;
  }
  if (!host.NeedsImage()) return negative;
  // 'Linear' storage (0x59) packs 12-bit samples whatever the raw depth
  // says, as the other readers of these files take it; 'Padded' (0x52)
  // stores the raw depth's bits.
  const uint32 storedBits = m.fStorage == 0x59 ? 12 : m.fDataBits;
  const uint32* u = m.fWhiteBalance;
  const uint32* cell = kCells[m.fPattern - 1];
  // The coefficients are divisors, so a zero among them leaves the neutral unset. For pattern 1,
  // the values 512, 256, 256, 384 give 0.5, 1 and about 0.667.
  if (u[0] && u[1] && u[2] && u[3])
    negative->SetCameraNeutral(
        dng_vector_3(256.0 / u[cell[0]], 512.0 / (real64(u[cell[1]]) + u[cell[2]]), 256.0 / u[cell[3]]));
  if (wz_from_negative_cache(host, *negative)) return negative;

  wz_ifd raw;
  raw.fImageWidth = W;
  raw.fImageLength = H;
  raw.fBitsPerSample[0] = storedBits;
  raw.fPhotometricInterpretation = kMinoltaCFA;
  raw.fSamplesPerPixel = 1;
  raw.fCompression = 1;
  raw.SetSingleStrip();
  raw.fTileOffsetsCount = 1;
  raw.fTileOffset[0] = m.fDataOffset;
  raw.fTileByteCountsCount = 1;
  // Each row is rounded up to whole bytes: 3 samples of 12 bits are 36 bits, so 5 bytes.
  const uint64 bytes = (uint64(W) * storedBits + 7) / 8 * H;
  raw.fTileByteCount[0] = uint32(bytes);
  // The sizes come from the container: the data must all be there before
  // the image is made.
  if (m.fDataOffset > stream.Length() || bytes > stream.Length() - m.fDataOffset) dng_throw_end_of_file();
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(H), int32(W)), 1, ttShort);
  {
    TempBigEndian order(stream, m.fBigEndian);
    raw.ReadImage(host, stream, *image);
  }
  negative->SetWhiteLevel(code == 167 || code == 168 ? 4095 : 3965);
  wz_adopt_bayer_raw_image(*negative, image, phase);
  return negative;
}

std::unique_ptr<wz_negative> ReadMamiyaNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount < 2 || !wz_info_ifd(info, 1)) return nullptr;
  wz_shared& shared = info.Shared();
  if (wz_maker_model_code(info) != 159) return nullptr;
  const wz_ifd& raw = *wz_info_ifd(info, 1);
  if (raw.fPhotometricInterpretation != kMinoltaCFA || raw.fSamplesPerPixel != 1 || raw.fBitsPerSample[0] != 12 ||
      raw.fImageWidth < 16 || raw.fImageLength < 16)
    return nullptr;

  std::unique_ptr<wz_negative> negative = wz_make_maker_negative(host, info, 159, "image/x-mamiya-raw");
  negative->SetDefaultCropOrigin(dng_unsigned_rational(4, 1), dng_unsigned_rational(4, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(raw.fImageWidth - 8, 1),
                               dng_unsigned_rational(raw.fImageLength - 8, 1));
  wz_ifd0_base_orientation(*negative, info);
  if (!host.NeedsImage()) return negative;

  const real64 r = shared.fMamiyaWBRatios[0], b = shared.fMamiyaWBRatios[1];
  dng_vector neutral = shared.fAsShotNeutral;
  // Both ratios are divisors and must be positive. With r = 2 a red neutral of 0.5 becomes 0.25
  // and the red calibration 0.568359375. The neutral is a copy, so the shared record keeps its
  // value.
  if (r > 0 && b > 0) {
    if (neutral.Count() == 3) neutral[0] /= r, neutral[2] /= b;
    // Ratios far from 1 still set it: the back balances its own data.
    wz_set_calibration_rgb(*negative, 1.13671875 / r, 1, 1.35546875 / b);
  }
  if (neutral.Count() == 3 && neutral.MinEntry() > 0) negative->SetCameraNeutral(neutral);
  if (wz_from_negative_cache(host, *negative)) return negative;

  const wz_ifd* preview = wz_info_ifd(info, 2);
  if (host.ForPreview() && preview && preview->fPhotometricInterpretation == piRGB && preview->fBitsPerSample[0] == 8) {
    // The only candidate is measured by its longer side, as the final image is; if it is not
    // chosen, the raw data below is decoded.
    wz_preview_chooser chooser(host, std::max(negative->FinalWidth(), negative->FinalHeight()));
    chooser.AddCandidate(0, std::max(preview->fImageWidth, preview->fImageLength));
    if (chooser.BestIndex() == 0) {
      std::unique_ptr<dng_image> image =
          host.MakeImage(dng_int_rect(0, 0, int32(preview->fImageLength), int32(preview->fImageWidth)), 3, ttShort);
      preview->ReadImage(host, stream, *image);
      negative->SetWhiteLevel(249);
      negative->SetIsPreview(true);
      negative->SetStage1Image(std::move(image));
      // The image holds three full planes, so it must not be described as a mosaic still to be
      // interpolated.
      negative->ClearMosaicInfo();
      return negative;
    }
  }

  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(raw.fImageLength), int32(raw.fImageWidth)), 1, ttShort);
  raw.ReadImage(host, stream, *image);
  negative->SetWhiteLevel(4000);
  const real64* k = shared.fMakerBlackLevel;
  negative->SetQuadBlacks(k[0], k[1], k[2], k[3]);
  // The phase is fixed at 1, red green over green blue; no pattern is taken from the file.
  wz_adopt_bayer_raw_image(*negative, image, 1);
  return negative;
}
