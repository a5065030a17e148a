/*
 * Reads Samsung raw files whose sensor data lies in the third directory. The model code picks a
 * family, and the family decides the active area, crop, white level and way of unpacking.
 * ReadSamsungNegative settles all reasons to decline before it makes a negative, then applies
 * exposure and crop, tries a preview and the negative cache, and decodes the samples last. Black
 * levels and mosaic both use one phase counted from the active area's corner, so the two have to
 * be changed together.
 */
#include "raw/formats/wz_samsung_raw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/formats/wz_samsung_lens_correction.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// Models that share geometry and storage share a family; kSamsungNone makes the reader decline the
// file.
enum SamsungFamily { kSamsungNone, kSamsungEX1, kSamsungNX10, kSamsungNX100, kSamsungNX200, kSamsungWB2000 };

SamsungFamily SamsungFamilyOf(int32 code) {
  if (code == 315) return kSamsungEX1;
  if (code >= 318 && code <= 320) return kSamsungNX10;
  if (code == 322) return kSamsungNX100;
  // The codes do not run in family order: 321 belongs here although 322 is the NX100 family.
  if (code == 321 || (code >= 323 && code <= 325)) return kSamsungNX200;
  if (code == 326) return kSamsungWB2000;
  return kSamsungNone;
}

struct SamsungSize {
  uint32 w, h;
};
// Picture sizes grouped by shape. The smaller ones count as well, because the crop is taken from
// the full frame whatever size the camera saved its picture in: 1920 x 1280 selects the same crop
// as 4592 x 3056.
constexpr SamsungSize kSamsung32[] = {{4592, 3056}, {3872, 2592}, {3008, 2000}, {1920, 1280}};
constexpr SamsungSize kSamsung169[] = {{4592, 2584}, {3872, 2176}, {3008, 1688}, {1920, 1080}};
constexpr SamsungSize kSamsungSquare[] = {{3056, 3056}, {2592, 2592}, {2000, 2000}, {1280, 1280}};

template <size_t N>
bool SamsungListed(const SamsungSize (&list)[N], uint32 w, uint32 h) {
  return std::any_of(list, list + N, [w, h](const SamsungSize& s) { return s.w == w && s.h == h; });
}

void SamsungSetCrop(wz_samsung_layout& l, uint32 cropH, uint32 cropV, uint32 originH, uint32 originV) {
  l.cropH = cropH, l.cropV = cropV, l.originH = originH, l.originV = originV;
}

// The EX1's and WB2000's crop from the sensor area R by the picture size.
// A crop larger than R would put its origin before R: refused.
bool SamsungCropFromArea(const dng_int_rect& R, uint32 W, uint32 H, wz_samsung_layout& l) {
  const int64 rw = std::max<int64>(int64(R.r) - R.l, 0), rh = std::max<int64>(int64(R.b) - R.t, 0);
  // Starts from the whole of R, and a listed picture size then trims it about the centre. With R
  // 3648 x 2736, a picture of 3648 x 2432 moves the top down by 152, and 1920 x 1080 gives a
  // height of 2052 (16:9) and moves it by 342.
  int64 cw = rw, ch = rh, oh = R.l, ov = R.t;
  if (W == 3648 && (H == 2432 || H == 2048)) {
    ch = H;
  } else if (W == 2736 && H == 2736) {
    cw = ch = 2736;
  } else if (W == 1920 && H == 1080) {
    ch = 2052;
  }
  if (cw > rw || ch > rh) return false;
  oh += (rw - cw) / 2;
  ov += (rh - ch) / 2;
  // The origin is stored unsigned, where a negative value would wrap to a huge one.
  if (oh < 0 || ov < 0) return false;
  SamsungSetCrop(l, uint32(cw), uint32(ch), uint32(oh), uint32(ov));
  return true;
}

}  // namespace

bool wz_samsung_layout_for(int32 code, uint32 width, uint32 length, const dng_int_rect& S, uint32 W, uint32 H,
                           uint32 exifISO, wz_samsung_layout& l) {
  // The layout is reset first and filled in steps, so after a false return its contents may be
  // partial and must not be used.
  l = wz_samsung_layout();
  const int32 Wd = int32(width), L = int32(length);
  switch (SamsungFamilyOf(code)) {
    case kSamsungEX1:
      l.area = dng_int_rect(2, 0, L - 18, Wd - 6);
      l.phase = 1;
      if (!SamsungCropFromArea(S, W, H, l)) return false;
      break;
    case kSamsungWB2000: {
      l.phase = 1;
      dng_int_rect R = S;
      // The ISO here is the EXIF value as recorded, not the one halved for the exposure flag.
      if (exifISO < 1600) {
        l.area = dng_int_rect(2, 0, 2780, 3718);
      } else {
        l.area = dng_int_rect(8, 0, 2758, 3704);
        const int32 h = std::max(S.b - S.t, 0), w = std::max(S.r - S.l, 0);
        // At high ISO the maker's rectangle lends its size but not its place: it is centred in the
        // 2750 x 3704 area set above. A size of 2736 x 3648 lands at top 7, left 28.
        R.t = (2750 - h) / 2;
        R.l = (3704 - w) / 2;
        R.b = R.t + h;
        R.r = R.l + w;
      }
      if (!SamsungCropFromArea(R, W, H, l)) return false;
      break;
    }
    // A picture size outside the two lists is refused. The wide crop is centred in the 3:2 one: 10
    // + (3056 - 2584) / 2 = 246.
    case kSamsungNX10:
      l.area = dng_int_rect(2, 8, L, Wd - 10);
      if (SamsungListed(kSamsung32, W, H))
        SamsungSetCrop(l, 4592, 3056, 12, 10);
      else if (SamsungListed(kSamsung169, W, H))
        SamsungSetCrop(l, 4592, 2584, 12, 246);
      else
        return false;
      break;
    // Unlike the NX10 family, an unlisted size falls back to the 3:2 crop. The square one starts
    // at 14 + (4592 - 3056) / 2 = 782.
    case kSamsungNX100:
      l.area = dng_int_rect(4, 8, L, 4696);
      if (SamsungListed(kSamsung169, W, H))
        SamsungSetCrop(l, 4592, 2584, 14, 246);
      else if (SamsungListed(kSamsungSquare, W, H))
        SamsungSetCrop(l, 3056, 3056, 782, 10);
      else
        SamsungSetCrop(l, 4592, 3056, 14, 10);
      break;
    // The shape is judged by ratio, not by a list: 1.6 lies between 3:2 (1.5) and 16:9 (about
    // 1.78). The area is fixed, so a smaller frame fails the bounds test at the end.
    case kSamsungNX200:
      l.area = dng_int_rect(2, 46, 3672, 5574);
      l.phase = 0;
      // No recorded size (H of 0) keeps the 3:2 crop.
      if (H != 0 && real64(W) / H > 1.6)
        SamsungSetCrop(l, 5472, 3080, 35, 299);
      else if (H != 0 && W == H)
        SamsungSetCrop(l, 3648, 3648, 947, 15);
      else
        SamsungSetCrop(l, 5472, 3648, 35, 15);
      break;
    default: return false;
  }
  // The area must lie within the data it describes.
  return !l.area.IsEmpty() && l.area.t >= 0 && l.area.l >= 0 && l.area.b <= L && l.area.r <= Wd;
}

// The ISO expected here is the one already halved for the exposure flag. The EX1 level lies above
// the 12-bit range, so the caller caps it for 12-bit data.
uint32 wz_samsung_white_level(int32 code, uint32 iso) {
  switch (SamsungFamilyOf(code)) {
    case kSamsungEX1: return 15600;
    case kSamsungWB2000: return 3700;
    default: return iso <= 800 ? 3750 : 4095;
  }
}

namespace {

// Rows of `rowBytes` at the stream's position, each decoded by `decode`
// into the row's samples; the whole of them must be there first.
template <typename Decode>
void SamsungReadRows(dng_host& host, dng_stream& stream, dng_image& image, uint64 rowBytes, Decode decode) {
  const uint32 width = image.Bounds().Width(), height = image.Bounds().Height();
  const uint64 position = stream.Position(), length = stream.Length();
  // A position past the end is caught first, since the subtraction is unsigned and would wrap.
  if (position > length || rowBytes * height > length - position) dng_throw_end_of_file();
  if (width == 0 || height == 0) return;
  // Holds exactly one row of the image's width, so a decoder must not write more samples than the
  // column count it is given.
  std::unique_ptr<dng_memory_block> row = host.Allocate(uint64(width) * 2);
  std::vector<uint8> bytes(rowBytes);
  for (uint32 r = 0; r < height; ++r) {
    // The host may cancel the read at rows 0, 16, 32 and so on, which keeps the check cheap.
    if ((r & 15) == 0) host.SniffForAbort();
    stream.ReadBytes(bytes.data(), uint32(rowBytes));
    uint16* out = row->Buffer_T<uint16>();
    decode(bytes.data(), out, width);
    wz_put_sample_rows(image, r, 1, width, out);
  }
}

}  // namespace

void wz_read_samsung_packed12(dng_host& host, dng_stream& stream, dng_image& image) {
  const uint32 width = image.Bounds().Width();
  // A last odd sample takes two bytes: a width of 5 needs 2 * 3 + 2 = 8.
  SamsungReadRows(host, stream, image, uint64(width / 2) * 3 + (width & 1) * 2,
                  [](const uint8* b, uint16* out, uint32 columns) {
                    for (uint32 c = 0; c + 1 < columns; c += 2, b += 3) {
                      // The low nibble of the middle byte belongs to the first sample: the bytes
                      // 12 34 56 (hexadecimal) give 412 and 563.
                      out[c] = uint16((b[1] << 8 | b[0]) & 0xFFF);
                      out[c + 1] = uint16((b[2] << 4 | b[1] >> 4) & 0xFFF);
                    }
                    // The loop has left b at the two remaining bytes. Reading a third, as for a
                    // pair, would run past the row.
                    if (columns & 1) out[columns - 1] = uint16((b[1] << 8 | b[0]) & 0xFFF);
                  });
}

void wz_read_samsung_padded12(dng_host& host, dng_stream& stream, dng_image& image) {
  const uint32 width = image.Bounds().Width();
  // The last group is stored short, unlike in wz_read_packed12_padded, which expects whole groups.
  // A width of 14 takes 16 + 2 * 3 = 22 bytes here, not 32.
  const uint64 rowBytes = uint64(width / 10) * 16 + (uint64(width % 10) + 1) / 2 * 3;
  SamsungReadRows(host, stream, image, rowBytes, [](const uint8* b, uint16* out, uint32 columns) {
    for (uint32 c = 0; c < columns; ++c) {
      // Each sample is found from its column alone. Column 13 is in the second group, second pair:
      // its bytes start at 16 + 3 = 19, and being odd it is the pair's second sample.
      const uint8* pair = b + (c / 10) * 16 + (c % 10) / 2 * 3;
      out[c] = uint16(c % 2 ? (pair[1] & 0x0F) << 8 | pair[2] : pair[0] << 4 | pair[1] >> 4);
    }
  });
}

// A null result means the file is not one for this reader, and up to that point the parsed info is
// left with its EXIF record. Damaged or short sample data throws instead.
std::unique_ptr<wz_negative> ReadSamsungNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  // 42 is the TIFF magic number. Three directories are required because the first two are used
  // further down as well as the third.
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount < 3 || !info.fIFD[2]) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = shared.fModelCode;
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  const SamsungFamily family = SamsungFamilyOf(code);
  if (family == kSamsungNone) return nullptr;
  const wz_ifd* data = dynamic_cast<const wz_ifd*>(info.fIFD[2].get());
  const dng_int_rect S = shared.fMakerCropRect;
  if (!data || S.IsEmpty() || S.r > int32(data->fImageWidth) || S.b > int32(data->fImageLength)) return nullptr;
  const uint32 bits = data->fBitsPerSample[0];
  if (bits != 12 && bits != 14) return nullptr;
  // Read now because the EXIF record leaves the parsed info below. Without one the zeros choose
  // the low ISO layout for the WB2000, the 3:2 crop for the NX100 and NX200 families, and make the
  // NX10 family decline.
  const uint32 exifISO = info.fExif ? info.fExif->fISOSpeedRatings[0] : 0;
  const uint32 pictureW = info.fExif ? info.fExif->fPixelXDimension : 0;
  const uint32 pictureH = info.fExif ? info.fExif->fPixelYDimension : 0;
  wz_samsung_layout layout;
  if (!wz_samsung_layout_for(code, data->fImageWidth, data->fImageLength, S, pictureW, pictureH, exifISO, layout))
    return nullptr;
  const dng_int_rect& A = layout.area;
  // Settled before the negative takes the parsed EXIF record, which the
  // readers after this one need.
  if (S.t < A.t || S.l < A.l || S.b > A.b || S.r > A.r) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-samsung-raw");
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));

  // With the exposure flag, an EXIF ISO of 1600 counts as 800, which picks the white level 3750
  // instead of 4095.
  const uint32 iso = exifISO >> (shared.fSamsungExposureFlag ? 1 : 0);
  // A copy, so the tags overridden for reading do not change the parsed directory, whose CFA
  // pattern is needed again at the end.
  wz_ifd raw(*data);
  if (family == kSamsungNX10 || family == kSamsungNX100) {
    // 32803 is the colour filter array code and 1 means uncompressed: the samples of these
    // families are read that way whatever the directory says.
    raw.fPhotometricInterpretation = 32803;
    raw.fCompression = 1;
  }
  // The crop has to be in place before the preview shortcut and the lens correction, as both read
  // it from the negative.
  negative->SetDefaultCropSize(dng_unsigned_rational(layout.cropH, 1), dng_unsigned_rational(layout.cropV, 1));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(layout.originH, 1), dng_unsigned_rational(layout.originV, 1));
  if (family == kSamsungNX10 && iso >= 1600) negative->SetBaselineExposure(negative->BaselineExposure() + 0.2);
  // One stop more exposure goes with half the shadow scale, as a stop is a factor of two.
  if (shared.fSamsungExposureFlag) {
    negative->SetBaselineExposure(negative->BaselineExposure() + 1.0);
    negative->SetShadowScale(dng_unsigned_rational(1, 2));
  }
  if (family == kSamsungWB2000 && shared.fSamsungGain > 1) {
    const real64 gain = shared.fSamsungGain;
    // Adds to whatever was set above: a gain of 2 gives one stop more and halves the present
    // shadow scale, so together with the flag the scale ends at 1/4.
    negative->SetBaselineExposure(negative->BaselineExposure() + std::log2(gain));
    dng_unsigned_rational scale;
    scale.SetReal64(negative->ShadowScaleR().AsReal64() / gain, 100000);
    negative->SetShadowScale(scale);
  }
  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));

  // Null for a host of another class, which then gets neither the preview shortcut nor the cache.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine) {
    const wz_ifd* second = dynamic_cast<const wz_ifd*>(info.fIFD[1].get());
    const wz_ifd* chained =
        info.fChainedIFDCount > 1 ? dynamic_cast<const wz_ifd*>(info.fChainedIFD[1].get()) : nullptr;
    // A preview that was read ends the work here: the negative is returned without raw samples.
    if (wz_read_preview_shortcut(*engine, stream, *negative,
                                 {{second, true, true, false}, {chained, true, true, false}}, false))
      return negative;
  }
  if (!host.NeedsImage()) return negative;

  const real64* ratio = shared.fSamsungWBRatios;
  if (ratio[0] >= 0 && ratio[1] >= 0) {
    if (family == kSamsungNX200) {
      // A factor far from 1 is taken as unusable and leaves the calibration as it was. A ratio of
      // 0 gives infinity, which the upper bound rejects, and a first ratio of 3.0 gives about
      // 1.09.
      const real64 k = 3.271484375 / ratio[0], m = 1.350341796875 / ratio[1];
      if (k >= 0.8 && k <= 1.25 && m >= 0.8 && m <= 1.25) wz_set_calibration_rgb(*negative, k, 1, m);
    } else {
      wz_set_calibration_rgb(*negative, 1, 1, 1);
    }
  }
  wz_set_maker_neutral(*negative, shared);
  // Asked after the metadata is set and before the image is allocated, so a hit saves the whole
  // decode.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(raw.fImageLength), int32(raw.fImageWidth)), 1, ttShort);
  // 32769 data declared 12 bits in a strip shorter than 16-bit words.
  const bool padded12 = (family == kSamsungEX1 || family == kSamsungWB2000) && raw.fCompression == 32769 &&
                        raw.fBitsPerSample[0] == 12 &&
                        raw.fTileByteCount[0] < uint64(raw.fImageWidth) * raw.fImageLength * 2;
  {
    // Puts the stream's byte order back when the block ends, because some branches below switch it
    // to little-endian.
    TempBigEndian order(stream, stream.IsBigEndian());
    // For a frame 4000 wide and 3000 long, packed rows take 19,200,000 bytes against 24,000,000 as
    // 16-bit words, which is how the strip's byte count tells them apart.
    if (padded12) {
      // As the cameras write it: 12 bits packed, a pad byte after each ten.
      if (raw.fTileOffset[0] > stream.Length()) dng_throw_end_of_file();
      stream.SetPositionUnchecked(raw.fTileOffset[0]);
      wz_read_samsung_padded12(host, stream, *image);
    } else if ((family == kSamsungEX1 || family == kSamsungWB2000) && raw.fCompression == 32769) {
      // The strip is long enough for plain words, so the tags are rewritten to have it read as
      // uncompressed 16-bit little-endian samples.
      raw.fCompression = 1;
      raw.fSamplesPerPixel = 1;
      raw.fBitsPerSample[0] = 16;
      stream.SetLittleEndian(true);
      raw.ReadImage(host, stream, *image);
    } else if (family == kSamsungNX200) {
      raw.fSamplesPerPixel = 1;
      raw.fCompression = 1;
      stream.SetLittleEndian(true);
      // 12-bit samples are packed three bytes to a pair and need their own unpacking; 14-bit ones
      // are read as 16-bit words.
      if (bits == 12) {
        if (raw.fTileOffset[0] > stream.Length()) dng_throw_end_of_file();
        stream.SetPositionUnchecked(raw.fTileOffset[0]);
        wz_read_samsung_packed12(host, stream, *image);
      } else {
        raw.fBitsPerSample[0] = 16;
        raw.ReadImage(host, stream, *image);
      }
    } else {
      raw.ReadImage(host, stream, *image);
    }
  }

  // These codes are the NX100 and NX200 families. The record is asked through the negative, which
  // has owned it since the move above.
  if (code >= 321 && code <= 325) {
    const dng_utf8_string& lens = negative->Metadata().GetExif()->fLensID;
    if (!lens.Matches("1") && !lens.Matches("2") && !lens.Matches("3"))
      wz_add_samsung_lens_correction(shared, *negative, A);
  }
  negative->SetActiveArea(A);
  // The CFA directory's own CFAPattern, counted from the stored frame's
  // first sample.
  const uint32 phase = wz_ifd_bayer_phase(*data, uint32(A.t), uint32(A.l), layout.phase);
  // Blacks and mosaic must get the same phase, or the red black level would be subtracted from
  // cells of another colour.
  wz_set_colour_blacks(*negative, shared.fMakerBlackLevel, phase);
  // Packed 12-bit samples cannot exceed 4095, so the EX1 level of 15600 is capped there.
  negative->SetWhiteLevel(padded12 ? std::min(wz_samsung_white_level(code, iso), 4095u)
                                   : wz_samsung_white_level(code, iso));
  wz_adopt_bayer_raw_image(*negative, image, phase);
  return negative;
}
