/*
 * Builds a wz_negative from a Fujifilm RAF file for model codes 65 to 95. ReadFujifilmNegative
 * maps the code to a row of a frame table and returns nullptr when the file's sizes or mode do not
 * match that row; missing data or a bad compressed frame throws instead. A FujiState carries the
 * row's choices through the helpers: crop and scale first, then the exposure rules, then centring,
 * which needs the crop size the others set. Samples are 16-bit words or packed 12-bit pairs, read
 * from the file or from an inflated buffer. The image is then trimmed, given its levels, turned
 * where needed and handed to the negative.
 */
#include "raw/formats/wz_fuji_reader.h"

#include <bzlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_fuji_lens_correction.h"
#include "raw/formats/wz_fuji_raf.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_nikon_decoder.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"

namespace {

// Indexes kFujiFrames, so the two must keep the same order. Several model codes can share a row.
enum FujiRow : uint32 {
  kFujiS2,
  kFujiF7,
  kFujiS50,
  kFujiS51,
  kFujiS70,
  kFujiSR,
  kFujiE9,
  kFujiS52,
  kFujiS60,
  kFujiS100,
  kFujiHS10,
  kFujiEXR,
  kFujiX100,
  kFujiX10,
  kFujiXP1,
  kFujiS200,
};

struct FujiRational {
  uint32 n, d;
  dng_unsigned_rational R() const { return dng_unsigned_rational(n, d); }
};

// Frame size and trim describe the image as stored, the crop the image after trimming and turning.
// Rectangles run top, left, bottom, right: the first row's trim (24, 32, 2168, 2912) keeps 2144
// rows of 2880 columns. A cropH of 0 leaves the crop size to the row rules.
struct FujiFrame {
  uint32 w, h;
  dng_int_rect trim;  // empty: the whole frame
  uint32 white;
  uint32 cropH, cropV;
  bool centred;
  FujiRational originH, originV;
  FujiRational scaleH, scaleV;  // 0/0: set by the mode
  FujiRational best;
};

// The zero denominator of kByMode tells SetFujiCrop to leave the scale to ApplyFujiRowRules. kNone
// fills the origin of centred rows, where it is not read.
constexpr FujiRational kOne{1, 1}, kByMode{0, 0}, kNone{0, 1};
const dng_int_rect kWhole;

const FujiFrame kFujiFrames[] = {
    {2944,
     2192,
     dng_int_rect(24, 32, 2168, 2912),
     4095,
     2848,
     2128,
     false,
     {18, 1},
     {15, 2},
     {3024, 4256},
     {3024, 2128},
     {4256, 3024}},
    {1472,
     2168,
     dng_int_rect(0, 16, 2168, 1456),
     16383,
     2128,
     1416,
     true,
     kNone,
     kNone,
     {2048, 2832},
     {2048, 1416},
     {2832, 2048}},
    {1472,
     2160,
     dng_int_rect(4, 24, 2156, 1448),
     16383,
     2120,
     1408,
     true,
     kNone,
     kNone,
     {2048, 2816},
     {2048, 1408},
     {2816, 2048}},
    {2304, 1740, dng_int_rect(6, 0, 1740, 2304), 16383, 2272, 1704, true, kNone, kNone, kOne, kOne, kOne},
    {2048, 3080, kWhole, 16383, 3040, 2024, true, kNone, kNone, {2848, 4048}, {2848, 2024}, {4048, 2848}},
    {4352,
     1444,
     dng_int_rect(2, 32, 1442, 4320),
     16383,
     4256,
     1424,
     false,
     {17, 1},
     {9, 1},
     {2016, 2820},
     {2016, 1410},
     {2820, 2016}},
    {2512,
     3688,
     dng_int_rect(0, 32, 3688, 2478),
     16383,
     3648,
     2432,
     true,
     kNone,
     kNone,
     {3488, 4864},
     {3488, 2432},
     kOne},
    {1904,
     2776,
     dng_int_rect(0, 30, 2776, 1874),
     16383,
     2736,
     1824,
     true,
     kNone,
     kNone,
     {2592, 3648},
     {2592, 1824},
     kOne},
    {4224,
     1544,
     dng_int_rect(0, 64, 1544, 4160),
     16383,
     4048,
     1518,
     true,
     kNone,
     kNone,
     {2848, 4048},
     {2848, 2024},
     kOne},
    {5600,
     2060,
     dng_int_rect(0, 64, 2060, 5536),
     16383,
     5440,
     2040,
     true,
     kNone,
     kNone,
     {3840, 5440},
     {3840, 2720},
     kOne},
    {3664, 2742, kWhole, 3900, 3648, 2736, false, {0, 1}, {0, 1}, kOne, kOne, kOne},
    {3328, 2464, dng_int_rect(0, 34, 2464, 3296), 3900, 3248, 2436, true, kNone, kNone, kByMode, kByMode, kOne},
    {4448, 2870, kWhole, 4000, 4288, 2848, false, {10, 1}, {11, 1}, kOne, kOne, kOne},
    {2944, 2144, dng_int_rect(0, 48, 2144, 2896), 4000, 2816, 2116, true, kNone, kNone, kByMode, kByMode, kOne},
    {5120, 3288, dng_int_rect(0, 0, 3288, 4952), 4094, 0, 0, true, kNone, kNone, kOne, kOne, kOne},
    {2880, 2128, dng_int_rect(0, 28, 2128, 2852), 16250, 2808, 2108, true, kNone, kNone, kByMode, kByMode, kOne},
};

// Model codes 65..95 in order.
constexpr FujiRow kFujiRowOfCode[31] = {
    kFujiS2,  kFujiF7,  kFujiS50, kFujiS51, kFujiS51,  kFujiS70, kFujiF7,  kFujiF7,  kFujiS70,  kFujiS70,  kFujiSR,
    kFujiE9,  kFujiS52, kFujiE9,  kFujiE9,  kFujiE9,   kFujiS60, kFujiSR,  kFujiSR,  kFujiS100, kFujiHS10, kFujiEXR,
    kFujiEXR, kFujiEXR, kFujiEXR, kFujiEXR, kFujiX100, kFujiX10, kFujiXP1, kFujiX10, kFujiS200,
};

// Codes that some rule tests directly, beside the row. Codes 87 and 90 both use the EXR row, for
// example, but only 87 gets the dynamic-range rise there.
enum : int32 {
  kCodeS7000 = 70,
  kCodeS20Pro = 71,
  kCodeF710 = 72,
  kCodeS9100 = 79,
  kCodeIS1 = 80,
  kCodeS6000 = 81,
  kCodeS5Pro = 82,
  kCodeISPro = 83,
  kCodeHS30 = 87,
  kCodeF770 = 90,
  kCodeX100 = 91,
  kCodeX10 = 92,
  kCodeXPro1 = 93,
  kCodeXS1 = 94,
};

// Rows whose stored image is mirrored and turned by 90 degrees. The raw orientation, the centring
// and the final rotation all ask here, so that they agree about which side is the width.
bool FujiTransposed(FujiRow row) {
  return row == kFujiF7 || row == kFujiS50 || row == kFujiS70 || row == kFujiE9 || row == kFujiS52;
}

// Daylight red and blue ratios the calibration is measured against.
bool FujiDaylight(int32 code, real64& dr, real64& db) {
  struct Entry {
    int32 code;
    real64 r, b;
  };
  static const Entry kTable[] = {
      {66, 1.7875, 1.5},
      {71, 1.7875, 1.5},
      {72, 1.7875, 1.5},
      {67, 2.05, 1.65},
      {68, 1.5, 1.525},
      {69, 1.5, 1.525},
      {70, 1.8625, 1.5875},
      {73, 1.5875, 1.3625},
      {74, 1.5875, 1.3625},
      {76, 1.68125, 1.303125},
      {77, 1.58125, 1.296875},
      {78, 1.5875, 1.3125},
      {79, 1.45, 1.271875},
      {81, 1.4136904761904763, 1.4791666666666667},
      {84, 1.568452380952381, 1.8392857142857142},
      {92, 1.956386292834891, 1.64797507788162},
      {94, 1.956386292834891, 1.64797507788162},
      {93, 2.1456953642384105, 1.5},
  };
  // A code without an entry returns false and leaves dr and db alone; the caller then sets no
  // calibration.
  for (const Entry& e : kTable)
    if (e.code == code) {
      dr = e.r;
      db = e.b;
      return true;
    }
  return false;
}

void SetShadow(wz_negative& negative, real64 x) {
  dng_unsigned_rational s;
  s.SetReal64(x, 100000);
  negative.SetShadowScale(s);
}

// Exposure raised by e stops for the dynamic-range setting (200: 1, 400: 2).
uint32 FujiRangeStops(uint32 setting) { return setting == 200 ? 1 : setting == 400 ? 2 : 0; }

// Works on the values already in the negative, so it adds to any ISO rule applied before it. For
// setting 400, e is 2: exposure rises by 2 and the shadow scale falls to a quarter.
void RaiseByStops(wz_negative& negative, uint32 e) {
  if (e == 0) return;
  negative.SetBaselineExposure(negative.BaselineExposure() + e);
  SetShadow(negative, std::ldexp(negative.ShadowScaleR().AsReal64(), -int32(e)));
}

// `rows` rows of `columns` 16-bit samples into one plane from row `top`,
// clipped to the image's width.
void PutFujiRows(dng_image& image, uint32 plane, int32 top, uint32 rows, uint32 columns, const uint16* samples) {
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(top, 0, top + int32(rows), int32(std::min<uint32>(columns, image.Width())));
  buffer.fPlane = plane;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  // The row step stays the full source width even when fArea is clipped, so the next row still
  // starts at the right sample.
  buffer.fRowStep = int32(columns);
  buffer.fPlaneStep = 1;
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  // The buffer's data pointer is not const, hence the cast; Put only reads from it.
  buffer.fData = const_cast<uint16*>(samples);
  image.Put(buffer);
}

void RequireBytes(dng_stream& stream, uint64 bytes) {
  // Tests the position first and then subtracts, so neither a position past the end nor a large
  // byte count can wrap round.
  const uint64 length = stream.Length(), position = stream.Position();
  if (position > length || bytes > length - position) dng_throw_end_of_file();
}

// Sample i of a row of 12-bit pairs: bits 12i to 12i + 11 of its bytes read
// as one little-endian number.
uint16 FujiSample12(const uint8* row, uint32 i) {
  // Each pair takes 3 bytes. Bytes AB CD EF (hex) give DAB for the even sample and EFC for the odd
  // one.
  const uint8* b = row + 3 * (i >> 1);
  return uint16((i & 1) == 0 ? b[0] | (b[1] & 0x0F) << 8 : b[1] >> 4 | b[2] << 4);
}

// Four samples' 48 bits in each 64-bit lane, spread to 16 bits apiece.
constexpr uint64 kSpread12[4] = {0xFFF, 0xFFF0000, 0xFFF00000000, 0xFFF000000000000};

// Sample k moves from bit 12k to bit 16k, a shift of 4k, and the mask drops its neighbours. A
// value whose low 24 bits are EFCDAB (hex) gives 0EFC0DAB in its low 32 bits.
uint64 Spread12(uint64 v) {
  return (v & kSpread12[0]) | (v << 4 & kSpread12[1]) | (v << 8 & kSpread12[2]) | (v << 12 & kSpread12[3]);
}

#if defined(__SSE2__)
__m128i Spread12(__m128i v) {
  const auto lane = [](uint64 m) { return _mm_set1_epi64x(int64(m)); };
  const __m128i low =
      _mm_or_si128(_mm_and_si128(v, lane(kSpread12[0])), _mm_and_si128(_mm_slli_epi64(v, 4), lane(kSpread12[1])));
  const __m128i high = _mm_or_si128(_mm_and_si128(_mm_slli_epi64(v, 8), lane(kSpread12[2])),
                                    _mm_and_si128(_mm_slli_epi64(v, 12), lane(kSpread12[3])));
  return _mm_or_si128(low, high);
}
#endif

// Samples first .. first + count - 1 of a row of 12-bit pairs. Four samples
// are taken from one 8-byte load, which reaches 2 bytes past their 6: the
// caller's row is followed by at least 2 more bytes.
void UnpackFuji12(const uint8* row, uint32 first, uint32 count, uint16* out) {
  uint32 i = first;
  const uint32 end = first + count;
  // An odd start is in the middle of a 3-byte pair. Taking that sample alone brings i to an even
  // index, where the byte pointer below is exact.
  if ((i & 1) != 0 && i < end) *out++ = FujiSample12(row, i++);
  // The wide loads rely on the first byte in memory being the lowest. On other hosts the last loop
  // does the whole row.
  if constexpr (std::endian::native == std::endian::little) {
    const uint8* b = row + 3 * (i >> 1);
#if defined(__SSE2__)
    // Eight samples take 12 bytes, loaded as two 8-byte halves at b and b + 6. The second ends at
    // b + 14, the 2 bytes of overreach the caller must allow for.
    for (; end - i >= 8; i += 8, b += 12, out += 8) {
      const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 6)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Spread12(v));
    }
#endif
    for (; end - i >= 4; i += 4, b += 6, out += 4) {
      uint64 v;
      std::memcpy(&v, b, 8);
      const uint64 four = Spread12(v);
      std::memcpy(out, &four, 8);
    }
  }
  for (; i < end; ++i) *out++ = FujiSample12(row, i);
}

// Where the second frame's samples lie: kPlanar has all of plane 0 and then all of plane 1,
// kRowsInterleaved has row y of plane 0 followed by row y of plane 1.
enum class FujiWords { kOnePlane, kPlanar, kRowsInterleaved };

// 16-bit little-endian words, as the cameras store them whatever the
// header's byte order: `storedWidth` x `storedHeight` per plane. Double width: stored row y's even columns become row 2y, its
// odd ones row 2y + 1.
void ReadFujiWords(dng_host& host, dng_stream& stream, dng_image& image, uint32 storedWidth, uint32 storedHeight,
                   FujiWords layout, bool doubleWidth) {
  const uint32 planes = layout == FujiWords::kOnePlane ? 1 : 2;
  // The full size is checked before any row is read, so a short file throws before the image is
  // written to.
  RequireBytes(stream, uint64(storedWidth) * storedHeight * planes * 2);
  std::vector<uint16> row(storedWidth), half(storedWidth / 2 + 1);
  std::vector<uint8> bytes(size_t(storedWidth) * 2);
  // Reads at the stream's current position, so the order of the calls below is the order of rows
  // in the file.
  const auto readRow = [&](uint32 plane, uint32 y) {
    stream.ReadBytes(bytes.data(), uint32(bytes.size()));
    for (uint32 x = 0; x < storedWidth; ++x) row[x] = uint16(bytes[2 * x + 1] << 8 | bytes[2 * x]);
    if (!doubleWidth) {
      PutFujiRows(image, plane, int32(y), 1, storedWidth, row.data());
      return;
    }
    // Stored row 5, for instance, fills image rows 10 (even columns) and 11 (odd columns).
    for (uint32 parity = 0; parity < 2; ++parity) {
      uint32 n = 0;
      for (uint32 x = parity; x < storedWidth; x += 2) half[n++] = row[x];
      PutFujiRows(image, plane, int32(2 * y + parity), 1, n, half.data());
    }
  };
  for (uint32 pass = 0; pass < (layout == FujiWords::kPlanar ? 2u : 1u); ++pass)
    for (uint32 y = 0; y < storedHeight; ++y) {
      if ((y & 15) == 0) host.SniffForAbort();
      if (layout == FujiWords::kRowsInterleaved) {
        readRow(0, y);
        readRow(1, y);
      } else {
        readRow(pass, y);
      }
    }
}

// T bytes from a bzip2 stream of `length` - 4 bytes 4 bytes after `offset`.
void InflateFujiFrame(dng_stream& stream, uint64 offset, uint32 length, uint8* out, uint32 expected) {
  // Also keeps the subtraction of the 4 skipped bytes from going below zero.
  if (length < 16) dng_throw_bad_format("compressed frame");
  if (offset > stream.Length() || length > stream.Length() - offset) dng_throw_end_of_file();
  std::vector<char> source(length - 4);
  stream.SetPositionUnchecked(offset + 4);
  stream.ReadBytes(source.data(), uint32(source.size()));
  // Goes in as the room in `out` and comes back as the bytes written. Anything but exactly
  // `expected` bytes is refused, so no part of the frame is left unfilled.
  unsigned int produced = expected;
  const int result =
      BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &produced, source.data(), unsigned(source.size()), 0, 0);
  if (result != BZ_OK || produced != expected) dng_throw_bad_format("compressed frame");
}

// What the reader has decided about this file. `trim` is in the stored orientation; `active` is
// relative to the trimmed image and stays empty unless a row rule sets it.
struct FujiState {
  FujiRow row;
  int32 code;
  bool doubleWidth = false, compressed = false, twoFrames = false, highResolution = false;
  bool bayer = false, quadBlack = false, sixBySix = false;
  dng_int_rect trim, active;
  uint32 white = 0, black = 0;
};

// The exposure rules, modes and scales of the row; false for an output size
// the row has no mode for.
bool ApplyFujiRowRules(wz_negative& negative, const wz_raf_info& raf, const wz_shared& shared, FujiState& s) {
  const dng_exif* exif = negative.Metadata().GetExif();
  // Without EXIF the ISO counts as 0, which is below every ISO threshold used here.
  const uint32 iso = exif ? exif->fISOSpeedRatings[0] : 0;
  const uint32 range = shared.fFujiDynamicRange;
  const uint32 outW = raf.fOutputWidth, outH = raf.fOutputHeight;
  const auto scales = [&](uint32 hn, uint32 hd, uint32 vn, uint32 vd) {
    negative.SetDefaultScale(dng_unsigned_rational(hn, hd), dng_unsigned_rational(vn, vd));
  };
  const auto sharpen = [&] { negative.SetBaselineSharpness(negative.BaselineSharpnessR().AsReal64() * 3.5); };
  const auto noiseTwice = [&] {
    wz_noise_profile_adjust adjust = negative.NoiseProfileAdjust();
    adjust.fNoiseScale = 2.0;
    negative.SetNoiseProfileAdjust(adjust);
  };
  switch (s.row) {
    case kFujiSR:
      // A two-frame file replaces the exposure and shadow scale outright, whereas RaiseByStops
      // builds on what is there.
      if (s.twoFrames) {
        negative.SetBaselineExposure(3.5);
        SetShadow(negative, 1.0 / 12);
        s.active = dng_int_rect(0, 0, 1440, 4287);
      } else if ((s.code == kCodeS5Pro || s.code == kCodeISPro) && iso >= 1250 && range != 100) {
        negative.SetBaselineExposure(1.75);
        SetShadow(negative, 0.25);
      }
      break;
    case kFujiS100: RaiseByStops(negative, FujiRangeStops(range)); break;
    case kFujiEXR:
      // The output size from the meta block picks the mode. A size that matches neither mode makes
      // the reader return nullptr.
      if (outW == 4608 && outH == 3456) {
        s.highResolution = true;
      } else if (!(outW == 3264 && outH == 2448)) {
        return false;
      }
      if (s.highResolution) {
        sharpen();
        // The scale takes the crop to the output size: 3248 columns times 4608/3248 are 4608.
        scales(4608, 3248, 3456, 2436);
      } else {
        scales(3264, 3248, 2448, 2436);
      }
      if (s.twoFrames && !s.highResolution) {
        negative.SetBaselineExposure(3.0);
        SetShadow(negative, 1.0 / 8);
      } else if (s.code == kCodeHS30) {
        RaiseByStops(negative, FujiRangeStops(range));
      }
      if (s.highResolution) noiseTwice();
      break;
    case kFujiX100:
      s.active = dng_int_rect(0, 68, 2870, 4378);
      if (iso > 1600 && iso <= 3200) {
        negative.SetBaselineExposure(negative.BaselineExposure() + 1);
        SetShadow(negative, 0.5);
      } else if (iso > 3200) {
        negative.SetBaselineExposure(negative.BaselineExposure() + 2);
        SetShadow(negative, 0.25);
      }
      // Has to come after the ISO steps, which set the shadow scale to a fixed value. ISO 3200
      // with setting 400 gives 1 + 2 stops and a shadow scale of 0.5 / 4 = 0.125.
      RaiseByStops(negative, FujiRangeStops(range));
      break;
    case kFujiX10:
      if (outW == 4000 && outH == 3000) {
        s.highResolution = true;
      } else if (!(outW == 2816 && outH == 2112)) {
        return false;
      }
      if (s.highResolution) {
        if (s.code == kCodeX10) sharpen();
        scales(4000, 2816, 3000, 2116);
      }
      if (const uint32 e = FujiRangeStops(range)) {
        negative.SetBaselineExposure(negative.BaselineExposure() + e);
        // Unlike RaiseByStops, this sets the shadow scale to a fixed value, whatever it was
        // before.
        SetShadow(negative, e == 1 ? 0.5 : 0.25);
      }
      break;
    case kFujiXP1: {
      s.black = 256;
      const uint32 crop = raf.fCropMode;
      // Crop mode 3 gives 4896 x 2760, mode 5 gives 3264 x 3264 and any other value 4896 x 3264.
      // The table holds no crop size for this row, so it must be set here, before CentreFujiCrop
      // runs.
      const uint32 h = crop == 3 ? 4896 : crop == 5 ? 3264 : 4896, v = crop == 3 ? 2760 : 3264;
      negative.SetDefaultCropSize(dng_unsigned_rational(h, 1), dng_unsigned_rational(v, 1));
      if (iso > 2500) {
        // The rise grows smoothly from ISO 2500: at ISO 5000 q is 2, which adds one stop and sets
        // the shadow scale to 0.5.
        const real64 q = iso / 2500.0;
        negative.SetBaselineExposure(negative.BaselineExposure() + std::log2(q));
        SetShadow(negative, 1 / q);
      }
      RaiseByStops(negative, FujiRangeStops(range));
      break;
    }
    case kFujiS200:
      if (outW == 5616 && outH == 4216) {
        s.highResolution = true;
      } else if (!(outW == 2816 && outH == 2112)) {
        return false;
      }
      if (s.highResolution) {
        sharpen();
        scales(4000, 2808, 3000, 2108);
        noiseTwice();
      } else {
        scales(2816, 2808, 2112, 2108);
      }
      break;
    default: break;
  }
  return true;
}

void SetFujiCrop(wz_negative& negative, const FujiState& s) {
  const FujiFrame& f = kFujiFrames[s.row];
  if (f.cropH) negative.SetDefaultCropSize(dng_unsigned_rational(f.cropH, 1), dng_unsigned_rational(f.cropV, 1));
  // Tests the denominator, since rows scaled by mode carry 0/0.
  if (f.scaleH.d) negative.SetDefaultScale(f.scaleH.R(), f.scaleV.R());
  negative.SetBestQualityScale(f.best.R());
  if (!f.centred) {
    negative.SetDefaultCropOrigin(f.originH.R(), f.originV.R());
  }
}

// Centres the crop in the trimmed, turned image.
void CentreFujiCrop(wz_negative& negative, const FujiState& s) {
  const FujiFrame& f = kFujiFrames[s.row];
  if (!f.centred) return;
  // The image is turned only later, so the sides are swapped here beforehand. The F7 row's trim of
  // 2168 rows by 1440 columns becomes 1440 by 2168, which holds its crop of 2128 columns by 1416
  // rows.
  int32 v = int32(s.trim.Height()), h = int32(s.trim.Width());
  if (s.row == kFujiS51) v -= 6;
  if (FujiTransposed(s.row)) std::swap(v, h);
  wz_center_default_crop(negative, dng_int_point(v, h));
}

void SetFujiWhiteBalance(wz_negative& negative, const wz_raf_info& raf, const FujiState& s) {
  const real64* asShot = raf.fAsShotRatios;
  // Absent ratios are negative, and zero would divide below, so both must be positive. The neutral
  // is the reciprocal: ratios 2.0 and 1.6 give 0.5, 1, 0.625, or 0.555, 1, 0.70625 with the warm
  // factors.
  if (asShot[0] > 0 && asShot[1] > 0) {
    const bool warm = s.row == kFujiS2 || s.row == kFujiF7 || s.row == kFujiS50 || s.code == kCodeS7000;
    const real64 c1 = warm ? 1.11 : 1.0, c3 = warm ? 1.13 : 1.0;
    negative.SetCameraNeutral(dng_vector_3(c1 / asShot[0], 1.0, c3 / asShot[1]));
  }
  const real64* daylight = raf.fDaylightRatios;
  real64 dr = 0, db = 0;
  if (daylight[0] >= 0 && daylight[1] >= 0 && FujiDaylight(s.code, dr, db)) {
    // How far this camera's daylight ratios lie from the table's. A red ratio 1.1 times the
    // table's gives a red calibration of about 0.909. Outside the accepted band no calibration is
    // set; codes 71 and 72 have a wider band.
    const real64 r = daylight[0] / dr, b = daylight[1] / db;
    const bool close = r >= 0.8 && r <= 1.25 && b >= 0.8 && b <= 1.25;
    const bool wide = (s.code == kCodeS20Pro || s.code == kCodeF710) && r > 0.25 && r < 4 && b > 0.25 && b < 4;
    if (close || wide) wz_set_calibration_rgb(negative, 1 / r, 1, 1 / b);
  }
}

void SetFujiLevels(dng_host& host, wz_negative& negative, const wz_raf_info& raf, const dng_image& image,
                   const FujiState& s) {
  const uint32 w = s.white;
  if (s.twoFrames) {
    // Both planes get the same levels. The two-frame rows that are not Bayer have a fixed white
    // and no black set here.
    if (s.bayer) {
      for (int32 plane : {0, 1}) {
        if (s.quadBlack) {
          const uint32* k = raf.fBlackLevels;
          negative.SetQuadBlacks(k[0], k[1], k[2], k[3], plane);
        } else {
          negative.SetBlackLevel(s.black, plane);
        }
        negative.SetWhiteLevel(w, plane);
      }
    } else {
      negative.SetWhiteLevel(16383, 0);
      negative.SetWhiteLevel(16383, 1);
    }
    return;
  }
  if (s.quadBlack) {
    const uint32* k = raf.fBlackLevels;
    negative.SetQuadBlacks(k[0], k[1], k[2], k[3]);
    negative.SetWhiteLevel(w);
  } else if (s.sixBySix) {
    negative.SetBlackLevel(256);
    negative.SetWhiteLevel(4094);
  } else if (s.black != 0) {
    negative.SetBlackLevel(s.black);
    negative.SetWhiteLevel(w);
  } else if (s.code == kCodeS9100 || s.code == kCodeIS1 || s.code == kCodeS6000) {
    // For a table white of 16383 these are 15564 and 819.
    const uint32 low = uint32(std::lround(0.95 * w)), gap = uint32(std::lround(0.05 * w));
    negative.SetWhiteLevel(wz_area_white_level(host, image, image.Bounds(), w, low, 0.005, gap));
  } else {
    // White follows the brightest sample, held between 95 percent of the table's white and that
    // white itself. With 16383, a maximum of 15000 gives 15564 and one of 16000 stays 16000.
    const uint32 low = uint32(std::lround(0.95 * w));
    const uint32 top = wz_image_max_value(host, image, 0, 1, image.Bounds());
    negative.SetWhiteLevel(std::clamp(top, low, w));
  }
}

}  // namespace

void wz_read_fuji_packed12(dng_image& image, dng_host& host, dng_stream& stream, uint32 plane) {
  const uint32 w = image.Width(), h = image.Height();
  // An odd width is rounded up to a whole pair: 5 samples take 9 bytes.
  const uint32 pairs = (w + 1) / 2;
  const uint64 rowBytes = uint64(pairs) * 3;
  RequireBytes(stream, rowBytes * h);
  if (w == 0 || h == 0) return;
  if (plane >= image.Planes()) dng_throw_program_error("packed samples for a plane the image lacks");
  // Rows are read 16 at a time. A wide load from one row runs on into the next row of the band,
  // and after the last row into the buffer's spare bytes.
  const uint32 band = std::min<uint32>(h, 16);
  // The unpacking's wide loads reach 2 bytes past a row.
  std::vector<uint8> bytes(size_t(rowBytes) * band + 8);
  std::vector<uint16> scattered;
  const dng_int_rect& bounds = image.Bounds();
  for (uint32 top = 0; top < h; top += 16) {
    host.SniffForAbort();
    const uint32 rows = std::min(h - top, 16u);
    stream.ReadBytes(bytes.data(), uint32(rowBytes * rows));
    // Straight into the image's tiles, with no copy between.
    const dng_int_rect area(bounds.t + int32(top), bounds.l, bounds.t + int32(top + rows), bounds.r);
    dng_tile_walker walker(image, area);
    dng_int_rect tile;
    while (walker.NextTile(tile)) {
      dng_dirty_tile_buffer buffer(image, tile);
      // A tile may begin anywhere in the row, even on an odd sample, which UnpackFuji12 allows
      // for.
      const uint32 first = uint32(tile.l - bounds.l), count = tile.Width();
      for (int32 y = tile.t; y < tile.b; ++y) {
        const uint8* row = bytes.data() + size_t(y - area.t) * rowBytes;
        uint16* out = buffer.DirtyPixel_T<uint16>(y, tile.l, plane);
        if (buffer.fColStep == 1) {
          UnpackFuji12(row, first, count, out);
          continue;
        }
        // Samples of one plane are not adjacent in this tile, so they are unpacked aside and then
        // stored one column step apart.
        scattered.resize(count);
        UnpackFuji12(row, first, count, scattered.data());
        for (uint32 x = 0; x < count; ++x, out += buffer.fColStep) *out = scattered[x];
      }
    }
  }
}

std::unique_ptr<wz_negative> ReadFujifilmNegative(dng_host& host, dng_stream& stream, wz_info&) {
  TempBigEndian order(stream, true);
  wz_raf_info raf;
  if (!wz_parse_raf(stream, raf)) return nullptr;
  std::unique_ptr<wz_info> info;
  // The model code and maker-note setting come from the embedded JPEG's EXIF, not from the wz_info
  // passed in.
  if (!wz_parse_raf_exif(host, stream, raf, info)) return nullptr;
  wz_shared& shared = info->Shared();
  FujiState s;
  s.code = shared.fModelCode;
  // This range is exactly what kFujiRowOfCode covers, so the index below runs from 0 to 30.
  if (s.code < 65 || s.code > 95) return nullptr;
  s.row = kFujiRowOfCode[s.code - 65];
  const FujiFrame& f = kFujiFrames[s.row];

  // Either the table's size or the same samples as twice the width and half the height: a 5600 x
  // 2060 row also accepts 11200 x 1030.
  s.doubleWidth = raf.fRawWidth == 2 * f.w && raf.fRawHeight == f.h / 2;
  if (!(raf.fRawWidth == f.w && raf.fRawHeight == f.h) && !s.doubleWidth) return nullptr;
  const uint64 frameBytes = 2ull * f.w * f.h;
  // Flag 1 only permits compression. A frame of exactly two bytes a sample is read as it is, and
  // any other length is taken as compressed.
  if (raf.fDataFlag == 1 && raf.fDataLength != frameBytes) {
    if (raf.fDataLength < 16) return nullptr;
    s.compressed = true;
  }
  // For these rows the data length is not held to two bytes a sample.
  const bool lengthFree =
      s.row == kFujiHS10 || s.row == kFujiEXR || s.row == kFujiX100 || s.row == kFujiX10 || s.row == kFujiXP1;
  if (raf.fDataFlag != 1 && !lengthFree && raf.fDataLength != frameBytes) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-fuji-raw");
  // The EXIF moves to the negative here, so later code must read it from the metadata and not from
  // `info`.
  if (info->fExif) negative->Metadata().SetExif(std::move(info->fExif));
  // Comes before the row rules, because some of them scale or add to values already in the
  // negative.
  wz_apply_model_defaults(host, *negative, uint32(s.code));

  s.trim = f.trim.IsEmpty() ? dng_int_rect(0, 0, int32(f.h), int32(f.w)) : f.trim;
  s.white = f.white;
  s.black = raf.fBlackLevel;
  const bool meta2 = raf.fMeta2Length != 0;
  // The F7 row has two frames in every case, the others only when the header's second-frame field
  // is non-zero.
  s.twoFrames =
      s.row == kFujiF7 || ((s.row == kFujiSR || s.row == kFujiEXR || s.row == kFujiX10 || s.row == kFujiS200) && meta2);
  s.bayer = s.row == kFujiS51 || s.row == kFujiHS10 || s.row == kFujiEXR || s.row == kFujiX100 || s.row == kFujiX10 ||
            s.row == kFujiS200;
  s.quadBlack = s.row == kFujiHS10 || s.row == kFujiEXR || s.row == kFujiX100 || s.row == kFujiX10;
  s.sixBySix = s.row == kFujiXP1;
  // Comes before the row rules, which set the scale or crop size the table leaves open.
  // CentreFujiCrop follows both.
  SetFujiCrop(*negative, s);
  if (s.row == kFujiS2) negative->SetRawOrientation(dng_orientation::kRotate90CW);
  if (FujiTransposed(s.row)) negative->SetRawOrientation(dng_orientation::kMirror90CCW);
  if (!ApplyFujiRowRules(*negative, raf, shared, s)) return nullptr;
  if (s.doubleWidth && s.twoFrames) return nullptr;
  CentreFujiCrop(*negative, s);

  if (info->fIFDCount > 0 && info->fIFD[0]) {
    const uint32 o = info->fIFD[0]->fOrientation;
    if (o >= 1 && o <= 8) negative->Metadata().SetBaseOrientation(dng_orientation(o));
  }
  // With a host that is not a wz_host this is null, and both the preview shortcut and the negative
  // cache are skipped.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && raf.fJPEGOffset && raf.fJPEGLength) {
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = raf.fJPEGOffset;
    jpeg.fJPEGInterchangeFormatLength = raf.fJPEGLength;
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{&jpeg, true, false, false}}, false)) return negative;
  }

  const dng_exif* exif = negative->Metadata().GetExif();
  // A zero denominator is ruled out before the focal length is turned into a number.
  const bool x100At19 =
      s.code == kCodeX100 && exif && exif->fFocalLength.d != 0 && exif->fFocalLength.AsReal64() == 19.0;
  if (s.code == kCodeHS30 || s.code == kCodeF770 || s.code == kCodeX10 || s.code == kCodeXS1 || s.code == kCodeXPro1 ||
      x100At19) {
    // Added ahead of the NeedsImage test, so a negative read without its image has the lens
    // corrections too.
    wz_add_fuji_vignette_opcode(raf.fLens, s.trim, *negative);
    wz_add_fuji_warp_opcode(raf.fLens, s.code == kCodeX100, s.trim, *negative);
  }
  if (!host.NeedsImage()) return negative;

  // Set before the cache is tried, so a negative filled from the cache has its white balance as
  // well.
  SetFujiWhiteBalance(*negative, raf, s);
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // The stored frame: double width stores W x H as 2W x H / 2.
  const uint32 storedW = s.doubleWidth ? 2 * f.w : f.w, storedH = s.doubleWidth ? f.h / 2 : f.h;
  const uint32 planes = s.twoFrames ? 2 : 1;
  const uint32 outH = s.doubleWidth ? storedH * 2 : f.h;
  std::unique_ptr<dng_memory_block> inflated;
  std::unique_ptr<dng_stream> memory;
  dng_stream* source = &stream;
  uint64 start = raf.fDataOffset, second = raf.fData2Offset;
  if (s.compressed) {
    const uint32 t = uint32(frameBytes);
    inflated = host.Allocate(uint64(t) * planes);
    InflateFujiFrame(stream, raf.fDataOffset, raf.fDataLength, inflated->Buffer_T<uint8>(), t);
    if (s.twoFrames) {
      InflateFujiFrame(stream, raf.fData2Offset, raf.fData2Length, inflated->Buffer_T<uint8>() + t, t);
    }
    // The stream reads from `inflated`, which is declared first and so is destroyed after it. The
    // second frame starts t bytes in, right behind the first.
    memory = std::make_unique<dng_stream>(inflated->Buffer(), t * planes);
    source = memory.get();
    start = 0;
    second = t;
  }
  const bool packed = s.row == kFujiX100 || s.row == kFujiEXR || s.row == kFujiX10 || s.row == kFujiXP1;
  // A second packed frame is found only by its offset.
  if (packed && s.twoFrames && !s.compressed && raf.fData2Offset == 0) dng_throw_bad_format("no second frame");
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(outH), int32(f.w)), planes, ttShort);
  if (start > source->Length()) dng_throw_end_of_file();
  source->SetPositionUnchecked(start);
  if (s.row == kFujiHS10) {
    wz_read_packed12_dwords(host, *source, *image);
  } else if (packed) {
    // With two packed frames the first in the file goes to plane 1 and the second to plane 0, the
    // reverse of the planar word layout.
    wz_read_fuji_packed12(*image, host, *source, s.twoFrames ? 1 : 0);
    if (s.twoFrames) {
      if (second > source->Length()) dng_throw_end_of_file();
      source->SetPositionUnchecked(second);
      wz_read_fuji_packed12(*image, host, *source, 0);
    }
  } else {
    // Inflated frames lie one after the other, so they are planar whatever the row. In this branch
    // the second frame is read straight on from the first, without using its stored offset. Only
    // an uncompressed F7 file is left with interleaved rows.
    const bool planar = s.row == kFujiSR || s.row == kFujiS200 || s.compressed;
    const FujiWords layout = !s.twoFrames ? FujiWords::kOnePlane
                             : planar     ? FujiWords::kPlanar
                                          : FujiWords::kRowsInterleaved;
    ReadFujiWords(host, *source, *image, storedW, storedH, layout, s.doubleWidth);
  }

  // The trim is in stored coordinates, so it has to come before the rotation. It also comes before
  // the levels, so that the trimmed-off border does not count in the measured white.
  image->Trim(s.trim);
  SetFujiLevels(host, *negative, raf, *image, s);
  if (FujiTransposed(s.row)) image->Rotate(dng_orientation::FromCode(dng_orientation::kMirror90CCW));
  // The rows end in one of three mosaics: Bayer, the 6 x 6 pattern of the XP1 row, or staggered
  // for the rest.
  if (s.bayer) {
    wz_adopt_bayer_raw_image(*negative, image, s.row == kFujiHS10 || s.row == kFujiX10 ? 2 : 1);
  } else if (s.sixBySix) {
    negative->SetStage1Image(std::move(image));
    negative->SetFujiMosaic6x6(14);
  } else {
    negative->SetStage1Image(std::move(image));
    negative->SetStaggeredMosaic(0);
  }
  // Set only for two-frame files of the SR row and for the X100 row, whose area keeps columns 68
  // to 4377 of 4448.
  if (!s.active.IsEmpty()) negative->SetActiveArea(s.active);
  return negative;
}
