/*
 * Turns a Sony raw file into a negative, with the model code deciding the accepted frame size,
 * crop, exposure and calibration. ReadSonyARWNegative first fills in the metadata and may return
 * there, when a preview, a cached negative or the metadata alone is enough. Otherwise it decodes
 * the samples by the raw kind the shared data names, then sets blacks and white level to match
 * that kind. The packed and block-coded kinds share one row loop that reads from the stream's
 * current position, so the stream must be placed at the data first.
 */
#include "raw/formats/wz_sony_arw.h"

#include <algorithm>
#include <bit>
#include <cstring>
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
#include "raw/formats/wz_sony_bit_reader.h"
#include "raw/formats/wz_sony_private.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"

namespace {

// Rows decoded per buffer; an abort is noticed at this interval too.
constexpr uint32 kSonyBand = 16;

// Checks the rows fit the stream, then fills the image band by band from
// rows of rowBytes decoded by unpack(row, samples of the rounded width).
template <typename Unpack>
void SonyReadRows(dng_image& image, dng_host& host, dng_stream& stream, uint64 rowBytes, uint64 columns,
                  Unpack unpack) {
  // The stream must already stand at the first row. The length check comes before the allocation,
  // so a truncated file ends in end of file without a band being allocated or a row written.
  const dng_int_rect& bounds = image.Bounds();
  const uint64 height = bounds.Height();
  const uint64 length = stream.Length(), position = stream.Position();
  if (position > length || rowBytes * height > length - position) dng_throw_end_of_file();
  if (bounds.IsEmpty()) return;
  std::unique_ptr<dng_memory_block> band = host.Allocate(columns * std::min<uint64>(height, kSonyBand) * 2);
  std::vector<uint8> row(rowBytes + 4, 0);  // room for a field read past the last byte
  for (uint64 top = 0; top < height; top += kSonyBand) {
    host.SniffForAbort();
    // The last band may be short: 2600 rows make 162 full bands and one of 8.
    const uint64 rows = std::min<uint64>(kSonyBand, height - top);
    for (uint64 r = 0; r < rows; ++r) {
      stream.ReadBytes(row.data(), uint32(rowBytes));
      unpack(row.data(), band->Buffer_T<uint16>() + r * columns);
    }
    dng_pixel_buffer buffer;
    buffer.fArea = dng_int_rect(bounds.t + int32(top), bounds.l, bounds.t + int32(top + rows), bounds.r);
    buffer.fPlanes = 1;
    buffer.fColStep = 1;
    // The row step is the decoded width, not the image's, so samples that only fill up a group are
    // stepped over. A 4600-wide row in groups of 32 decodes to 4608 samples, and the last 8 are
    // never copied.
    buffer.fRowStep = int32(columns);
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = band->Buffer();
    image.Put(buffer);
  }
}

// Whether the raw directory's size is the one expected for the model. The first group that holds
// the code decides, so a code belongs in one group only.
bool SonySizeFits(int32 code, uint32 width, uint32 height) {
  static const int32 kGroups[][6] = {{331},
                                     {332, 334, 337, 338},
                                     {333, 335, 343, 344},
                                     {336, 345},
                                     {339},
                                     {340, 341, 346, 347, 348, 354},
                                     {342, 349, 355, 357},
                                     {350, 351, 352, 356, 358},
                                     {353, 359, 360},
                                     {361}};
  // Row g is the size for row g of kGroups, so both tables must keep the same order; the g == 3
  // test below depends on that position as well.
  static const uint32 kSizes[][2] = {{4288, 2856}, {3880, 2600}, {4600, 3064}, {6080, 4048}, {4288, 2858},
                                     {4608, 3072}, {4928, 3280}, {4928, 3276}, {6048, 4024}, {5504, 3672}};
  for (size_t g = 0; g < std::size(kGroups); ++g)
    for (int32 c : kGroups[g])
      if (c == code) {
        if (width == kSizes[g][0] && height == kSizes[g][1]) return true;
        return g == 3 && width == 4032 && height == 2672;  // the A900 and A850 in APS-C mode
      }
  return false;
}

// Red and blue calibration numerators; none for the identity bodies.
bool SonyCalibrationNumerators(int32 code, real64& red, real64& blue) {
  struct Row {
    int32 codes[6];
    real64 red, blue;
  };
  // The unused code slots are zero and match nothing, because the reader admits only codes 331 to
  // 361. Red and blue are written only when a row matches, so callers must test the result before
  // using them.
  static const Row kRows[] = {{{331}, 2.2578125, 1.41015625},
                              {{332, 334, 337, 338}, 1.7109375, 1.69921875},
                              {{333, 335, 343, 344}, 2.5, 1.6875},
                              {{339}, 2.30078125, 1.30859375},
                              {{340, 341}, 2.45703125, 1.375},
                              {{342, 357}, 2.578125, 1.5390625},
                              {{345}, 2.6875, 1.3203125},
                              {{347, 348}, 2.19921875, 1.3671875},
                              {{353, 359, 360, 361}, 2.6328125, 1.39453125},
                              {{354}, 2.3203125, 1.4609375},
                              {{355}, 2.66015625, 1.53515625},
                              {{349, 350, 351, 352, 356, 358}, 2.546875, 1.59375}};
  for (const Row& row : kRows)
    for (int32 c : row.codes)
      if (c == code) {
        red = row.red;
        blue = row.blue;
        return true;
      }
  return false;
}

void SonySetCrop(dng_negative& negative, uint32 width, uint32 height, uint32 left, uint32 top) {
  negative.SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  negative.SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
}

// Works relative to the value already on the negative, so the model defaults must be applied
// first, and a second call would lower it again.
void SonyLowerExposure(dng_negative& negative, real64 stops) {
  negative.SetBaselineExposure(negative.BaselineExposure() - stops);
}

// The crop of the later bodies from the maker's rectangle; false when the
// rectangle cannot be used.
bool SonyCropFromRectangle(wz_negative& negative, const wz_shared& shared, const dng_ifd& ifd, int32 code) {
  // The negative must already have its EXIF, which is read here without a check; SonyPlace tests
  // for it before calling.
  const dng_int_rect& r = shared.fMakerCropRect;
  // Once top and left are known to be at least 0 and the rectangle is not empty, right and bottom
  // are positive, so the unsigned comparisons cannot wrap.
  if (r.IsEmpty() || r.t < 0 || r.l < 0 || uint32(r.r) > ifd.fImageWidth || uint32(r.b) > ifd.fImageLength)
    return false;
  const uint32 W = r.Width(), H = r.Height();
  const uint32 exifWidth = negative.Exif().fPixelXDimension, exifHeight = negative.Exif().fPixelYDimension;
  // This body keeps the whole rectangle as its default crop and expresses a smaller recorded
  // picture as a centred user crop, in fractions of the rectangle. With H = 3648 and a picture
  // height of 3080, dy is 284, giving 284/3648 to 3364/3648. An odd difference leaves the spare
  // row or column at the bottom or right, and a difference of one pixel rounds to no offset.
  if (code == 361) {
    if (exifWidth == 0 || exifHeight == 0 || exifWidth > W || exifHeight > H) return false;
    SonySetCrop(negative, W, H, uint32(r.l), uint32(r.t));
    const uint32 dx = (W - exifWidth) / 2, dy = (H - exifHeight) / 2;
    if (dx != 0 || dy != 0) {
      negative.SetDefaultUserCrop(dng_unsigned_rational(dy, H), dng_unsigned_rational(dx, W),
                                  dng_unsigned_rational(dy + exifHeight, H), dng_unsigned_rational(dx + exifWidth, W));
    }
    return true;
  }
  // The height of the wide picture format for the body. Codes up to 346 are settled in SonyPlace's
  // switch, so 2576 remains for 347, 348 and 354.
  uint32 s = 2576;
  if (code == 349 || code == 350 || code == 351 || code == 352 || code == 355 || code == 356 || code == 357 ||
      code == 358)
    s = 2760;
  else if (code == 353 || code == 359 || code == 360)
    s = 3376;
  // A picture recorded at the wide height keeps the full width and is centred vertically: with H =
  // 3264 and s = 2760 the crop starts 252 rows below the rectangle's top. Any other height uses
  // the whole rectangle.
  if (exifHeight == s && H >= s)
    SonySetCrop(negative, W, s, uint32(r.l), uint32(r.t) + (H - s) / 2);
  else
    SonySetCrop(negative, W, H, uint32(r.l), uint32(r.t));
  return true;
}

// The crops and exposure of step by model; false when the maker's rectangle
// is wanted and unusable.
bool SonyPlace(dng_host& host, wz_negative& negative, const wz_shared& shared, const dng_ifd& ifd, int32 code) {
  // Without EXIF the height and ISO are 0: the fixed crops below then take their full-height form,
  // and the ISO tests treat the file as low ISO and lower the exposure.
  const bool hasExif = negative.Metadata().GetExif() != nullptr;
  const uint32 exifHeight = hasExif ? negative.Exif().fPixelYDimension : 0;
  const uint32 iso = hasExif ? negative.ExifISOSpeed() : 0;
  const bool wanted = host.NeedsMeta() || host.NeedsImage();
  switch (code) {
    case 331:
      // A recorded height in this narrow range marks the wide format, whose crop is centred in the
      // full one: 4 + (2848 - 2400) / 2 = 228. The next two groups of bodies follow the same
      // pattern.
      if (exifHeight >= 2400 && exifHeight <= 2408)
        SonySetCrop(negative, 4272, 2400, 4, 228);
      else
        SonySetCrop(negative, 4272, 2848, 4, 4);
      return true;
    case 332:
    case 334:
    case 337:
    case 338:
      if (exifHeight >= 2176 && exifHeight <= 2184)
        SonySetCrop(negative, 3872, 2176, 3, 212);
      else
        SonySetCrop(negative, 3872, 2592, 3, 4);
      return true;
    case 333:
    case 335:
    case 343:
    case 344:
      if (exifHeight >= 2576 && exifHeight <= 2584)
        SonySetCrop(negative, 4592, 2576, 4, 244);
      else
        SonySetCrop(negative, 4592, 3056, 4, 4);
      return true;
    case 336:
    case 345:
      // 4032 is the width of the smaller frame that SonySizeFits also admits for these two bodies.
      if (ifd.fImageWidth == 4032)
        SonySetCrop(negative, 3984, 2656, 12, 8);
      else
        SonySetCrop(negative, 6048, 4032, 12, 8);
      if (iso <= 199) SonyLowerExposure(negative, 0.7);
      return true;
    case 339:
      SonySetCrop(negative, 4272, 2848, 8, 7);
      if (iso <= 199) SonyLowerExposure(negative, 0.7);
      return true;
    case 340:
    case 346:
      SonySetCrop(negative, 4592, 3056, 8, 8);
      if (iso <= 199) SonyLowerExposure(negative, 0.7);
      return true;
    case 341:
      SonySetCrop(negative, 4592, 3056, 8, 8);
      if (iso < 200) SonyLowerExposure(negative, 0.7);
      // Replaces the full crop just set, moving the top by half the lost height: 8 + (3056 - 2576)
      // / 2 = 248. A host that wants neither metadata nor image keeps the full crop.
      if (wanted && exifHeight == 2576) SonySetCrop(negative, 4592, 2576, 8, 248);
      return true;
    case 342:
      SonySetCrop(negative, 4912, 3264, 8, 8);
      if (wanted && exifHeight == 2760) SonySetCrop(negative, 4912, 2760, 8, 260);
      return true;
    default: break;
  }
  // Codes from 347 up arrive here. This adjustment comes before the early return, so it applies
  // whatever the host asked for.
  if (code == 360 && iso < 100) SonyLowerExposure(negative, 0.6666666666666666);
  // The rectangle is needed only when metadata or an image is wanted; otherwise a file with an
  // unusable rectangle is still accepted.
  if (!wanted) return true;
  return hasExif && SonyCropFromRectangle(negative, shared, ifd, code);
}

// The camera's noise reduction from its processing mode, known only from
// ISO 1600 up and for some bodies; -1 when not known.
int32 SonyNoiseReductionApplied(const wz_negative& negative, int32 code, uint32 mode) {
  if (!negative.Metadata().GetExif() || negative.ExifISOSpeed() < 1600) return -1;
  if (code == 331) return 1;
  // For these two bodies modes 1 to 3 count as applied; for those reaching the last line only mode
  // 2 does, and modes 1 and 3 stay unknown.
  if (code == 336 || code == 345) return mode == 0 ? 0 : mode <= 3 ? 1 : -1;
  if (code == 342 || code > 346) return -1;
  return mode == 2 ? 1 : mode == 0 ? 0 : -1;
}

// Brings a black level to the scale of the decoded samples and holds it within the 14-bit range.
real64 SonyBlack(real64 level, real64 scale) { return std::clamp(level * scale, 0.0, 16383.0); }

}  // namespace

void wz_read_sony_packed12(dng_image& image, dng_host& host, dng_stream& stream, bool mostSignificantFirst) {
  // An odd width is rounded up to a whole pair, so its last sample still takes three bytes and the
  // surplus one is dropped by the row step.
  const uint64 width = image.Bounds().Width(), pairs = (width + 1) / 2;
  SonyReadRows(image, host, stream, pairs * 3, pairs * 2, [pairs, mostSignificantFirst](const uint8* b, uint16* out) {
    // The bytes 12 34 56 (hex) give 123 and 456 in this order, and 412 and 563 in the other.
    if (mostSignificantFirst) {
      for (uint64 p = 0; p < pairs; ++p, b += 3) {
        *out++ = uint16(b[0] << 4 | b[1] >> 4);
        *out++ = uint16((b[1] & 0x0F) << 8 | b[2]);
      }
      return;
    }
    for (uint64 p = 0; p < pairs; ++p, b += 3) {
      *out++ = uint16(b[0] | (b[1] & 0x0F) << 8);
      *out++ = uint16(b[1] >> 4 | b[2] << 4);
    }
  });
}

// Decodes 16 bytes into 16 samples of 11 bits: 30 bits hold the maximum, the minimum and their two
// positions, and the remaining 98 bits hold fourteen 7-bit steps above the minimum.
void wz_sony_arw2_block(const uint8* block, uint16 out[16]) {
  // The block as two little-endian words; every field is then a shift.
  uint64 lo, hi;
  std::memcpy(&lo, block, 8);
  std::memcpy(&hi, block + 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    lo = __builtin_bswap64(lo);
    hi = __builtin_bswap64(hi);
  }
  const uint32 maximum = uint32(lo) & 0x7FF, minimum = uint32(lo >> 11) & 0x7FF;
  const uint32 maxAt = uint32(lo >> 22) & 15, minAt = uint32(lo >> 26) & 15;
  // A maximum below the minimum counts as no spread, which keeps the subtraction from wrapping.
  const uint32 spread = maximum > minimum ? maximum - minimum : 0;
  // The smallest shift that brings the spread under 128 (at most 4 for 11 bits).
  const uint32 width = uint32(std::bit_width(spread));
  // A spread of 300 needs 9 bits, so the shift is 2 and the steps reach up to 127 * 4 = 508 above
  // the minimum. A spread of 127 needs no shift.
  const uint32 shift = width > 7 ? width - 7 : 0;
  // The fourteen 7-bit steps from bit 30 on: seven in bits 30..78, seven in
  // 79..127. When the two positions coincide, fourteen steps meet fifteen
  // places: the last place keeps the minimum rather than whatever was there.
  const uint64 first = lo >> 30 | hi << 34, second = hi >> 15;
  // Minimum plus shifted step can pass 11 bits, so the sums are held at 2047; wz_read_sony_arw2
  // uses the results as indexes into a table of 2048 entries.
  uint16 steps[16];
  for (uint32 k = 0; k < 7; ++k) {
    steps[k] = uint16(std::min<uint32>(minimum + ((uint32(first >> (7 * k)) & 127) << shift), 2047));
    steps[7 + k] = uint16(std::min<uint32>(minimum + ((uint32(second >> (7 * k)) & 127) << shift), 2047));
  }
  // Both spare entries need a value: when the two positions are both 15, the loop below reads
  // steps[14] for place 14 and steps[15] for place 15.
  steps[14] = steps[15] = uint16(minimum);
  uint32 step = 0;
  for (uint32 i = 0; i < 16; ++i) {
    out[i] = steps[step];
    // The index stands still at the two special places, which receive a step only until they are
    // overwritten below. With the maximum at 0 and the minimum at 2, places 1 and 3 get steps 0
    // and 1.
    step += i != maxAt && i != minAt;
  }
  out[maxAt] = uint16(maximum);
  // Written last, so the minimum wins when both positions are the same.
  out[minAt] = uint16(minimum);
}

// Expands an 11-bit value to 14 bits through five straight segments. Entries 0 to 3 are the
// segments' upper ends, in units of value * 8 and tested in rising order; entries 4 to 7 are the
// offsets of the second to fifth. In the first segment 100 becomes 800 / 4 = 200.
uint16 wz_sony_arw2_curve(const uint16 curve[8], uint32 value) {
  // Signed, so that an offset larger than m gives a negative result, which the clamp turns into 0.
  const int64 m = int64(value) * 8;
  int64 v;
  if (m <= curve[0])
    v = m / 4;
  else if (m <= curve[1])
    v = (m - curve[4]) / 2;
  else if (m <= curve[2])
    v = m - curve[5];
  else if (m <= curve[3])
    v = 2 * (m - curve[6]);
  else
    v = 4 * (m - curve[7]);
  return uint16(std::clamp<int64>(v, 0, 0x3FFF));
}

void wz_read_sony_arw2(const wz_shared& shared, dng_image& image, dng_host& host, dng_stream& stream) {
  // A group is 32 bytes for 32 pixels, so a row takes as many bytes as it has rounded-up columns:
  // 6048 pixels are 189 groups.
  const uint64 groups = (uint64(image.Bounds().Width()) + 31) / 32;
  uint16 curve[8];
  std::copy_n(shared.fSonyCurve, 8, curve);
  std::vector<uint16> table(2048);
  // The curve is worked out once per possible 11-bit value, so each sample costs just a lookup.
  for (uint32 v = 0; v < 2048; ++v) table[v] = wz_sony_arw2_curve(curve, v);
  SonyReadRows(image, host, stream, groups * 32, groups * 32, [&](const uint8* b, uint16* out) {
    for (uint64 g = 0; g < groups; ++g, b += 32, out += 32) {
      uint16 even[16], odd[16];
      // The two blocks of a group interleave: the first holds the even columns and the second the
      // odd ones, which are neighbours of the same colour in a Bayer row.
      wz_sony_arw2_block(b, even);
      wz_sony_arw2_block(b + 16, odd);
      for (uint32 i = 0; i < 16; ++i) {
        out[2 * i] = table[even[i]];
        out[2 * i + 1] = table[odd[i]];
      }
    }
  });
}

std::unique_ptr<wz_negative> ReadSonyARWNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  // At least one directory is required because fIFD[0] is read further down for the orientation.
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount == 0) return nullptr;
  wz_shared& shared = info.Shared();
  const int32 code = shared.fModelCode;
  if (shared.fSonyPrivateOffset == 0 || (shared.fSonyPrivateVersion >> 24) != 3 || code < 331 || code > 361)
    return nullptr;
  const dng_ifd* raw = nullptr;
  // There is no break, so the last directory with subfile type 0 is the one used.
  for (uint32 i = 0; i < info.fIFDCount; ++i)
    if (info.fIFD[i] && info.fIFD[i]->fNewSubFileType == 0) raw = info.fIFD[i].get();
  if (!raw || !SonySizeFits(code, raw->fImageWidth, raw->fImageLength) || raw->fPhotometricInterpretation != 32803 ||
      raw->fSamplesPerPixel != 1)
    return nullptr;
  const uint32 width = raw->fImageWidth, height = raw->fImageLength;
  const uint64 dataAt = raw->fTileOffset[0];

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  // The EXIF moves to the negative here, and the crop, exposure and noise steps below read it from
  // there, so this must stay ahead of them.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));
  if (!SonyPlace(host, *negative, shared, *raw, code)) return nullptr;

  const uint32 mode = shared.fSonyProcessingMode;
  if (mode >= 1 && mode <= 3) {
    wz_noise_profile_adjust adjust;
    adjust.fMode = mode;
    negative->SetNoiseProfileAdjust(adjust);
  }
  // An unknown state (-1) is left unset, which keeps it distinct from a recorded 0, meaning none
  // was applied.
  if (const int32 applied = SonyNoiseReductionApplied(*negative, code, mode); applied >= 0) {
    negative->SetNoiseReductionApplied(dng_unsigned_rational(uint32(applied), 1));
  }

  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8) {
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));
  }
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && wz_read_preview_shortcut(*engine, stream, *negative, {{first, true, true, false}}, true)) {
    return negative;
  }
  // From here on the work serves the image alone: calibration, neutral, samples and levels.
  if (!host.NeedsImage()) return negative;

  if (code == 336 || code == 346) {
    wz_set_calibration_rgb(*negative, 1, 1, 1);
  } else if (real64 redNumerator, blueNumerator; SonyCalibrationNumerators(code, redNumerator, blueNumerator) &&
                                                 shared.fSonyRatio[0] > 0 && shared.fSonyRatio[1] > 0) {
    // The body's nominal numerator over the file's ratio gives this unit's deviation. For code 331
    // a red ratio of 2 gives about 1.13 and is accepted; 1.5 gives about 1.51, and one value
    // outside 0.8 to 1.25 discards both.
    const real64 red = redNumerator / shared.fSonyRatio[0], blue = blueNumerator / shared.fSonyRatio[1];
    if (red >= 0.8 && red <= 1.25 && blue >= 0.8 && blue <= 1.25) wz_set_calibration_rgb(*negative, red, 1, blue);
  }
  wz_set_maker_neutral(*negative, shared);
  // A cache hit skips decoding and the level settings that follow.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  if (dataAt > stream.Length()) dng_throw_end_of_file();
  stream.SetPositionUnchecked(dataAt);
  // The values for 12-bit data; the 14-bit kind changes the white level, and the 3880-column kind
  // changes the phase.
  uint32 white = 4095, phase = 1;
  switch (shared.fSonyRawKind) {
    case 1: wz_read_sony_packed12(*image, host, stream, raw->fCompression == 1); break;
    case 2:
      white = (code >= 339 && code <= 342) || code >= 346 ? 16300 : 16383;
      wz_read_sony_arw2(shared, *image, host, stream);
      break;
    case 3:
      // The column decoders know only their own sizes: a body of another
      // size claiming this kind has bad data, not a program fault.
      if (width != (code == 333 || code == 335 || code == 343 || code == 344 ? 4600u : 3880u)) dng_throw_bad_format();
      if (code == 333 || code == 335 || code == 343 || code == 344) {
        wz_decode_sony_columns_4600(host, stream, *image);
        image->Trim(dng_int_rect(0, 0, int32(height), int32(width) - 1));
      } else {
        wz_decode_sony_columns_3880(host, stream, *image);
        // Dropping the first column makes every row start with its other colour, hence phase 0.
        // The 4600-column case loses only its last column and keeps phase 1.
        image->Trim(dng_int_rect(0, 1, int32(height), int32(width) - 1));
        phase = 0;
      }
      break;
    default: dng_throw_bad_format();
  }
  real64 b[4] = {shared.fMakerBlackLevel[0], shared.fMakerBlackLevel[1], shared.fMakerBlackLevel[2],
                 shared.fMakerBlackLevel[3]};
  // The scale is taken from the mean of the file's own four levels, before any substitute replaces
  // them.
  real64 blackScale = wz_sony_black_scale(shared, white, (b[0] + b[1] + b[2] + b[3]) / 4);
  if (b[0] <= 0 && shared.fSonyBlockUnread) {
    // Without its block the file has no blacks; the bodies' own level keeps
    // the shadows from lifting (12-bit data 128, 14-bit data 512).
    blackScale = 1;
    for (real64& v : b) v = wz_sony_body_black(white);
    wz_warn_sony_block_unread(*negative);
  }
  // When the first level is not positive, no blacks are set. The order of the four must agree with
  // the phase passed on below.
  if (b[0] > 0) {
    // The first column trimmed moves each row's two colours.
    if (phase == 1)
      negative->SetQuadBlacks(SonyBlack(b[0], blackScale), SonyBlack(b[1], blackScale), SonyBlack(b[2], blackScale),
                              SonyBlack(b[3], blackScale));
    else
      negative->SetQuadBlacks(SonyBlack(b[1], blackScale), SonyBlack(b[0], blackScale), SonyBlack(b[3], blackScale),
                              SonyBlack(b[2], blackScale));
  }
  negative->SetWhiteLevel(white);
  wz_adopt_bayer_raw_image(*negative, image, phase);
  return negative;
}
