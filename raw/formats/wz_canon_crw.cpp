/*
 * Builds a negative from a CIFF raw by table lookup: the model code selects a row, and that row
 * indexes the sensor geometry and edge layout and names the decoder, black rule, white rule and
 * mosaic. The reader first checks the file's sizes against the geometry, then sets crop,
 * orientation and white balance, and only then decodes. Black levels come mostly from masked
 * sensor edges, so they can be measured only once the image is decoded and before it is handed to
 * the negative. Preview reads, reads that need no image and cache hits leave early, so the order
 * of the steps decides what such a negative carries.
 */
#include "raw/formats/wz_canon_crw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_canon_crw_ciff.h"
#include "raw/formats/wz_canon_crw_decoder.h"
#include "raw/formats/wz_model_defaults.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_image_statistics.h"
#include "raw/stages/wz_white_balance.h"

namespace wz_crw_models {

enum class Decoder : uint8 { kLowBits, kCompressed, kPacked10, kPacked10Interlaced };
// kQuad takes four means by phase from the masked area, kRows gives one offset per row, kMean one
// level for the whole image, and kFixed34 measures nothing, for the layout without a masked area.
enum class Black : uint8 { kQuad, kRows, kMean, kFixed34 };
// The values are fixed levels except for two: k4000 becomes 32768 when a linearization table is in
// use, and kD30 is measured from the image on exposures of a second or longer.
enum class White : uint8 { k4000, k1023, k4095, k990, kD30 };

struct Model {
  uint32 code;
  uint32 geometry;
  Decoder decoder;
  uint32 layout;
  Black black;
  White white;
  uint32 mosaic;  // 0: Bayer phase 1, else a four-colour pattern
};

// The second and fourth columns are positions in kGeometries and kLayouts, so inserting a row in
// the middle of either table shifts the models that point past it. Some behaviour also hangs on
// the code itself in the reader: 13 and 32 have equal rows, yet only 13 can get the linearization
// table.
constexpr Model kModels[] = {
    {13, 0, Decoder::kLowBits, 0, Black::kQuad, White::k4000, 0},
    {21, 0, Decoder::kLowBits, 1, Black::kQuad, White::k4000, 0},
    {31, 1, Decoder::kLowBits, 2, Black::kQuad, White::kD30, 0},
    {32, 0, Decoder::kLowBits, 0, Black::kQuad, White::k4000, 0},
    {33, 2, Decoder::kPacked10Interlaced, 3, Black::kQuad, White::k1023, 0xE1E4E1E4},
    {34, 3, Decoder::kPacked10, 4, Black::kQuad, White::k1023, 0x1E4E1E4E},
    {35, 4, Decoder::kPacked10, 5, Black::kQuad, White::k1023, 0x1B4E4B1E},
    {36, 5, Decoder::kCompressed, 6, Black::kQuad, White::k1023, 0xB4B4B4B4},
    {37, 6, Decoder::kCompressed, 7, Black::kRows, White::k1023, 0},
    {38, 6, Decoder::kLowBits, 8, Black::kRows, White::k4095, 0},
    {39, 7, Decoder::kLowBits, 9, Black::kRows, White::k4095, 0},
    {40, 8, Decoder::kLowBits, 10, Black::kMean, White::k4095, 0},
    {46, 9, Decoder::kPacked10, 11, Black::kFixed34, White::k990, 0x1E4B4E1B},
    {47, 10, Decoder::kCompressed, 12, Black::kQuad, White::k1023, 0xB4B4B4B4},
    {48, 5, Decoder::kCompressed, 13, Black::kMean, White::k1023, 0},
    {49, 6, Decoder::kCompressed, 7, Black::kRows, White::k1023, 0},
    {50, 6, Decoder::kLowBits, 8, Black::kRows, White::k4095, 0},
    {51, 7, Decoder::kLowBits, 9, Black::kRows, White::k4095, 0},
    {52, 7, Decoder::kLowBits, 9, Black::kRows, White::k4095, 0},
    {53, 8, Decoder::kLowBits, 10, Black::kMean, White::k4095, 0},
    {57, 11, Decoder::kLowBits, 14, Black::kQuad, White::k4095, 0},
};

// The nonzero data sizes equal the raw area packed at 10 bits a pixel, as in 896 x 614 x 10 / 8 =
// 687680, and belong to the models with the packed decoders.
struct Geometry {
  uint32 rawWidth, rawHeight, width, height;
  uint64 rawDataSize;  // 0: any; else required, and the raw size is the class's
};

constexpr Geometry kGeometries[] = {
    {3152, 2068, 3072, 2048, 0},       {2224, 1456, 2160, 1440, 0},     {896, 614, 832, 608, 687680},
    {992, 776, 1024, 768, 962240},     {1320, 968, 1280, 960, 1597200}, {2144, 1560, 2048, 1536, 0},
    {2376, 1728, 2272, 1704, 0},       {2672, 1968, 2592, 1944, 0},     {3160, 2344, 3072, 2304, 0},
    {1552, 1024, 1536, 1024, 1986560}, {1944, 1416, 1856, 1392, 0},     {3344, 2484, 3264, 2448, 0},
};

// Edges of an area as offsets: a value below 0 counts from the raw
// height (rows) or width (columns).
struct Area {
  int32 t, l, b, r;
};
struct Layout {
  Area active, masked;  // masked all 0: none
  // The origin of the default crop counts from the active area, not the raw frame. For the 2376 x
  // 1728 raw the active width is 2324 - 4 = 2320, which holds 20 + 2272 = 2292 columns.
  uint32 cropH, cropV;
};

// Far below any plain offset, so one integer can hold either a distance from the start or a
// distance from the end.
constexpr int32 kFromEnd = -100000;
constexpr int32 E(int32 minus) { return kFromEnd - minus; }

constexpr Layout kLayouts[] = {
    {{12, 64, E(0), E(0)}, {12, 0, E(0), 64}, 8, 4},        {{12, 64, E(0), E(0)}, {12, 18, E(1), 64}, 8, 4},
    {{6, 48, E(2), E(0)}, {6, 0, E(2), 48}, 8, 6},          {{0, 0, E(1), 854}, {0, 874, E(2), 892}, 3, 3},
    {{0, 0, E(3), E(32)}, {0, E(32), E(3), E(20)}, 10, 2},  {{0, 0, E(0), E(30)}, {0, E(24), E(0), E(0)}, 4, 4},
    {{8, 4, E(2), E(52)}, {8, E(50), E(2), E(26)}, 20, 6},  {{6, 12, E(2), E(52)}, {6, E(48), E(2), E(2)}, 20, 8},
    {{6, 12, E(2), E(52)}, {6, E(48), E(2), E(8)}, 20, 8},  {{6, 12, E(2), E(44)}, {6, E(40), E(2), E(15)}, 12, 8},
    {{12, 44, E(4), E(4)}, {12, 0, E(4), 42}, 20, 12},      {{0, 0, E(0), E(0)}, {0, 0, 0, 0}, 8, 0},
    {{0, 0, E(0), E(48)}, {0, E(48), E(0), E(0)}, 24, 14},  {{8, 4, E(2), E(52)}, {8, E(36), E(2), E(10)}, 20, 6},
    {{6, 4, E(6), E(52)}, {6, E(52), E(6), E(12)}, 12, 12},
};

// At a width of 2376, E(52) is stored as -100052 and resolves to 2376 - 52 = 2324; E(0) gives the
// size itself. A value above kFromEnd is returned unchanged.
int32 Resolve(int32 v, uint32 size) { return v <= kFromEnd ? int32(size) - (kFromEnd - v) : v; }

dng_int_rect Place(const Area& a, uint32 width, uint32 height) {
  return dng_int_rect(Resolve(a.t, height), Resolve(a.l, width), Resolve(a.b, height), Resolve(a.r, width));
}

const Model* Find(int32 code) {
  for (const Model& m : kModels)
    if (int32(m.code) == code) return &m;
  return nullptr;
}

// The white of a white-balance mode the file gives neither neutral nor
// white for; (0, 0) leaves it unset.
dng_xy_coordinate ModeWhite(const wz_negative& negative, const wz_shared& shared) {
  const uint32 flash = negative.Exif().fFlash;
  // A fired flash (bit 0) overrides the chosen mode. The unset value is ruled out first because
  // its bits say nothing about the flash.
  if (flash != kDNGExifUnset && (flash & 1)) return wz_illuminant_white_xy(7);
  switch (shared.fCanonWhiteBalance) {
    case 1: return wz_illuminant_white_xy(2);
    case 2: return wz_illuminant_white_xy(3);
    case 3: return wz_illuminant_white_xy(5);
    case 4: return wz_illuminant_white_xy(6);
    case 5: return wz_illuminant_white_xy(7);
    case 8: return wz_illuminant_white_xy(4);
    case 9:
      if (shared.fCanonTemperature != 0) return wz_temperature_tint_to_xy(shared.fCanonTemperature, 0);
      return dng_xy_coordinate();
    case 14: return wz_temperature_tint_to_xy(6000, 25);
    default: return dng_xy_coordinate();
  }
}

}  // namespace wz_crw_models

// The curve is straight up to index 2400 (x = 0.6), at 6.4 output steps per index, then a cubic
// lifts it with no jump in value or slope. Index 2400 gives 15360; index 4000 gives x = 1, y = 1 +
// 0.28 = 1.28 and so 32768.
uint16 wz_canon_crw_linearization_entry(uint32 index) {
  const real64 x = index * 0.00025;
  const real64 y = x <= 0.6 ? x : x + (0.28 / (0.4 * 0.4 * 0.4)) * std::pow(x - 0.6, 3.0);
  return uint16(std::trunc(std::max(0.0, y * 25600.0 + 0.5)));
}

std::unique_ptr<wz_negative> ReadCanonCRWNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  using namespace wz_crw_models;
  if (info.fMagic != kWZMagicCIFF || !info.fShared) return nullptr;
  wz_shared& shared = info.Shared();
  const Model* model = Find(shared.fModelCode);
  if (!model) return nullptr;
  const Geometry& g = kGeometries[model->geometry];
  // For these models the data size identifies the raw, and the geometry's dimensions replace those
  // in the shared record. The next check then really tests only the maker image size.
  if (g.rawDataSize != 0) {
    if (shared.fRawDataSize != g.rawDataSize) return nullptr;
    shared.fRawSize[0] = g.rawWidth;
    shared.fRawSize[1] = g.rawHeight;
  }
  if (shared.fRawSize[0] != g.rawWidth || shared.fRawSize[1] != g.rawHeight || shared.fMakerImageSize[0] != g.width ||
      shared.fMakerImageSize[1] != g.height) {
    return nullptr;
  }

  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_maker_raw);
  negative->Metadata().SetSourceMIME("image/x-canon-crw");
  // The EXIF moves into the negative here, so later steps read exposure time, flash and ISO from
  // the negative and not from info.
  if (info.fExif) negative->Metadata().SetExif(std::move(info.fExif));
  wz_apply_model_defaults(host, *negative, model->code);

  // Codes 33 and 34 get unequal horizontal and vertical scales: 848 x 607 is rendered as 848 x
  // 628, and 940 x 768 as 1024 x 768.
  if (model->code == 33) {
    negative->SetDefaultCropSize(dng_unsigned_rational(848, 1), dng_unsigned_rational(607, 1));
    negative->SetDefaultScale(dng_unsigned_rational(1, 1), dng_unsigned_rational(628, 607));
  } else if (model->code == 34) {
    negative->SetDefaultCropSize(dng_unsigned_rational(940, 1), dng_unsigned_rational(768, 1));
    negative->SetDefaultScale(dng_unsigned_rational(1024, 940), dng_unsigned_rational(1, 1));
  } else {
    negative->SetDefaultCropSize(dng_unsigned_rational(g.width, 1), dng_unsigned_rational(g.height, 1));
  }
  negative->Metadata().SetBaseOrientation(dng_orientation(shared.fMakerOrientation));

  if (wz_host* engine = dynamic_cast<wz_host*>(&host)) {
    wz_ifd jpeg;
    jpeg.fJPEGInterchangeFormat = shared.fPreviewOffset;
    jpeg.fJPEGInterchangeFormatLength = shared.fPreviewLength;
    const bool hasJPEG = shared.fPreviewLength != 0;
    // A preview taken here returns before white balance and levels are set, which is why crop size
    // and orientation come earlier.
    if (wz_read_preview_shortcut(*engine, stream, *negative, {{hasJPEG ? &jpeg : nullptr, true, false, false}}, true))
      return negative;
  }
  if (!host.NeedsImage()) return negative;

  // The sources go from most to least direct: a measured neutral with three positive entries, a
  // white point, then the mode's white. If none is usable, the negative's white balance is left as
  // it was.
  if (shared.fMakerNeutral.Count() == 3 && shared.fMakerNeutral.MinEntry() > 0) {
    negative->SetCameraNeutral(shared.fMakerNeutral);
  } else if (shared.fCameraWhiteXY.x > 0 && shared.fCameraWhiteXY.y > 0) {
    negative->SetCameraWhiteXY(shared.fCameraWhiteXY);
  } else {
    const dng_xy_coordinate white = ModeWhite(*negative, shared);
    if (white.x > 0 && white.y > 0) negative->SetCameraWhiteXY(white);
  }

  const uint32 iso = negative->ExifISOSpeed();
  real64 blackScale = 1.0;
  std::unique_ptr<dng_memory_block> table;
  if ((model->code == 13 || model->code == 21) && iso <= 100) {
    constexpr uint32 kEntries = 4001;
    table = host.Allocate(kEntries * sizeof(uint16));
    uint16* entries = table->Buffer_T<uint16>();
    for (uint32 i = 0; i < kEntries; ++i) entries[i] = wz_canon_crw_linearization_entry(i);
    // Matches the slope of the curve's straight part, so blacks measured in raw codes land on the
    // linearized scale.
    blackScale = 6.4;
    // The curve's white is 32768 / 6.4 = 5120 raw steps, 1.28 times 4000, so tones on the straight
    // part sit lower against white. Adding about 0.36 stops to the exposure already set makes up
    // for it.
    negative->SetBaselineExposure(negative->BaselineExposure() + std::log2(1.28));
  } else if (model->code == 31 && iso <= 100) {
    negative->SetLinearResponseLimit(0.8);
  }

  wz_host* engine = dynamic_cast<wz_host*>(&host);
  // A cache hit skips decoding and everything below, including the crop origin, levels and mosaic.
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;

  // The image covers the whole raw frame, masked edges included, because the black measurements
  // read them.
  const dng_int_rect bounds(0, 0, int32(g.rawHeight), int32(g.rawWidth));
  std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
  switch (model->decoder) {
    case Decoder::kLowBits: wz_read_crw_compressed_lowbits(host, stream, shared, *image); break;
    case Decoder::kCompressed: wz_read_crw_compressed(host, stream, shared, *image); break;
    case Decoder::kPacked10: wz_read_crw_packed10(host, stream, shared, *image); break;
    case Decoder::kPacked10Interlaced: wz_read_crw_packed10_interlaced(host, stream, shared, *image); break;
  }

  const Layout& layout = kLayouts[model->layout];
  const dng_int_rect active = Place(layout.active, g.rawWidth, g.rawHeight);
  const dng_int_rect masked = Place(layout.masked, g.rawWidth, g.rawHeight);
  negative->SetDefaultCropOrigin(dng_unsigned_rational(layout.cropH, 1), dng_unsigned_rational(layout.cropV, 1));

  switch (model->black) {
    case Black::kQuad: {
      const std::array<double, 4> b = wz_area_phase_means(*image, masked);
      negative->SetQuadBlacks(b[0] * blackScale, b[1] * blackScale, b[2] * blackScale, b[3] * blackScale);
      break;
    }
    case Black::kRows: {
      // In the layouts used with this rule the masked strip spans the same rows as the active
      // area, so there is one offset for each active row.
      const std::vector<double> rows = wz_area_row_means(*image, masked);
      negative->SetBlackLevelDeltaV(rows.data(), uint32(rows.size()));
      break;
    }
    case Black::kMean: negative->SetBlackLevel(wz_image_sum_plane(*image, masked, 0)); break;
    case Black::kFixed34: negative->SetBlackLevel(34); break;
  }

  uint32 white = 4095;
  switch (model->white) {
    // With the table, white must be on the output scale: 32768 is the entry for raw 4000. The
    // pointer is tested here, before the table is moved into the negative.
    case White::k4000: white = table ? 32768 : 4000; break;
    case White::k1023: white = 1023; break;
    case White::k4095: white = 4095; break;
    case White::k990: white = 990; break;
    case White::kD30: {
      const dng_unsigned_rational& t = negative->Exif().fExposureTime;
      // The zero denominator test keeps a missing exposure time from being divided; such a shot
      // stays at 4095.
      if (t.d != 0 && t.AsReal64() >= 1.0) white = wz_area_white_level(host, *image, bounds, 4095, 3800, 0.005, 100);
      break;
    }
  }
  negative->SetWhiteLevel(white);
  if (table) negative->SetLinearizationTable(std::move(table));

  // The handover follows the black and white measurements, which still read the image through this
  // pointer.
  if (model->mosaic == 0) {
    wz_adopt_bayer_raw_image(*negative, image, 1);
  } else {
    wz_adopt_quad_raw_image(*negative, image, model->mosaic);
  }
  if (!active.IsEmpty()) negative->SetActiveArea(active);
  if (!masked.IsEmpty()) negative->SetMaskedAreas(1, &masked);
  return negative;
}
