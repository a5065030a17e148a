/*
 * Builds a negative from a Nikon NEF whose directories and maker note are already parsed.
 * ReadNikonNEFNegative first settles the model code, the layout and the compression data, and
 * returns null where it declines the file. It then sets crop, exposure, orientation and white
 * balance, and may return early with a preview, without an image, or with a cached one. Otherwise
 * NikonReadData fills a full-size image, which is trimmed before the linearisation table, black
 * and white levels and mosaic are attached. Maker-note values travel in wz_shared, and some are
 * rewritten on the way, so the order of the steps matters.
 */
#include "raw/formats/wz_nikon_nef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_even_odd_image.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_nikon_curves.h"
#include "raw/formats/wz_nikon_decoder.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_camera_models.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/stages/wz_white_balance.h"

namespace {

// The TIFF Compression value of Nikon's compressed NEF data.
constexpr uint32 kNefCompressed = 34713;

bool NikonIn(int32 code, std::initializer_list<int32> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// One family line: crop size and origin (whole pixels unless the
// denominator says otherwise), kept rows, end and first kept column.
struct NikonLine {
  // keptRows or keptColumns of 0 stands for the directory's full height or width. keptColumns is
  // an end, not a count: 3034 with a firstColumn of 2 keeps 3032 columns. The crop origin is
  // counted from the first kept column.
  uint32 cropH, cropV, originH, originV, keptRows, keptColumns, firstColumn;
};

// Leaves family, mosaic, quad and denominator as they are; wz_nikon_layout_for sets those itself.
void NikonSet(wz_nikon_layout& l, const NikonLine& line) {
  l.cropH = line.cropH;
  l.cropV = line.cropV;
  l.originH = line.originH;
  l.originV = line.originV;
  l.keptRows = line.keptRows;
  l.keptColumns = line.keptColumns;
  l.firstColumn = line.firstColumn;
}

// Maps a model code to the layout family that wz_nikon_layout_for switches on, or -1 for a code in
// no range. The ranges do not overlap, so their order has no effect. Together they cover 169 to
// 211, the span that ReadNikonNEFNegative accepts.
int32 NikonFamily(int32 code) {
  struct Row {
    int32 first, last, family;
  };
  static const Row kRows[] = {
      {169, 169, 0},  {171, 171, 0},  {170, 170, 1},  {172, 174, 2},  {175, 175, 3},  {176, 176, 4},  {177, 177, 5},
      {178, 179, 6},  {180, 180, 7},  {181, 181, 8},  {182, 182, 9},  {183, 183, 10}, {184, 186, 11}, {191, 191, 11},
      {187, 188, 12}, {189, 189, 13}, {190, 190, 14}, {192, 192, 15}, {200, 200, 15}, {204, 204, 15}, {193, 194, 16},
      {201, 201, 16}, {195, 195, 17}, {196, 196, 18}, {205, 205, 18}, {197, 197, 19}, {198, 199, 20}, {202, 203, 21},
      {206, 206, 22}, {207, 207, 23}, {208, 208, 24}, {209, 209, 25}, {210, 211, 26}};
  for (const Row& r : kRows)
    if (code >= r.first && code <= r.last) return r.family;
  return -1;
}

// The low-ISO shifts of the three ISO steps of each body's table.
real64 NikonIsoStep(uint32 iso, uint32 a, uint32 b, uint32 c, real64 sa, real64 sb, real64 sc) {
  // Only an exact match counts: with steps 100, 125 and 160, ISO 125 gives the second shift and
  // ISO 110 gives 0.
  if (iso == a) return sa;
  if (iso == b) return sb;
  if (iso == c) return sc;
  return 0;
}

// Adds to the exposure already set, so the ISO shift and the later one for codes 210 and 211
// accumulate.
void NikonAddExposure(dng_negative& negative, real64 stops) {
  negative.SetBaselineExposure(negative.BaselineExposure() + stops);
}

bool NikonNear1(real64 v) { return std::fabs(v - 1.0) <= 0.001; }

// What the compression data gives the decoder.
struct NikonCompression {
  // Offsets are positions in the stream. A curveOffset of 0 means no linearisation table and a
  // splitRow of 0 means no change of code table; the lossless case relies on both defaults.
  uint64 predictorOffset = 0, curveOffset = 0;
  uint32 table = 0, splitRow = 0, curveKind = 0;
};

// False when the file cannot be placed (the reader declines).
bool NikonCompressionFor(int32 code, uint32 bits, const wz_shared& shared, dng_stream& stream, NikonCompression& out) {
  const uint64 at = shared.fNikonCurveDataOffset;
  // These bodies' blocks start with two bytes ahead of the predictors. Codes 200 and 204 lie
  // inside the range but use the older form handled at the end.
  if (code >= 193 && code <= 211 && code != 200 && code != 204) {
    if (at == 0) return false;
    out.predictorOffset = at + 2;
    // The bodies' blocks are 46 bytes (lossless) or 624 (with a curve and
    // a split row); a block of another size says its kind in its first
    // byte, 0x46 or 0x44. One that says neither cannot be decoded: the
    // file is refused rather than left to the next reader, which would
    // open its thumbnail for the picture.
    const uint32 count = shared.fNikonCurveDataCount;
    // Stays 0 for the two known sizes, which are recognised by size alone.
    uint8 version = 0;
    if (count != 46 && count != 624) {
      if (at >= stream.Length()) dng_throw_end_of_file();
      stream.SetPositionUnchecked(at);
      version = stream.ReadUInt8();
    }
    // Ten bytes are the least that hold the two leading bytes and the four 16-bit predictors.
    if (count == 46 || (count != 624 && version == 0x46 && count >= 10)) {
      // The lossless tables, 5 for 14 bits and 2 for 12. They have no split and no curve, so the
      // other fields keep their zeros.
      out.table = bits == 14 ? 5 : 2;
      return true;
    }
    if (count != 624 && !(version == 0x44 && count >= 564))
      dng_throw_bad_format("the NEF's compression block (0x0096) is of no kind the cameras write");
    // The split row at 562 is the last field read here, and its two bytes end at 564. The curve
    // lies before it: a count and 257 points from offset 10 end at 526.
    if (at + 564 > stream.Length()) dng_throw_end_of_file();
    // Read, like the rest of the compression data, in the maker note's order.
    TempBigEndian order(stream, shared.fNikonByteOrder);
    stream.SetPositionUnchecked(at + 562);
    out.splitRow = stream.ReadUInt16();
    out.curveOffset = at + 10;
    // The "before the split" tables; the decoder moves to the next one, 4 or 1, at splitRow.
    out.table = bits == 14 ? 3 : 0;
    const bool generic = code == 195 || (bits == 12 && NikonIn(code, {202, 203, 206, 207, 208, 210, 211}));
    // Kind 2 interpolates the file's points in every case. Kind 1 first compares them with the
    // reference curve and, if they are equal, uses a built-in table.
    out.curveKind = generic ? 2 : 1;
    return true;
  }
  uint64 base = 0;
  if (at != 0)
    base = at + 2;
  else if (shared.fNikonCurve1Offset != 0)
    base = shared.fNikonCurve1Offset + 2112;
  else
    return false;
  // The older form: four predictors in 8 bytes, then a plain table with its own count, hence kind
  // 0. The code table stays 0 with no split, whatever the bit depth.
  out.predictorOffset = base;
  out.curveOffset = base + 8;
  out.curveKind = 0;
  return true;
}

void NikonSetLinearization(dng_host& host, dng_negative& negative, const std::vector<uint16>& table) {
  // A curve with a count of 0 arrives here empty and means that the samples are already linear.
  if (table.empty()) return;
  std::unique_ptr<dng_memory_block> block = host.Allocate(table.size() * 2);
  std::memcpy(block->Buffer(), table.data(), table.size() * 2);
  negative.SetLinearizationTable(std::move(block));
}

// The pre-balanced bodies: data the camera already white-balanced.
void NikonPreBalanced(int32 code, wz_shared& shared, wz_negative& negative) {
  // Applies to the listed codes only. A neutral near (1, 1, 1) carries no white balance of its
  // own, so the gains are moved into the analog balance instead. Call it after the camera neutral
  // is set, since it may replace that neutral.
  if (!NikonIn(code, {187, 188, 189, 190, 193, 194, 195, 196, 205, 197, 198,
                      199, 201, 202, 203, 208, 206, 207, 209, 210, 211}))
    return;
  const dng_vector& n = shared.fMakerNeutral;
  // Green is the divisor in the tests below, so it must be positive.
  if (n.Count() != 3 || !(n[1] > 0)) return;
  const dng_vector& balance = shared.fNikonColorBalance;
  if (NikonIn(code, {197, 198, 199, 208, 209, 210, 211}) && balance.Count() == 3 && balance[1] > 0 &&
      NikonNear1(balance[0] / balance[1]) && NikonNear1(balance[2] / balance[1])) {
    // The neutral's reciprocals become the analog gains: (0.5, 1, 0.8) gives (2, 1, 1.25). The
    // neutral is then reset to ones, so that the balance is not counted twice.
    if (n.MinEntry() > 0) negative.SetAnalogBalance(dng_vector_3(1 / n[0], 1 / n[1], 1 / n[2]));
    shared.fMakerNeutral = dng_vector_3(1, 1, 1);
    negative.SetCameraNeutral(shared.fMakerNeutral);
    return;
  }
  // Without that flat colour balance, go on only when the neutral itself is within 0.001 of grey.
  if (!NikonNear1(n[0] / n[1]) || !NikonNear1(n[2] / n[1])) return;
  std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(dng_camera_profile_id());
  // The neutral the colour spec predicts for D55 stands in for the gains, again as reciprocals.
  spec->SetWhitePointXY(wz_d55_white_xy());
  const dng_vector& white = spec->CameraNeutralVector();
  if (white.Count() == 3 && white.MinEntry() > 0)
    negative.SetAnalogBalance(dng_vector_3(1 / white[0], 1 / white[1], 1 / white[2]));
}

// The raw data into the image, in the form the body and directory call for.
void NikonReadData(dng_host& host, dng_stream& stream, const wz_ifd& raw, const wz_nikon_layout& layout,
                   const wz_shared& shared, const NikonCompression& compression, bool compressed, bool packedWithFiller,
                   int32 code, dng_image& image) {
  const uint32 bits = raw.fBitsPerSample[0];
  const uint64 dataAt = raw.fTileOffset[0];
  // The order of these tests is part of the choice: compression comes first, then the padded form,
  // and only uncompressed data reaches the tests on family, depth and code.
  if (compressed) {
    const uint32 rows = layout.keptRows ? layout.keptRows : raw.fImageLength;
    // wz_decode_nef_compressed decodes the image's whole height, so the image is cut to the kept
    // rows first; rows beyond them may have no codes in the data.
    if (rows < image.Height()) image.Trim(dng_int_rect(0, 0, int32(rows), int32(image.Width())));
    // The predictors are read in the maker note's byte order, which can differ from the file's.
    TempBigEndian order(stream, shared.fNikonByteOrder);
    wz_decode_nef_compressed(image, host, stream, compression.predictorOffset, dataAt, compression.table,
                             compression.splitRow, bits);
    return;
  }
  if (packedWithFiller) {
    if (dataAt > stream.Length()) dng_throw_end_of_file();
    stream.SetPositionUnchecked(dataAt);
    wz_read_packed12_padded(host, stream, image, false);
    return;
  }
  // Families 0 to 2 store two fields, all even rows and then all odd rows. Each is read through
  // its own copy of the directory.
  if (layout.family <= 2) {
    const uint32 height = raw.fImageLength;
    wz_ifd even(raw), odd(raw);
    // The even field gets the extra row of an odd height: 5 rows split into 3 and 2.
    even.fImageLength = (height + 1) / 2;
    odd.fImageLength = height / 2;
    // The copies still carry the full frame's tile length, which must not exceed the field's
    // height.
    for (wz_ifd* field : {&even, &odd})
      if (field->fTileLength > field->fImageLength) field->fTileLength = field->fImageLength;
    // The odd field starts right after the even field's bytes, an offset the directory does not
    // give.
    odd.fTileOffset[0] += even.TileByteCount(dng_int_rect(0, 0, int32(even.fImageLength), int32(even.fImageWidth)));
    EvenOddImage evenRows(image, EvenOddImage::kEven);
    even.ReadImage(host, stream, evenRows);
    EvenOddImage oddRows(image, EvenOddImage::kOdd);
    odd.ReadImage(host, stream, oddRows);
    return;
  }
  if (bits == 14) {
    // Uncompressed 14-bit samples are stored in 16-bit words, so a copy of the directory with that
    // depth is used to read them.
    wz_ifd words(raw);
    words.fBitsPerSample[0] = 16;
    words.ReadImage(host, stream, image);
    return;
  }
  // These three bodies pack 12-bit samples in little-endian words, which needs its own unpacking.
  if (code >= 175 && code <= 177) {
    if (dataAt > stream.Length()) dng_throw_end_of_file();
    stream.SetPositionUnchecked(dataAt);
    wz_read_packed12_dwords(host, stream, image);
    return;
  }
  raw.ReadImage(host, stream, image);
}

}  // namespace

// Fills the layout for a model code, using the directory's width W and height H where a body
// records several frame sizes. Returns false for an unknown code or a size that fits no listed
// frame, and the caller then declines the file.
bool wz_nikon_layout_for(int32 code, uint32 W, uint32 H, wz_nikon_layout& l) {
  const int32 family = NikonFamily(code);
  if (family < 0) return false;
  // Clears what the caller passed in, so a case need only set what differs from the defaults.
  l = wz_nikon_layout();
  l.family = uint32(family);
  // The default, which many cases then replace.
  l.mosaic = 1;
  switch (family) {
    case 0:
      NikonSet(l, {2560, 1920, 8, 2, 1924, 2576, 0});
      l.quad = true;
      l.mosaic = 0xB4B4B4B4;
      return true;
    case 1: NikonSet(l, {2592, 1944, 8, 2, 1950, 2608, 0}), l.mosaic = 2; return true;
    case 2: NikonSet(l, {3264, 2448, 5, 1, 2454, 3280, 0}), l.mosaic = 2; return true;
    case 3: NikonSet(l, {4224, 3168, 9, 2, 0, 0, 0}); return true;
    case 4: NikonSet(l, {3648, 2736, 7, 2, 0, 0, 0}); return true;
    case 5: NikonSet(l, {3648, 2736, 7, 4, 0, 0, 0}); return true;
    case 6: NikonSet(l, {2000, 1312, 6, 6, 1324, 2012, 0}), l.mosaic = 2; return true;
    case 7:
      // Non-square pixels: the crop in thirds of a pixel.
      NikonSet(l, {12032, 3920, 16, 20, 1324, 4024, 0});
      // The crop is 12032 / 3 by 3920 / 3, about 4010.7 by 1306.7 pixels, at an origin of about
      // (5.3, 6.7).
      l.denominator = 3;
      l.mosaic = 2;
      return true;
    case 8: NikonSet(l, {3008, 2000, 11, 12, 2024, 3034, 2}), l.mosaic = 0; return true;
    case 9: NikonSet(l, {2464, 1632, 9, 8, 1648, 2488, 6}), l.mosaic = 3; return true;
    case 10: NikonSet(l, {2464, 1632, 10, 9, 1648, 2488, 6}), l.mosaic = 3; return true;
    case 11: NikonSet(l, {3008, 2000, 15, 7, 2014, 3040, 0}), l.mosaic = 2; return true;
    case 12:
      // The smaller frame has no lower bound here; the caller refuses widths below its 3232 kept
      // columns.
      if (W >= 4312)
        NikonSet(l, {4288, 2848, 16, 10, 2868, 4312, 0});
      else
        NikonSet(l, {3216, 2136, 10, 9, 2152, 3232, 0});
      return true;
    case 13: NikonSet(l, {3872, 2592, 15, 12, 0, 3901, 1}); return true;
    case 14: NikonSet(l, {3872, 2592, 14, 9, 2611, 3900, 0}), l.mosaic = 3; return true;
    case 15: NikonSet(l, {3872, 2592, 14, 9, 2613, 3900, 0}), l.mosaic = 3; return true;
    case 16:
      // The widest frame is tested first, because each test is only a lower bound and a wide frame
      // would pass the later ones too. The zeros keep all rows, and for the smaller frames all
      // columns.
      if (W >= 4288)
        NikonSet(l, {4256, 2832, 13, 6, 0, 4286, 2});
      else if (W >= 3584 && code == 194 && H == 2380)
        NikonSet(l, {3552, 2368, 15, 6, 0, 0, 0});
      else if (W >= 3584)
        NikonSet(l, {3552, 2832, 15, 6, 0, 0, 0});
      else if (W >= 2816)
        NikonSet(l, {2784, 1848, 15, 10, 0, 0, 0});
      else
        return false;
      return true;
    case 17:
      if (W >= 6080)
        NikonSet(l, {6048, 4032, 15, 6, 0, 0, 0});
      else if (W >= 5056)
        NikonSet(l, {5056, 4032, 31, 6, 0, 0, 0});
      else if (W >= 3968)
        NikonSet(l, {3968, 2640, 31, 6, 0, 0, 0});
      else
        return false;
      return true;
    case 18: NikonSet(l, {4288, 2848, 15, 10, 0, 4320, 0}); return true;
    case 19:
      // The width limits keep the groups apart: a frame 4992 or more wide but under 2780 high fits
      // nothing and is refused, not matched to a narrower frame.
      if (W >= 4992 && H >= 3292)
        NikonSet(l, {4928, 3280, 6, 6, 0, 4942, 2});
      else if (W >= 4992 && H >= 2780)
        NikonSet(l, {4928, 2768, 6, 6, 0, 4942, 2});
      else if (W >= 4160 && W < 4992 && H >= 3292)
        NikonSet(l, {4096, 3280, 32, 6, 0, 0, 0});
      else if (W >= 4160 && W < 4992 && H >= 2732)
        NikonSet(l, {4096, 2720, 32, 6, 0, 0, 0});
      else if (W >= 3264 && W < 4160)
        NikonSet(l, {3200, 2128, 32, 6, 0, 0, 0});
      else
        return false;
      return true;
    case 20:
      // The widest frame is accepted at any height; wz_fit_default_crop later fits the crop to the
      // rows there are. The other frames need their minimum height as well.
      if (W >= 7424)
        NikonSet(l, {7360, 4912, 8, 6, 0, 7378, 0});
      else if (W >= 6784 && H >= 3788)
        NikonSet(l, {6720, 3776, 32, 6, 0, 0, 0});
      else if (W >= 6208 && W < 6784 && H >= 4924)
        NikonSet(l, {6144, 4912, 32, 6, 0, 0, 0});
      else if (W >= 6208 && W < 6784 && H >= 4092)
        NikonSet(l, {6144, 4080, 32, 6, 0, 0, 0});
      else if (W >= 4864 && W < 6208 && H >= 3212)
        NikonSet(l, {4800, 3200, 32, 6, 0, 0, 0});
      else
        return false;
      return true;
    case 21: NikonSet(l, {4288, 2848, 11, 10, 0, 4310, 0}), l.mosaic = 3; return true;
    case 22: NikonSet(l, {4608, 3072, 18, 6, 0, 4650, 6}), l.mosaic = 3; return true;
    case 23: NikonSet(l, {6016, 4000, 8, 6, 0, 6034, 0}); return true;
    case 24:
    // Shares family 24's layout but stays a separate family, because ReadNikonNEFNegative adjusts
    // the noise profile for 24 alone.
    case 25: NikonSet(l, {4928, 3264, 8, 8, 0, 4948, 0}); return true;
    case 26: NikonSet(l, {3872, 2592, 12, 6, 2604, 0, 0}); return true;
    default: return false;
  }
}

// Picks the white level by model code. Only the lists that go through scaled depend on the bit
// depth; the other values are the same for 12 and 14 bits.
uint32 wz_nikon_white_level(int32 code, uint32 bits, uint32 iso) {
  const auto scaled = [bits](real64 max12, real64 max14, real64 factor) {
    // Scales and rounds: 4095 * 0.97 gives 3972 for 12 bits, and 16383 * 0.97 gives 15892 for 14.
    return uint32(std::max(0.0, (bits == 14 ? max14 : max12) * factor + 0.5));
  };
  if (code == 177) return 3800;
  if (NikonIn(code, {182, 183, 187, 188, 189, 190, 191, 192, 200, 204, 206, 207})) return 3880;
  if (NikonIn(code, {193, 195, 201, 208, 209})) return scaled(4095, 16383, 0.97);
  if (NikonIn(code, {194, 197, 198, 199})) return scaled(4000, 16000, 0.97);
  if (NikonIn(code, {196, 205})) return scaled(4095, 16383, 0.93);
  if (NikonIn(code, {202, 203})) return 3767;
  // An ISO of 0, which the caller passes when there is no EXIF record, counts as below 200.
  if (NikonIn(code, {210, 211})) return iso < 200 ? 3300 : 4095;
  return 4095;
}

// Returns stops to add to the baseline exposure: a negative shift at three low ISO settings and,
// for codes 195, 203 and 205, a positive one for Active D-Lighting. The two add up: code 195 at
// ISO 64 with setting 5 gives -0.67 + 0.67 = 0.
real64 wz_nikon_exposure_shift(int32 code, uint32 iso, uint32 activeDLighting) {
  const real64 dl = activeDLighting == 3 ? 0.33 : activeDLighting == 5 ? 0.67 : activeDLighting == 7 ? 1.0 : 0.0;
  if (NikonIn(code, {193, 194, 196, 201})) return NikonIsoStep(iso, 100, 125, 160, -1.0, -0.67, -0.33);
  if (code == 195) return NikonIsoStep(iso, 50, 64, 80, -1.0, -0.67, -0.33) + dl;
  if (NikonIn(code, {197, 198, 199})) return NikonIsoStep(iso, 50, 64, 80, -1.0, -0.67, -0.33);
  if (code == 202) return NikonIsoStep(iso, 100, 125, 160, -0.8, -0.47, -0.13);
  if (code == 203) return NikonIsoStep(iso, 100, 125, 160, -0.8, -0.47, -0.13) + dl;
  if (code == 205) return NikonIsoStep(iso, 100, 125, 160, -1.0, -0.67, -0.33) + dl;
  return 0;
}

// Matches the start of the text without regard to ASCII case, so "Cloudy +1" gives 3. Null or
// unknown text gives 0. No name is a prefix of another, so the table's order does not matter.
int32 wz_nikon_white_balance_kind(const char* text) {
  static const struct {
    const char* prefix;
    int32 kind;
  } kNames[] = {{"SUNNY", 2}, {"CLOUDY", 3}, {"SHADE", 4}, {"INCANDESCENT", 5}, {"FLUORESCENT", 6}, {"FLASH", 7}};
  if (!text) return 0;
  for (const auto& n : kNames) {
    size_t i = 0;
    while (n.prefix[i] && text[i] && (text[i] & ~0x20) == n.prefix[i]) ++i;
    // The loop also stops when the text ends, so a match needs the whole name used up: "FL"
    // matches nothing.
    if (n.prefix[i] == 0) return n.kind;
  }
  return 0;
}

// Null means the file is declined, and that happens only before the negative is made; from then on
// a failure is an exception. The stages run from cheap to costly, with early returns for previews,
// metadata-only hosts and cached images ahead of the decoding.
std::unique_ptr<wz_negative> ReadNikonNEFNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  // 42 is the magic number of classic TIFF.
  if (info.fMagic != 42 || !info.fShared || info.fIFDCount == 0) return nullptr;
  wz_shared& shared = info.Shared();
  // The camera table's code from the EXIF make and model when no maker
  // note gave one.
  int32 code = shared.fModelCode;
  // Needs info.fExif, which is moved into the negative further down.
  if (code == kWZUnknownModel && info.fExif) code = wz_find_model_code(*info.fExif, shared);
  if (code < 169 || code > 211) return nullptr;
  shared.fModelCode = code;
  const wz_ifd* raw = nullptr;
  // The loop does not stop at a match, so the last directory with subfile type 0 is the one used.
  for (uint32 i = 0; i < info.fIFDCount; ++i)
    if (info.fIFD[i] && info.fIFD[i]->fNewSubFileType == 0) raw = dynamic_cast<const wz_ifd*>(info.fIFD[i].get());
  // 32803 is the photometric value for colour filter array data, which has one sample per pixel.
  if (!raw || raw->fPhotometricInterpretation != 32803 || raw->fSamplesPerPixel != 1) return nullptr;
  const uint32 bits = raw->fBitsPerSample[0];
  if (bits != 12 && bits != 14) return nullptr;
  const uint32 width = raw->fImageWidth, height = raw->fImageLength;

  // Everything that can decline the file is settled before the negative
  // takes the parsed EXIF record, which the readers after this one need.
  wz_nikon_layout layout;
  if (!wz_nikon_layout_for(code, width, height, layout)) return nullptr;
  const uint32 keptRows = layout.keptRows ? layout.keptRows : height;
  const uint32 keptColumns = layout.keptColumns ? layout.keptColumns : width;
  // Refuses a frame smaller than the area to keep, and ensures that keptColumns - firstColumn
  // stays positive for the crop and the trim below.
  if (keptRows > height || keptColumns > width || layout.firstColumn >= keptColumns) return nullptr;
  bool compressed = raw->fCompression == kNefCompressed;
  bool packedWithFiller = false;
  // Family 8 is read as uncompressed whatever its directory says; one exact byte count selects the
  // padded packing.
  if (layout.family == 8) {
    compressed = false;
    packedWithFiller = raw->fTileByteCount[0] == 9844736;
  }
  NikonCompression compression;
  // Fills the offsets used later for both the decoding and the curve. For uncompressed data it is
  // not called, and curveOffset stays 0.
  if (compressed && !NikonCompressionFor(code, bits, shared, stream, compression)) return nullptr;

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-nikon-nef");
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  // The defaults go in first, so that the settings below, which follow the layout and the file,
  // are made after them.
  wz_apply_model_defaults(host, *negative, uint32(code));
  const uint32 d = layout.denominator;
  negative->SetDefaultCropSize(dng_unsigned_rational(layout.cropH, d), dng_unsigned_rational(layout.cropV, d));
  negative->SetDefaultCropOrigin(dng_unsigned_rational(layout.originH, d), dng_unsigned_rational(layout.originV, d));
  // A frame of fewer rows or columns than the body's is cropped to what it
  // holds, whatever it is read for.
  wz_fit_default_crop(*negative, dng_int_point(int32(keptRows), int32(keptColumns - layout.firstColumn)));
  if (layout.family == 6 && shared.fAnalogBalance.Count() == 3) negative->SetAnalogBalance(shared.fAnalogBalance);
  if (layout.family == 7) {
    // Corrects the non-square pixels: 12032 / 3 * 3 / 4 = 3008 wide and 3920 / 3 * 3 / 2 = 1960
    // high. The best-quality scale of 4 / 3 brings the width back to one output pixel per stored
    // one.
    negative->SetDefaultScale(dng_unsigned_rational(3, 4), dng_unsigned_rational(3, 2));
    negative->SetBestQualityScale(dng_unsigned_rational(4, 3));
  }
  if (layout.family == 24 && bits == 14) {
    wz_noise_profile_adjust adjust;
    adjust.fMode = 1;
    negative->SetNoiseProfileAdjust(adjust);
  }

  const bool hasExif = negative->Metadata().GetExif() != nullptr;
  // ISO 0 matches none of the exposure steps, but it does count as below 200 in the tests for
  // codes 210 and 211.
  const uint32 iso = hasExif ? negative->ExifISOSpeed() : 0;
  const real64 shift = wz_nikon_exposure_shift(code, iso, shared.fNikonActiveDLighting);
  if (shift != 0) NikonAddExposure(*negative, shift);

  const wz_ifd* first = dynamic_cast<const wz_ifd*>(info.fIFD[0].get());
  // 1 to 8 are the orientations TIFF defines; other values are ignored.
  if (first && first->fOrientation >= 1 && first->fOrientation <= 8)
    negative->Metadata().SetBaseOrientation(dng_orientation(first->fOrientation));
  const uint32 rotation = shared.fNikonCaptureRotation;
  // The angle is passed on as 1, 2 or 3 quarter turns.
  if (rotation == 90 || rotation == 180 || rotation == 270) negative->SetRawOrientation(rotation / 90);

  // The named preset is consulted only when the maker note gave no neutral at all.
  if (shared.fMakerNeutral.Count() == 0 && shared.fNikonWhiteBalance.NotEmpty()) {
    const int32 kind = wz_nikon_white_balance_kind(shared.fNikonWhiteBalance.Get());
    if (kind != 0) shared.fCameraWhiteXY = wz_illuminant_white_xy(kind);
  }
  // A measured neutral wins over a white point. One with a zero or negative entry is passed over,
  // and the white point is used if it is set.
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0)
    negative->SetCameraNeutral(shared.fMakerNeutral);
  else if (shared.fCameraWhiteXY.x > 0 && shared.fCameraWhiteXY.y > 0)
    negative->SetCameraWhiteXY(shared.fCameraWhiteXY);

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // Previews and the negative cache exist only for a wz_host; with another host both steps are
  // skipped.
  if (engine) {
    const wz_ifd* second = info.fIFDCount > 1 ? dynamic_cast<const wz_ifd*>(info.fIFD[1].get()) : nullptr;
    // The second directory serves as a preview only if it is marked as reduced-size and the camera
    // recorded no rotation.
    if (second && (rotation != 0 || second->fNewSubFileType != 1)) second = nullptr;
    if (wz_read_preview_shortcut(*engine, stream, *negative,
                                 {{first, false, true, false}, {second, true, false, false}}, true))
      return negative;
  }
  // By now the metadata is set; a host that wants no pixels is spared the decoding.
  if (!host.NeedsImage()) return negative;

  if (shared.fNikonWBLevels[0] >= 0 && shared.fNikonWBLevels[1] >= 0) {
    if (code == 177) {
      const real64 k = 1.6986301369863013 / shared.fNikonWBLevels[0], m = 2.156555772994129 / shared.fNikonWBLevels[1];
      // Both ratios must lie within 0.8 to 1.25, otherwise no calibration is set. A level of 0
      // makes its ratio infinite and so fails the test.
      if (k >= 0.8 && k <= 1.25 && m >= 0.8 && m <= 1.25) wz_set_calibration_rgb(*negative, k, 1, m);
    } else {
      wz_set_calibration_rgb(*negative, 1, 1, 1);
    }
  }
  // Must follow SetCameraNeutral above, because it may replace that neutral with ones.
  NikonPreBalanced(code, shared, *negative);
  if ((code == 210 || code == 211) && iso < 200) {
    constexpr real64 kRatio = 220.0 / 273.0;
    // log2(220 / 273) is about -0.31 stops; dividing the shadow scale by the same ratio raises it
    // by about 1.24.
    NikonAddExposure(*negative, std::log2(kRatio));
    dng_unsigned_rational scale;
    scale.SetReal64(negative->ShadowScaleR().AsReal64() / kRatio);
    negative->SetShadowScale(scale);
  }
  // On a hit the negative is returned as it is, without reading the raw data.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // Every form stores a sample in two bits at least (the shortest code):
  // data shorter than that cannot fill the image, which is refused before
  // it is allocated.
  const uint64 dataAt = raw->fTileOffset[0];
  // An offset at or past the end counts as no data, which avoids an unsigned wrap.
  const uint64 present = dataAt < stream.Length() ? stream.Length() - dataAt : 0;
  // For 3040 columns and 2014 kept rows this asks for at least 1530640 bytes.
  if (uint64(width) * keptRows / 4 > present) dng_throw_end_of_file();

  // Allocated at the directory's full size, because the data holds the margins too. They are cut
  // off only after reading.
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  NikonReadData(host, stream, *raw, layout, shared, compression, compressed, packedWithFiller, code, *image);
  // The decoding may already have cut the rows; this also drops the columns outside the kept
  // range.
  image->Trim(dng_int_rect(0, int32(layout.firstColumn), int32(keptRows), int32(keptColumns)));

  // Zero for uncompressed and lossless data, whose samples get no table. The curve is read in the
  // maker note's byte order, like the predictors.
  if (compression.curveOffset != 0) {
    TempBigEndian order(stream, shared.fNikonByteOrder);
    if (compression.curveOffset > stream.Length()) dng_throw_end_of_file();
    stream.SetPositionUnchecked(compression.curveOffset);
    NikonSetLinearization(host, *negative, wz_read_nikon_curve(stream, compression.curveKind, bits));
  }
  // Only these two bodies, from ISO 400 up, take their four black levels from the maker note.
  if ((code == 176 || code == 177) && iso >= 400) {
    const real64* b = shared.fMakerBlackLevel;
    negative->SetQuadBlacks(b[0], b[1], b[2], b[3]);
  }
  negative->SetWhiteLevel(wz_nikon_white_level(code, bits, iso));
  if (layout.quad) {
    // The quad layout's mosaic comes straight from the layout table, without consulting the
    // directory's pattern.
    wz_adopt_quad_raw_image(*negative, image, layout.mosaic);
  } else {
    // The raw directory's own CFAPattern, from the first column kept.
    wz_adopt_bayer_raw_image(*negative, image, wz_ifd_bayer_phase(*raw, 0, layout.firstColumn, layout.mosaic));
  }
  return negative;
}
