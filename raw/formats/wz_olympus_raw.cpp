/*
 * Matches a file by magic, model code, raw size and maker-note values against a table of bodies,
 * then builds a negative from it. The tests that decline a file all run before the EXIF record is
 * moved out, so a declined file keeps it for the next reader. After them come crop, lens and
 * orientation data, then the preview, colour and cache steps, and last the pixels with their black
 * and white levels; several of these steps can return early with no pixels decoded here. The steps
 * share the maker-note values in wz_shared and change its neutral in place, so their order
 * matters.
 */
#include "raw/formats/wz_olympus_raw.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_warp.h"
#include "raw/formats/wz_even_odd_image.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_nikon_decoder.h"
#include "raw/formats/wz_olympus_decoder.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"

namespace {

// The two magics are ASCII OR and SR. Unless the packed path applies, SR data is read as two
// fields of alternate rows.
constexpr uint32 kOlympusMagicOR = 0x4F52;
constexpr uint32 kOlympusMagicSR = 0x5352;

bool OlympusIn(int32 code, int32 first, int32 last) { return code >= first && code <= last; }

// x + 0.5, clamped at 0, truncated.
uint32 OlympusRound(real64 x) { return uint32(std::max(0.0, x + 0.5)); }

// 12 bits give 4095. The reader admits 10 to 16 bits, so the shift stays well inside 32 bits.
uint32 OlympusFullScale(uint32 validBits) { return (1u << validBits) - 1; }

// The strips of one field: a copy of IFD 0 with `rows` rows whose strip
// table starts `skip` entries in.
wz_ifd OlympusField(const wz_ifd& raw, uint32 rows, uint32 skip) {
  wz_ifd field(raw);
  field.fImageLength = rows;
  // A strip height covering more than the field is cut to the field's rows, so that no strip
  // claims rows the field lacks.
  if (field.fTileLength > rows) field.fTileLength = rows;
  const uint32 strips = field.TilesDown();
  if (raw.fTileOffsetsCount <= kMaxTileInfo) {
    // The sum is taken in 64 bits so that it cannot wrap, and both tables are checked because
    // offsets and byte counts carry separate counts.
    if (uint64(skip) + strips > raw.fTileOffsetsCount || uint64(skip) + strips > raw.fTileByteCountsCount)
      dng_throw_bad_format("Olympus field strips");
    // Moves the field's entries to the front: with a skip of 10, entry 10 of the file's table
    // becomes entry 0 of the field, which then reads like an ordinary image.
    for (uint32 i = 0; i < strips; ++i) {
      field.fTileOffset[i] = raw.fTileOffset[skip + i];
      field.fTileByteCount[i] = raw.fTileByteCount[skip + i];
    }
    field.fTileOffsetsCount = strips;
    field.fTileByteCountsCount = strips;
  } else {
    // The tables stay in the file: the field reads from its first entry on.
    field.fTileOffsetsOffset += uint64(skip) * tiff_type_size(raw.fTileOffsetsType);
    // The skip is in entries and the offset in bytes, hence the entry size: 10 entries of four
    // bytes move the start by 40. Offsets and byte counts may have different types, so each uses
    // its own.
    field.fTileByteCountsOffset += uint64(skip) * tiff_type_size(raw.fTileByteCountsType);
    field.fTileOffsetsCount = raw.fTileOffsetsCount - skip;
    field.fTileByteCountsCount = raw.fTileByteCountsCount - skip;
  }
  return field;
}

void OlympusReadFields(dng_host& host, dng_stream& stream, const wz_ifd& raw, dng_image& image) {
  const uint32 length = raw.fImageLength;
  const wz_ifd even = OlympusField(raw, (length + 1) / 2, 0);
  // With an odd height the even field has the extra row: 1925 rows split into 963 and 962. The odd
  // field's strips follow all of the even field's in the one table, which is why the even field's
  // strip count is the skip.
  const wz_ifd odd = OlympusField(raw, length / 2, even.TilesDown());
  EvenOddImage evenRows(image, EvenOddImage::kEven);
  even.ReadImage(host, stream, evenRows);
  EvenOddImage oddRows(image, EvenOddImage::kOdd);
  odd.ReadImage(host, stream, oddRows);
}

// A 12-bit strip of exactly three bytes a pair of samples, as the cameras
// write it: the samples' bits, most significant first, stored in
// little-endian 32-bit words (the whole strip one run of words, row ends
// not aligned to them).
bool OlympusWordSwapped12(const wz_ifd& raw, uint32 magic) {
  if (magic != kOlympusMagicOR || raw.fBitsPerSample[0] != 12 || raw.fCompression != ccUncompressed) return false;
  if (raw.fTileOffsetsCount != 1 || raw.fTileByteCountsCount != 1 || raw.fTileOffsetsCount > kMaxTileInfo) return false;
  // Both sides are doubled to avoid a rounded division. 4100 x 3084 samples, for example, need
  // exactly 18966600 bytes; a strip of any other size goes to the general reader.
  return uint64(raw.fTileByteCount[0]) * 2 == uint64(raw.fImageWidth) * raw.fImageLength * 3;
}

void OlympusReadWordSwapped12(dng_host& host, dng_stream& stream, uint64 dataAt, uint32 shift, dng_image& image) {
  const uint32 width = image.Width(), height = image.Height();
  // Eight rows are 12 x width bytes, whole words whatever the width.
  constexpr uint32 kBand = 8;
  // At width 4100 a band is 49200 bytes, or 4100 groups of twelve bytes, so each band starts on a
  // group boundary and can be unpacked by itself.
  const uint64 bandBytes = uint64(width) * kBand * 3 / 2;
  const uint64 total = uint64(width) * height * 3 / 2;
  // The total is compared with what is left after dataAt instead of being added to it, since a
  // huge offset could wrap the sum. The first test keeps the subtraction from going below zero.
  if (dataAt > stream.Length() || total > stream.Length() - dataAt) dng_throw_end_of_file();
  if (width == 0 || height == 0) return;
  stream.SetPositionUnchecked(dataAt);
  std::vector<uint8> bytes(static_cast<size_t>(bandBytes));
  std::vector<uint16> samples(size_t(width) * kBand);
  for (uint32 top = 0; top < height; top += kBand) {
    host.SniffForAbort();
    const uint32 rows = std::min(kBand, height - top);
    // The last band may be short: 3084 rows leave 4 after 385 full bands, and only their bytes are
    // read.
    const uint32 count = uint32(uint64(width) * rows * 3 / 2);
    stream.ReadBytes(bytes.data(), count);
    // The words' layout is the packed NEF rows' without their row padding;
    // a last group cut short reads as if its words ran on in zeros.
    const size_t n = size_t(width) * rows;
    // Each group of twelve bytes gives eight samples and may span a row end. The bound in the
    // inner loop drops samples beyond the band, which come from the zero fill, and the shift
    // brings the rest down to the valid bits.
    for (size_t g = 0; g * 8 < n; ++g) {
      uint8 group[12] = {};
      std::copy_n(bytes.data() + g * 12, std::min<size_t>(12, count - g * 12), group);
      uint16 out[8];
      wz_unpack12_dwords(group, out);
      for (size_t k = 0; k < 8 && g * 8 + k < n; ++k) samples[g * 8 + k] = uint16(out[k] >> shift);
    }
    wz_put_sample_rows(image, top, rows, width, samples.data());
  }
}

// Steps of the E-M5's pre-balanced data: the as-shot neutral the camera
// already applied becomes the analog balance.
void OlympusPreBalanced(wz_shared& shared, wz_negative& negative) {
  const dng_vector& n = shared.fMakerNeutral;
  const dng_vector& n1 = shared.fOlympusNeutral1;
  const dng_vector& n2 = shared.fOlympusNeutral2;
  if (n.Count() != 3 || n1.Count() != 3 || n2.Count() != 3) return;
  // The neutral must equal the second recorded one, differ from the first and, by the next test,
  // be grey to within 0.001. Otherwise nothing is changed. The green test also protects the
  // divisions that follow.
  if (!(n == n2) || n == n1 || !(n[1] != 0)) return;
  if (!(std::fabs(n[0] / n[1] - 1) < 0.001) || !(std::fabs(n[2] / n[1] - 1) < 0.001)) return;
  dng_vector v = n1;
  // These are the constants wz_olympus_balance_constants holds for code 250. A red neutral of
  // 0.984375 becomes 0.5 here and, once inverted below, an analog balance of 2.
  v[0] /= 1.96875;
  v[2] /= 1.8515625;
  for (uint32 i = 0; i < 3; ++i) {
    // Returning here leaves both the negative and the shared neutral as they were, because v is a
    // local copy.
    if (!(v[i] > 0)) return;
    v[i] = 1 / v[i];
  }
  negative.SetAnalogBalance(v);
  // The balance is now carried by the analog balance, so the neutral becomes ones; the caller sets
  // the camera neutral from it next and would otherwise use the old value.
  shared.fMakerNeutral = dng_vector_3(1, 1, 1);
}

void OlympusCalibration(int32 code, const wz_shared& shared, wz_negative& negative) {
  // Written as negated comparisons so that NaN is turned away along with negative balances.
  if (!(shared.fRedBalance >= 0) || !(shared.fBlueBalance >= 0)) return;
  real64 a = 0, b = 0;
  // Bodies before code 221, and those without constants, get a unit calibration.
  if (!OlympusIn(code, 221, 251) || !wz_olympus_balance_constants(code, a, b)) {
    wz_set_calibration_rgb(negative, 1, 1, 1);
    return;
  }
  // For code 250 a red balance of 1.875 gives 1.96875 / 1.875 = 1.05, which is accepted. A zero
  // balance divides to infinity, fails the range test and leaves the calibration unset.
  const real64 h = a / shared.fRedBalance, m = b / shared.fBlueBalance;
  if (h >= 0.8 && h <= 1.25 && m >= 0.8 && m <= 1.25) wz_set_calibration_rgb(negative, h, 1, m);
}

// Data the maker note does not name (no 0x0620, as the cameras' files
// have it): 16 bits a sample in a strip shorter than its samples is coded.
bool OlympusCodedWithoutKind(const wz_ifd& raw, const wz_shared& shared) {
  // Uncoded, 4640 x 3472 samples would take 32220160 bytes, so a smaller first strip counts as
  // coded. A zero byte count says nothing about the size and is excluded.
  return shared.fOlympusRawKind == 0 && raw.fBitsPerSample[0] == 16 && raw.fTileByteCount[0] != 0 &&
         raw.fTileByteCount[0] < uint64(raw.fImageWidth) * raw.fImageLength * 2;
}

}  // namespace

// The rows cover codes 212 to 251 with no gap or overlap, so the first match is the only one.
// Zeros for the active bottom and right make an empty area, which callers take as no active area.
// On false, m is left untouched.
bool wz_olympus_model_for(int32 code, wz_olympus_model& m) {
  struct Row {
    int32 first, last;
    uint32 width, height;
    wz_olympus_model::Origin origin;
    uint32 originH, originV;
    int32 activeBottom, activeRight;
    uint32 phase;
  };
  using O = wz_olympus_model;
  static const Row kRows[] = {
      {212, 212, 2576, 1925, O::kCentred, 0, 0, 0, 0, 2},
      {213, 213, 2608, 1949, O::kCentred, 0, 0, 0, 0, 1},
      {214, 215, 3088, 2309, O::kFixed, 11, 2, 0, 0, 1},
      {216, 216, 3280, 2453, O::kCentred, 0, 0, 0, 0, 2},
      {217, 217, 2256, 1684, O::kCentred, 0, 0, 0, 0, 1},
      {218, 218, 2576, 1924, O::kCentred, 0, 0, 0, 0, 1},
      {219, 219, 2624, 1966, O::kCentred, 0, 0, 0, 0, 0},
      {220, 220, 3360, 2504, O::kFixed, 12, 28, 2504, 3340, 1},
      {221, 222, 3088, 2309, O::kCentred, 0, 0, 0, 0, 1},
      {223, 223, 3280, 2453, O::kCentred, 0, 0, 0, 0, 1},
      {224, 224, 2832, 2117, O::kCentred, 0, 0, 0, 0, 3},
      {225, 225, 3088, 2309, O::kCentred, 0, 0, 0, 0, 3},
      {226, 226, 3088, 2309, O::kCentred, 0, 0, 0, 0, 2},
      {227, 227, 3280, 2453, O::kCentred, 0, 0, 0, 0, 0},
      {228, 229, 3664, 2741, O::kFixed, 10, 3, 0, 0, 2},
      {230, 230, 3360, 2504, O::kFixed, 18, 44, 2504, 3340, 1},
      {231, 231, 3280, 2450, O::kFixed, 52, 60, 2450, 3250, 1},
      {232, 232, 3768, 2840, O::kFixed, 44, 50, 0, 0, 0},
      {233, 234, 3720, 2800, O::kFixed, 34, 38, 0, 0, 1},
      {235, 238, 3720, 2800, O::kMaker, 0, 0, 0, 0, 1},
      // Without the EXIF CFAPattern the E-30, E-620 and E-5 read red first,
      // as the other readers of their files take them.
      {239, 240, 4100, 3084, O::kMaker, 0, 0, 3084, 4096, 1},
      {241, 242, 4100, 3084, O::kMaker, 0, 0, 3084, 4096, 1},
      {243, 243, 4080, 3040, O::kMaker, 0, 0, 3040, 4056, 1},
      {244, 246, 4100, 3084, O::kMaker, 0, 0, 3084, 4096, 1},
      {247, 248, 4080, 3040, O::kMaker, 0, 0, 3040, 4056, 1},
      {249, 249, 4100, 3084, O::kMaker, 0, 0, 3084, 4096, 1},
      {250, 250, 4640, 3472, O::kMaker, 0, 0, 3472, 4640, 1},
      {251, 251, 3680, 2760, O::kMaker, 0, 0, 2759, 3680, 1},
  };
  for (const Row& r : kRows) {
    if (code < r.first || code > r.last) continue;
    m = wz_olympus_model();
    m.width = r.width;
    m.height = r.height;
    m.origin = r.origin;
    m.originH = r.originH;
    m.originV = r.originV;
    m.activeArea = dng_int_rect(0, 0, r.activeBottom, r.activeRight);
    m.phase = r.phase;
    return true;
  }
  return false;
}

// Not every code from 221 to 251 has constants: 222, 234, 239 and 240 do not. On false, a and b
// keep their values and the calibration falls back to ones.
bool wz_olympus_balance_constants(int32 code, real64& a, real64& b) {
  static const struct {
    int32 first, last;
    real64 a, b;
  } kConstants[] = {
      {221, 221, 1.6484375, 1.49609375},
      {223, 223, 1.68359375, 1.58203125},
      {224, 224, 1.85546875, 1.63671875},
      {225, 225, 1.6796875, 1.609375},
      {226, 226, 1.5390625, 1.6484375},
      {227, 227, 1.6328125, 1.52734375},
      {228, 228, 1.58203125, 1.75390625},
      {229, 229, 1.60546875, 1.61328125},
      {230, 230, 1.734375, 1.33984375},
      {231, 231, 1.8203125, 1.21484375},
      {232, 232, 2.27734375, 1.171875},
      {233, 233, 1.94140625, 1.33203125},
      {235, 235, 1.7578125, 1.48046875},
      {236, 237, 1.8984375, 1.453125},
      {238, 238, 1.9453125, 1.46875},
      {241, 242, 242.0 / 129.0, 58.0 / 43.0},
      {243, 243, 2.0859375, 1.46875},
      {247, 248, 2.0859375, 1.46875},
      {244, 244, 1.743190625, 1.30739296875},
      {245, 245, 1.7578125, 1.328125},
      {246, 246, 1.354085546875, 1.40856015625},
      {249, 249, 1.71875, 1.34375},
      {250, 250, 1.96875, 1.8515625},
      {251, 251, 1.8515625, 1.75},
  };
  for (const auto& c : kConstants)
    if (code >= c.first && code <= c.last) {
      a = c.a;
      b = c.b;
      return true;
    }
  return false;
}

uint32 wz_olympus_white_level(int32 code, uint32 validBits, uint32 firstLevel) {
  const real64 full = OlympusFullScale(validBits);
  // Zero is no level but a request: the reader then measures the white from the decoded image.
  if (code == 230 || code == 233 || code == 234) return 0;
  // At 12 bits this is 4095 x 250 / 255 = 4014.7, rounded to 4015.
  if (OlympusIn(code, 235, 240)) return OlympusRound(full * 250 / 255);
  if (code == 228) return OlympusRound(full * 200 / 255);
  if (OlympusIn(code, 244, 246) || code == 249) return OlympusRound(full * 0.88);
  // The recorded level matters only above 3700: 4000 gives 3920, while 0 gives the fixed 3700.
  if (code == 243 || code == 247 || code == 248) return firstLevel <= 3700 ? 3700 : OlympusRound(firstLevel * 0.98);
  if (code == 250) return 4000;
  if (code == 251) return 3900;
  return OlympusFullScale(validBits);
}

void wz_add_olympus_distortion_opcode(const wz_shared& shared, const dng_int_rect& activeArea, wz_negative& negative) {
  // Bits 0 and 1 must be set and bit 2 clear; the higher flag bits are ignored.
  if ((shared.fDistortionFlags & 7) != 3) return;
  // A model without an active area has no frame to centre the warp in.
  if (activeArea.IsEmpty()) return;
  // The crop is read back from the negative, so the default crop has to be set before this call.
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const real64 t = crop.t, l = crop.l, b = crop.b, r = crop.r;
  const real64 cv = (t + b) / 2, ch = (l + r) / 2;
  const real64 T = activeArea.t, L = activeArea.l, B = activeArea.b, R = activeArea.r;
  const real64 W = std::max(R - L, 0.0), H = std::max(B - T, 0.0);
  // The distance from the crop's centre to the farthest corner of a rectangle, the length by which
  // radii are normalised.
  const auto farthest = [cv, ch](real64 top, real64 left, real64 bottom, real64 right) {
    return std::max({std::hypot(top - cv, left - ch), std::hypot(top - cv, right - ch),
                     std::hypot(bottom - cv, left - ch), std::hypot(bottom - cv, right - ch)});
  };
  const real64 d1 = farthest(T, L, B, R), d2 = farthest(t, l, b, r);
  // A crop reaching past the active area gives no correction, as the other
  // makers' lens data does, rather than failing the file.
  if (!(d1 > 0) || !(d2 > 0) || d2 / d1 > 1) return;
  // The warp opcode measures radii against the active area's farthest corner, while the
  // coefficients are applied relative to the crop's, so q converts between them. A 4032 x 3024
  // crop centred in 4096 x 3084 gives 2563.6 / 2520, about 1.017.
  const real64 q = d1 / d2;
  const real64* k = shared.fDistortionCoefficients;
  const real64 s = k[3];
  dng_warp_params_rectilinear params;
  params.fPlanes = 1;
  // The centre is given as a fraction of the active area, (0.5, 0.5) for a centred crop. The area
  // is not empty here, so neither divisor is zero.
  params.fCenter = dng_point_real64((cv - T) / H, (ch - L) / W);
  params.fRadParams[0] = dng_vector(4);
  // The scale s multiplies the radius inside the polynomial as well as its result, so the term in
  // r^2 carries s^3 and q^2, the next s^5 and q^4, and the last s^7 and q^6.
  params.fRadParams[0][0] = s;
  params.fRadParams[0][1] = k[0] * std::pow(s, 3) * q * q;
  params.fRadParams[0][2] = k[1] * std::pow(s, 5) * std::pow(q, 4);
  params.fRadParams[0][3] = k[2] * std::pow(s, 7) * std::pow(q, 6);
  try {
    negative.OpcodeList3().Append(std::make_unique<wz_opcode_WarpRectilinear>(params, 0));
  } catch (const dng_exception& e) {
    if (e.ErrorCode() != dng_error_bad_format) throw;
    // Coefficients that make no valid warp: the file reads on without one.
  }
}

std::unique_ptr<wz_negative> ReadOlympusNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  if (info.fMagic != kOlympusMagicOR && info.fMagic != kOlympusMagicSR) return nullptr;
  if (!info.fShared || info.fIFDCount == 0 || !info.fIFD[0]) return nullptr;
  wz_shared& shared = info.Shared();
  int32 code = shared.fModelCode;
  // The EXIF lookup is used only when the shared data has no model code yet.
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  wz_olympus_model model;
  if (!wz_olympus_model_for(code, model)) return nullptr;
  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  // The size must equal the table's exactly, since the origins, active areas and phases listed
  // there hold for that frame only.
  if (!first || first->fImageWidth != model.width || first->fImageLength != model.height) return nullptr;
  const uint32 cropW = shared.fMakerImageSize[0], cropH = shared.fMakerImageSize[1];
  if (cropW < 1 || cropH < 1 || cropW > model.width || cropH > model.height) return nullptr;
  const uint32 validBits = shared.fValidBits;
  // This range also bounds the full-scale shift and the sample shift used further down.
  if (validBits < 10 || validBits > 16) return nullptr;

  // The origin and its fitting, settled before the negative takes the
  // parsed EXIF record, which the readers after this one need.
  real64 originH = model.originH, originV = model.originV;
  if (model.origin == wz_olympus_model::kCentred) {
    // For code 223 a 3264 x 2448 crop in 3280 x 2453 gives an origin of 8 and 2.5, which rounds to
    // 8 and 3.
    originH = (real64(model.width) - cropW) / 2;
    originV = (real64(model.height) - cropH) / 2;
  } else if (model.origin == wz_olympus_model::kMaker) {
    originH = shared.fMakerCropOrigin[0];
    originV = shared.fMakerCropOrigin[1];
  }
  const dng_int_rect& active = model.activeArea;
  const uint32 availW = active.IsEmpty() ? model.width : active.Width();
  const uint32 availH = active.IsEmpty() ? model.height : active.Height();
  if (cropW > availW || cropH > availH) return nullptr;
  uint32 oh = OlympusRound(originH), ov = OlympusRound(originV);
  // An origin that would push the crop out of the available area is replaced by a centred one. The
  // crop was just found to fit, so the subtraction cannot wrap.
  if (uint64(oh) + cropW > availW) oh = (availW - cropW) / 2;
  if (uint64(ov) + cropH > availH) ov = (availH - cropH) / 2;
  // For these three bodies the raw kind alone decides on the packed layout; it overrides both the
  // directory's bit depth and the choice by magic below.
  const bool packed = (code == 220 || code == 230 || code == 231) && shared.fOlympusRawKind != 1;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-olympus-raw");
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, uint32(code));
  negative->SetDefaultCropSize(dng_unsigned_rational(cropW, 1), dng_unsigned_rational(cropH, 1));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(oh, 1), dng_unsigned_rational(ov, 1));

  // Changes the shared neutral itself, so it must come before the camera neutral is set from it.
  if (OlympusIn(code, 221, 227) && shared.fMakerNeutral.Count() == 3) shared.fMakerNeutral[1] *= 0.96;
  // A level of 4095 gives -3.5, and half of that gives -2.5. Zero is left out because it has no
  // logarithm.
  if (OlympusIn(code, 239, 251) && shared.fOlympusLevels[1] != 0)
    negative->SetBaselineExposure(-3.5 - std::log2(shared.fOlympusLevels[1] / 4095.0));
  // Called before the maker's crop rectangle can replace the default crop, so the warp is fitted
  // to the crop set above.
  wz_add_olympus_distortion_opcode(shared, active, *negative);
  const dng_int_rect& box = shared.fMakerCropRect;
  if (OlympusIn(code, 241, 251) && box.l < box.r && box.t < box.b) {
    const int64 h = int64(box.l) + shared.fMakerCropOrigin[0], v = int64(box.t) + shared.fMakerCropOrigin[1];
    // The rectangle's right and bottom are inclusive: 0 to 4031 is 4032 columns. The sums are
    // 64-bit so that extreme note values cannot overflow before the range test.
    const int64 w = int64(box.r) - box.l + 1, ht = int64(box.b) - box.t + 1;
    // Only a crop that lies within the raw data is taken.
    if (h >= 0 && v >= 0 && h + w <= model.width && v + ht <= model.height) {
      negative->SetDefaultCropOrigin(dng_unsigned_rational(uint32(h), 1), dng_unsigned_rational(uint32(v), 1));
      negative->SetDefaultCropSize(dng_unsigned_rational(uint32(w), 1), dng_unsigned_rational(uint32(ht), 1));
    }
  }
  // TIFF defines orientations 1 to 8; with any other value the base orientation is not set here.
  if (first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));

  // The preview shortcut and the negative cache need the engine's own host; with any other host
  // both are passed over.
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine) {
    // The maker note's preview, when it names one.
    wz_ifd jpeg;
    const bool hasJPEG = shared.fPreviewOffset != 0 && shared.fPreviewLength != 0;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{hasJPEG ? &jpeg : nullptr, true, false, false}}, true))
      return negative;
  }
  if (!host.NeedsImage()) return negative;

  OlympusCalibration(code, shared, *negative);
  // This may replace the shared neutral with ones, so it has to run before the camera neutral is
  // set.
  if (code == 250) OlympusPreBalanced(shared, *negative);
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0)
    negative->SetCameraNeutral(shared.fMakerNeutral);
  // The lookup comes after the metadata and colour are set and before the costly decoding, which a
  // hit avoids.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // Works on a copy, because the bit depth and shift are adjusted while the parsed directory is
  // const.
  wz_ifd raw(*first);
  if (packed) raw.fBitsPerSample[0] = 12;
  // 16-bit storage with 12 valid bits gives a shift of 4. The packed depth is set first so that
  // the shift is worked out from 12 bits; storage no wider than the valid bits is not shifted.
  raw.fSampleBitShift = raw.fBitsPerSample[0] > validBits ? raw.fBitsPerSample[0] - validBits : 0;
  const uint64 dataAt = raw.fTileOffset[0];
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_int_rect(0, 0, int32(model.height), int32(model.width)), 1, ttShort);
  if (packed) {
    if (dataAt > stream.Length()) dng_throw_end_of_file();
    stream.SetPositionUnchecked(dataAt);
    wz_read_packed12_padded(host, stream, *image, true);
  } else if (info.fMagic == kOlympusMagicSR) {
    OlympusReadFields(host, stream, raw, *image);
  } else if (shared.fOlympusRawKind == 3 || OlympusCodedWithoutKind(raw, shared)) {
    if (dataAt > stream.Length()) dng_throw_end_of_file();
    stream.SetPositionUnchecked(dataAt);
    wz_decode_olympus_compressed(host, stream, shared, *image);
    // The decoder leaves the stream right after the last byte it used, so a position beyond the
    // strip means it consumed bytes that belong to something else.
    if (stream.Position() > dataAt + raw.fTileByteCount[0]) dng_throw_bad_format("Olympus data past its strip");
  } else if (OlympusWordSwapped12(raw, info.fMagic)) {
    OlympusReadWordSwapped12(host, stream, dataAt, raw.fSampleBitShift, *image);
  } else {
    raw.ReadImage(host, stream, *image);
  }

  // The record is read through the negative because info no longer holds it; the model's phase is
  // the fallback.
  const uint32 phase = wz_exif_bayer_phase(negative->Metadata().GetExif(), model.phase);
  if (code == 220 && shared.fOlympusRawKind == 1) {
    negative->SetBlackLevel(0);
    // The black is taken off the white instead of being set as a level: 12 bits with a black of 64
    // give 4031. Signed arithmetic keeps a black above full scale from wrapping, and the white is
    // held at 1 or more.
    const int64 white = int64(OlympusFullScale(validBits)) - OlympusRound(shared.fMakerBlackLevel[0]);
    negative->SetWhiteLevel(uint32(std::max<int64>(white, 1)));
  } else {
    wz_set_colour_blacks(*negative, shared.fMakerBlackLevel, phase);
    uint32 white = wz_olympus_white_level(code, validBits, shared.fOlympusLevels[0]);
    if (white == 0) {
      const uint32 minimum = code == 230 ? (shared.fOlympusRawKind == 1 ? 3650 : 3800) : 3500;
      // Measuring needs the decoded samples, so it comes after the reads above and before the
      // image is handed over below.
      white = wz_area_white_level(host, *image, image->Bounds(), 4095, minimum, 0.01, 128);
    }
    negative->SetWhiteLevel(white);
  }
  wz_adopt_bayer_raw_image(*negative, image, phase);
  // Without an active area in the table, none is set here.
  if (!active.IsEmpty()) negative->SetActiveArea(active);
  return negative;
}
