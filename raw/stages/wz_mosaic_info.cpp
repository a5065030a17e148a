/*
 * Sorts a colour-filter pattern into a kind, a phase and a plane order, then uses these to pick
 * the demosaic that fits it. PostParse has to run before Interpolate, which trusts the
 * classification without looking at the pattern again. Patterns that begin at another phase are
 * not copied: thin image views shift the coordinates of source and destination, or redirect
 * planes, while the demosaic runs. The remaining code averages unclipped pixels through a pipe,
 * derives a flare estimate from those means and offers two small numeric helpers.
 */
#include "raw/stages/wz_mosaic_info.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <mutex>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_fuji_demosaic.h"
#include "raw/pipe/wz_fast_mosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_six_by_six_demosaic.h"
#include "raw/pipe/wz_square_demosaic.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "raw/stages/wz_tone_curve_family.h"

namespace {

// Only the rectangle changes. The copy still points at the same samples, so reading into or
// writing from it works on the caller's memory under shifted coordinates.
dng_pixel_buffer Moved(const dng_pixel_buffer& buffer, const dng_int_point& by) {
  dng_pixel_buffer moved = buffer;
  moved.fArea =
      dng_int_rect(buffer.fArea.t + by.v, buffer.fArea.l + by.h, buffer.fArea.b + by.v, buffer.fArea.r + by.h);
  return moved;
}

// The view begins at 0, not at the offset, and so grows by it: a 100 x 80 image moved by (1, 0)
// gives 101 x 80, where view row 0 stands for image row -1. Only height and width are used, so the
// image is taken to start at the origin.
dng_int_rect OffsetBounds(const dng_image& image, const dng_int_point& offset) {
  return dng_int_rect(0, 0, int32(image.Height()) + offset.v, int32(image.Width()) + offset.h);
}

// The 6 x 6 reference layout (0 red, 1 green, 2 blue).
constexpr uint8 kSixBySix[6][6] = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                                   {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};

}  // namespace

// The map is checked here so that DoPut can index with it unchecked. Entries beyond the given
// planes keep their identity default.
wz_image_map_planes::wz_image_map_planes(dng_image& dst, const uint32* map, uint32 planes)
    : dng_image(dst.Bounds(), dst.Planes(), dst.PixelType()), fDst(dst) {
  for (uint32 i = 0; i < planes && i < 4; ++i) {
    if (map[i] >= dst.Planes()) dng_throw_program_error("plane map beyond the destination's planes");
    fMap[i] = map[i];
  }
}

void wz_image_map_planes::DoGet(dng_pixel_buffer&) const { dng_throw_program_error("plane map views only write"); }

void wz_image_map_planes::DoPut(const dng_pixel_buffer& buffer) {
  for (uint32 i = 0; i < buffer.fPlanes; ++i) {
    // Planes go out one at a time because neighbours in the buffer may be far apart in the
    // destination.
    dng_pixel_buffer one = buffer;
    // The data pointer must address the sample of the buffer's first plane, so it is taken with
    // the old plane number before fPlane is renamed. The cast only satisfies the field's type.
    one.fData = const_cast<void*>(buffer.ConstPixel(buffer.fArea.t, buffer.fArea.l, buffer.fPlane + i));
    one.fPlane = fMap[buffer.fPlane + i];
    one.fPlanes = 1;
    fDst.Put(one);
  }
}

wz_image_src_offset::wz_image_src_offset(const dng_image& src, const dng_int_point& offset, const dng_int_point& period)
    : dng_image(OffsetBounds(src, offset), src.Planes(), src.PixelType()),
      fSrc(src),
      fOffset(offset),
      fPeriod(period) {}

dng_int_rect wz_image_src_offset::RepeatingTile() const {
  // The tiles move along with the pixels, so tile borders in the view still fall on tile borders
  // of the source.
  const dng_int_rect t = fSrc.RepeatingTile();
  return dng_int_rect(t.t + fOffset.v, t.l + fOffset.h, t.b + fOffset.v, t.r + fOffset.h);
}

void wz_image_src_offset::DoGet(dng_pixel_buffer& buffer) const {
  // View coordinates become source coordinates by subtracting the offset. With a 2 x 2 period and
  // offset (1, 0), view row 0 asks for source row -1, which the repeat fills from row 1, a row of
  // the same colours.
  dng_pixel_buffer moved = Moved(buffer, dng_int_point(-fOffset.v, -fOffset.h));
  fSrc.Get(moved, dng_edge_repeat, uint32(fPeriod.v), uint32(fPeriod.h));
}

wz_image_dst_offset::wz_image_dst_offset(dng_image& dst, const dng_int_point& offset)
    : dng_image(OffsetBounds(dst, offset), dst.Planes(), dst.PixelType()), fDst(dst), fOffset(offset) {}

void wz_image_dst_offset::DoGet(dng_pixel_buffer& buffer) const {
  dng_pixel_buffer moved = Moved(buffer, dng_int_point(-fOffset.v, -fOffset.h));
  // Outside the destination the nearest edge pixel is repeated, since demosaiced pixels have no
  // pattern phase to keep.
  fDst.Get(moved, dng_edge_repeat, 1, 1);
}

void wz_image_dst_offset::DoPut(const dng_pixel_buffer& buffer) {
  fDst.Put(Moved(buffer, dng_int_point(-fOffset.v, -fOffset.h)));
}

void wz_mosaic_info::PostParse(dng_host& host, dng_negative& negative) {
  // The base class goes first: the staggered classification at the end needs fSrcSize, which
  // belongs to it.
  dng_mosaic_info::PostParse(host, negative);
  fNoiseScale = negative.BaselineNoiseR().AsReal64();
  if (const wz_negative* w = dynamic_cast<const wz_negative*>(&negative)) {
    // Noise grows with the square root of the sensitivity: ISO 400 doubles the baseline and ISO
    // 6400 multiplies it by 8. At ISO 100 or below, and for a plain dng_negative, the baseline
    // stands.
    if (w->ExifISOSpeed() > 100) fNoiseScale *= std::sqrt(w->ExifISOSpeed() * 0.01);
  }
  std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(dng_camera_profile_id());
  // The white point has to be set before the neutral is read, as the neutral is the camera's
  // response to that white.
  spec->SetWhitePointXY(dng_xy_coordinate_D50());
  fCameraWhite = spec->CameraNeutralVector();
  fBalance = fBayerGreenSplit > 0;
  ClassifyPattern();
}

// Interpolate uses this as the repeat period of the source view, which it builds for kinds 1 and 4
// when their phase is not zero.
dng_int_point wz_mosaic_info::PatternSize() const {
  switch (fPatternKind) {
    case 1:
    case 2: return dng_int_point(2, 2);
    case 3: return dng_int_point(2, 4);
    case 4: return dng_int_point(6, 6);
    default: return dng_int_point(0, 0);
  }
}

void wz_mosaic_info::ClassifyPattern() {
  // Everything is reset first, so each early return below leaves kind 0 and sends the image to the
  // DNG library's demosaic. It also lets the pattern be classified again.
  fPatternKind = 0;
  fPatternOrientation = 0;
  fRowPhase = fColPhase = 0;
  for (uint32 i = 0; i < 4; ++i) fPlaneMap[i] = i;
  const dng_int_point size = fCFAPatternSize;
  if (fCFALayout != 1) {
    ClassifyStaggered();
    return;
  }
  auto at = [this](int32 r, int32 c) { return fCFAPattern[r][c]; };
  if (size.v == 2 && size.h == 2 && fColorPlanes == 3) {
    const uint8 R = fCFAPlaneColor[0], G = fCFAPlaneColor[1], B = fCFAPlaneColor[2];
    // The four arrangements in reading order, indexed so that the high bit of k is the row phase
    // and the low bit the column phase. G B over R G is k = 2, phase (1, 0): moved down one row,
    // it has red at the origin.
    const uint8 cells[4][4] = {{R, G, G, B}, {G, R, B, G}, {G, B, R, G}, {B, G, G, R}};
    for (int32 k = 0; k < 4; ++k) {
      if (at(0, 0) == cells[k][0] && at(0, 1) == cells[k][1] && at(1, 0) == cells[k][2] && at(1, 1) == cells[k][3]) {
        fPatternKind = 1;
        fRowPhase = k >> 1;
        fColPhase = k & 1;
        return;
      }
    }
    return;
  }
  if (size.v == 2 && size.h == 2 && fColorPlanes == 4) {
    // Cell j of the pattern gets the plane that carries its colour, and the phase stays 0. A cell
    // whose colour is in no plane ends the search with kind 0, and a half-filled map is then not
    // read.
    for (uint32 j = 0; j < 4; ++j) {
      bool found = false;
      for (uint32 p = 0; p < 4 && !found; ++p)
        if (fCFAPlaneColor[p] == at(int32(j / 2), int32(j % 2))) fPlaneMap[j] = p, found = true;
      if (!found) return;
    }
    fPatternKind = 2;
    return;
  }
  if (size.v == 6 && size.h == 6 && fColorPlanes == 3) {
    // Tries all 36 shifts: cell (r, c) must equal the reference at (r + dr, c + dc), which is
    // where the source view will show it. The reference repeats itself when moved by 3 rows and 3
    // columns, so every match has a twin and the scan finds the one with dr below 3.
    for (int32 dr = 0; dr < 6; ++dr)
      for (int32 dc = 0; dc < 6; ++dc) {
        bool match = true;
        for (int32 r = 0; r < 6 && match; ++r)
          for (int32 c = 0; c < 6 && match; ++c)
            match = at(r, c) == fCFAPlaneColor[kSixBySix[(r + dr) % 6][(c + dc) % 6]];
        if (match) {
          fPatternKind = 4;
          fRowPhase = dr;
          fColPhase = dc;
          return;
        }
      }
  }
}

// Turns the pattern through each orientation in turn, tracking how its layout number changes,
// until it reads as the wanted 2 x 4 cells in layout 2. Orientation 0 is tried first, so a pattern
// that fits unturned is recorded as such.
void wz_mosaic_info::ClassifyStaggered() {
  const int32 rows = fCFAPatternSize.v, cols = fCFAPatternSize.h;
  const bool tall = fCFALayout == 4 || fCFALayout == 5;
  if (fColorPlanes != 3 || !((!tall && (fCFALayout == 2 || fCFALayout == 3) && rows == 2 && cols == 4) ||
                             (tall && rows == 4 && cols == 2))) {
    return;
  }
  const uint8 R = fCFAPlaneColor[0], G = fCFAPlaneColor[1], B = fCFAPlaneColor[2];
  const uint8 want[2][4] = {{R, G, B, G}, {B, G, R, G}};
  const int32 width = fSrcSize.h, height = fSrcSize.v;
  for (uint32 o = 0; o < 8; ++o) {
    const dng_orientation orientation = dng_orientation::FromCode(o);
    // Layouts 4 and 5 are 2 and 3 with rows and columns exchanged, so they need an orientation
    // that swaps the axes, and the others must not have one.
    if (orientation.FlipDiagonal() != tall) continue;
    uint8 grid[4][4] = {};
    int32 gr = rows, gc = cols;
    for (int32 r = 0; r < rows; ++r)
      for (int32 c = 0; c < cols; ++c) grid[r][c] = fCFAPattern[r][c];
    int32 layout = int32(fCFALayout);
    uint8 next[4][4];
    // Mirroring counts columns from the far edge, so the result depends on the image width: with
    // width 4002 and 4 pattern columns, column 0 takes column 4001 % 4 = 1. The second modulo
    // keeps the index from going negative in images narrower than the pattern.
    if (orientation.FlipHorizontal()) {
      for (int32 r = 0; r < gr; ++r)
        for (int32 c = 0; c < gc; ++c) next[r][c] = grid[r][(((width - 1 - c) % gc) + gc) % gc];
      std::memcpy(grid, next, sizeof grid);
      layout = layout <= 3 ? 5 - layout : 9 - layout;
    }
    if (orientation.FlipVertical()) {
      for (int32 r = 0; r < gr; ++r)
        for (int32 c = 0; c < gc; ++c) next[r][c] = grid[(((height - 1 - r) % gr) + gr) % gr][c];
      std::memcpy(grid, next, sizeof grid);
      // In layouts 2 and 3 whole columns are shifted up or down, so turning the image over
      // reverses the shift. In 4 and 5 alternate rows are shifted, and even and odd rows trade
      // places only when the height is even: of 6 rows, row 0 becomes row 5, but of 7 it becomes
      // row 6.
      if (layout <= 3) {
        layout = 5 - layout;
      } else if ((height & 1) == 0) {
        layout = 9 - layout;
      }
    }
    if (orientation.FlipDiagonal()) {
      // The 4 x 2 cells become 2 x 4, which is why both grids have room for 4 x 4; layout 4 turns
      // into 2 and 5 into 3.
      for (int32 r = 0; r < gr; ++r)
        for (int32 c = 0; c < gc; ++c) next[c][r] = grid[r][c];
      std::memcpy(grid, next, sizeof grid);
      std::swap(gr, gc);
      layout = layout <= 3 ? layout + 2 : layout - 2;
    }
    if (layout >= 4 || gr != 2 || gc != 4) continue;
    // Two column phases are enough, because moving the wanted cells by two columns gives the same
    // result as moving them by one row.
    for (int32 r = 0; r < 2; ++r)
      for (int32 p = 0; p < 2; ++p) {
        // An odd column phase exchanges even and odd columns and with them layouts 2 and 3, so
        // layout 2 is tested only at p = 0 and layout 3 only at p = 1.
        if (((p & 1) ? 5 - layout : layout) != 2) continue;
        bool match = true;
        for (int32 i = 0; i < 2 && match; ++i)
          for (int32 k = 0; k < 4 && match; ++k) match = grid[(i + r) % 2][(k + p) % 4] == want[i][k];
        if (match) {
          fPatternKind = 3;
          fPatternOrientation = int32(o);
          fRowPhase = r;
          fColPhase = p;
          return;
        }
      }
  }
}

void wz_mosaic_info::Interpolate(dng_host& host, dng_negative& negative, const dng_image& srcImage, dng_image& dstImage,
                                 const dng_int_point& downScale, uint32 srcPlane) {
  const int32 v = downScale.v, h = downScale.h;
  const bool square = v == h && v >= 1;
  // The branches at the end rely on these limits: three-colour 2 x 2 takes any square factor or 2
  // x 4, four-colour 2 x 2 takes factors 1 to 3, and 6 x 6 only full size.
  const bool own = (fPatternKind == 1 && (square || (v == 2 && h == 4))) || (fPatternKind == 2 && square && v <= 3) ||
                   (fPatternKind == 4 && v == 1 && h == 1);
  // Only the unturned two-by-four pattern at its own phase is demosaiced
  // here; at full size the destination holds twice the source's rows.
  const bool plainTwoByFour = fPatternKind == 3 && fPatternOrientation == 0 && fRowPhase == 0 && fColPhase == 0;
  if (plainTwoByFour && v == 1 && h == 1 && dstImage.Height() == 2 * srcImage.Height() &&
      dstImage.Width() == srcImage.Width()) {
    InterpolateFuji(host, srcImage, dstImage, srcPlane);
    return;
  }
  const bool twoByFour = plainTwoByFour && ((v == 1 && h == 2) || (v == 2 && h == 4));
  if (twoByFour) {
    if (v == 1) {
      InterpolateFastFuji1by2(host, srcImage, dstImage, srcPlane);
    } else {
      InterpolateFastFuji2by4(host, srcImage, dstImage, srcPlane);
    }
    return;
  }
  if (!own) {
    InterpolateGeneric(host, negative, srcImage, dstImage, downScale, srcPlane);
    return;
  }
  const dng_image* src = &srcImage;
  dng_image* dst = &dstImage;
  // Declared out here because src and dst become plain pointers to these views, which must live
  // until the demosaic returns.
  std::unique_ptr<wz_image_src_offset> srcView;
  std::unique_ptr<wz_image_dst_offset> dstView;
  std::unique_ptr<wz_image_map_planes> mapView;
  // At full size both views move by the phase: with phase (1, 0), output row 1 lands in
  // destination row 0 and row 0 is dropped. At larger factors a phase of 1 divides to 0, so the
  // output stays in place.
  if (fRowPhase != 0 || fColPhase != 0) {
    srcView = std::make_unique<wz_image_src_offset>(srcImage, dng_int_point(fRowPhase, fColPhase), PatternSize());
    src = srcView.get();
    // Crossed on purpose: the offsets move whole output pixels.
    dstView = std::make_unique<wz_image_dst_offset>(dstImage, dng_int_point(fRowPhase / h, fColPhase / v));
    dst = dstView.get();
  }
  // An identity map needs no view. Plane maps belong to the four-colour kind, whose phase is
  // always classified as 0, so this view wraps the destination itself.
  if (fPatternKind == 2 && (fPlaneMap[0] != 0 || fPlaneMap[1] != 1 || fPlaneMap[2] != 2 || fPlaneMap[3] != 3)) {
    mapView = std::make_unique<wz_image_map_planes>(*dst, fPlaneMap, 4);
    dst = mapView.get();
  }
  if (fPatternKind == 4) {
    InterpolateFuji6x6(host, &negative, *src, *dst, srcPlane);
    return;
  }
  if (fPatternKind == 1) {
    const wz_host* engine = dynamic_cast<const wz_host*>(&host);
    // Taken only when the engine's host asks for it and both images are 16-bit. This path records
    // no Bayer origin and does not mark the negative as a preview.
    if (v == 1 && engine && engine->KeepsColoursApart() && src->PixelType() == ttShort && dst->PixelType() == ttShort) {
      InterpolateBayerApart(host, *src, *dst, srcPlane);
    } else if (v == 1) {
      wz_bayer_capture capture;
      capture.fModel = negative.ModelName().Get();
      capture.fNoiseReductionApplied = negative.NoiseReductionApplied();
      capture.fNegative = dynamic_cast<const wz_negative*>(&negative);
      if (capture.fNegative) capture.fISO = capture.fNegative->ExifISOSpeed();
      InterpolateBayer(host, *src, *dst, srcPlane, fBalance, fLevel, capture, fCameraWhite);
      if (host.ForPreview()) host.SetNegativeIsPreview(negative);
      if (wz_negative* engineNegative = dynamic_cast<wz_negative*>(&negative)) {
        // Kept so that a render can take each colour from its own samples
        // again; the stage-3 image this makes is the next generation, and
        // the record holds only while no other replaces it.
        wz_bayer_origin origin;
        origin.fPhase = dng_int_point(fRowPhase, fColPhase);
        origin.fNeutral = fCameraWhite;
        origin.fGeneration = negative.Stage3Generation() + 1;
        // The caller's image, not *dst, whose bounds are larger by the phase when the offset view
        // is in use.
        origin.fBounds = dstImage.Bounds();
        engineNegative->SetBayerOrigin(origin);
      }
    } else if (v == 2 && h == 4) {
      InterpolateFastBayer2by4(host, *src, *dst, srcPlane);
    } else if (v == 2) {
      InterpolateFastBayer2by2(host, *src, *dst, srcPlane);
    } else if (v == 3) {
      InterpolateFastBayer3by3(host, *src, *dst, srcPlane);
    } else if (v == 4) {
      InterpolateFastBayer4by4(host, *src, *dst, srcPlane);
    } else if (v == 5) {
      InterpolateFastBayer5by5(host, *src, *dst, srcPlane);
    } else {
      // Factors of 6 and above end up here.
      InterpolateFastBayerNbyN(host, *src, *dst, srcPlane, uint32(v));
    }
    return;
  }
  // Only the four-colour 2 x 2 kind is left, and its factor is 1, 2 or 3.
  if (v == 1) {
    InterpolateSquare(host, *src, *dst, srcPlane, fLevel);
  } else if (v == 2) {
    InterpolateFastSquare2by2(host, *src, *dst, srcPlane);
  } else {
    InterpolateSquareSquare3by3(host, *src, *dst, srcPlane);
  }
}

void wz_mosaic_info::InterpolateGeneric(dng_host& host, dng_negative& negative, const dng_image& srcImage,
                                        dng_image& dstImage, const dng_int_point& downScale, uint32 srcPlane) {
  // These sides divide 8, so whole repeats of the pattern fill the 8 x 8 map below; a side of 6
  // would break off in the middle.
  auto allowedSide = [](int32 n) { return n == 2 || n == 4 || n == 8; };
  const bool smooth = fColorPlanes == 4 && fCFALayout == 1 && allowedSide(fCFAPatternSize.v) &&
                      allowedSide(fCFAPatternSize.h) && downScale == dng_int_point(1, 1) &&
                      dstImage.PixelType() == ttShort && dstImage.Planes() == 4;
  if (!smooth) {
    dng_mosaic_info::Interpolate(host, negative, srcImage, dstImage, downScale, srcPlane);
    return;
  }
  // The library writes to a separate image because the smoothing reads its input while filling
  // dstImage.
  std::unique_ptr<dng_image> plain = host.MakeImage(dstImage.Bounds(), 4, ttShort);
  if (!plain) dng_throw_memory_full();
  dng_mosaic_info::Interpolate(host, negative, srcImage, *plain, downScale, srcPlane);
  uint8 map[8][8];
  for (int32 j = 0; j < 8; ++j)
    for (int32 k = 0; k < 8; ++k) {
      const uint8 colour = fCFAPattern[j % fCFAPatternSize.v][k % fCFAPatternSize.h];
      // A colour that no plane claims is treated as plane 0.
      map[j][k] = 0;
      for (uint8 p = 0; p < 4; ++p)
        if (fCFAPlaneColor[p] == colour) map[j][k] = p;
    }
  SmoothGeneric(host, *plain, dstImage, map);
}

namespace {

// Sums the pixels whose samples all lie below the threshold, tile by tile.
class wz_stage_nonclip_mean : public wz_pipe_stage {
 public:
  // At most 4 planes, the size of the sum arrays; wz_nonclip_means caps the count. The stage only
  // reads the samples.
  wz_stage_nonclip_mean(uint32 planes, real64 threshold) : fThreshold(threshold) {
    fSupports16 = true;
    fSupports32 = true;
    fSupportsSigned16 = false;
    fSupportsUnsigned16 = true;
    fRangeMode = wz_range_any_in_unbounded_out;
    fInPlace = true;
    fDstPlanes = planes;
  }
  void Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) override {
    // Scaling to 0..1 lets one threshold serve 16-bit and float images alike.
    Accumulate<uint16>(buffer.fBuffer, area, 1.0 / 65535.0);
  }
  void Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) override {
    Accumulate<real32>(buffer.fBuffer, area, 1.0);
  }

  // Totals over all tiles, to be read once the pipe has finished.
  real64 fSums[4] = {};
  uint64 fCount = 0;

 private:
  template <typename T>
  void Accumulate(const dng_pixel_buffer& b, const dng_int_rect& area, real64 scale) {
    // Each tile adds up its own sums and takes the lock once at the end, not for every pixel.
    real64 sums[4] = {};
    uint64 count = 0;
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) {
        real64 v[4] = {};
        bool below = true;
        for (uint32 p = 0; p < fDstPlanes; ++p) {
          v[p] = real64(*b.ConstPixel_T<T>(r, c, p)) * scale;
          // One plane at or above the threshold drops the pixel from every plane, so that the
          // means describe the same pixels: with 0.98, (0.5, 0.99, 0.4) does not count. A NaN
          // fails the comparison and is dropped too.
          below = below && v[p] < fThreshold;
        }
        if (!below) continue;
        for (uint32 p = 0; p < fDstPlanes; ++p) sums[p] += v[p];
        ++count;
      }
    std::lock_guard<std::mutex> lock(fMutex);
    for (uint32 p = 0; p < fDstPlanes; ++p) fSums[p] += sums[p];
    fCount += count;
  }

  real64 fThreshold;
  std::mutex fMutex;
};

}  // namespace

dng_vector wz_nonclip_means(dng_host& host, const dng_image& image, const dng_int_rect& area, real64 threshold,
                            real64* fraction) {
  const uint32 planes = std::min<uint32>(image.Planes(), 4);
  dng_vector means(planes);
  const dng_int_rect clipped = dng_int_rect_intersection(area, image.Bounds());
  uint64 count = 0;
  if (!clipped.IsEmpty()) {
    wz_pipe pipe;
    wz_stage_get_image reader(image, planes);
    wz_stage_nonclip_mean mean(planes, threshold);
    pipe.AppendStage(&reader, false);
    pipe.AppendStage(&mean, false);
    pipe.PrepareAndRun(host, clipped, image.PixelType() == ttFloat ? wz_buffer_32 : wz_buffer_16, wz_buffer_none);
    count = mean.fCount;
    for (uint32 p = 0; p < planes; ++p) means[p] = count ? mean.fSums[p] / real64(count) : 1.0;
  } else {
    for (uint32 p = 0; p < planes; ++p) means[p] = 1.0;
  }
  if (fraction) {
    // The share is of the area asked for, not of its clipped part: if half of it lies outside the
    // image, the result is at most 0.5.
    const real64 pixels = real64(area.Width()) * real64(area.Height());
    *fraction = pixels > 0 ? real64(count) / pixels : 0.0;
  }
  return means;
}

uint32 wz_image_flare::Build(dng_host& host, wz_negative& negative) {
  const uint32 level = negative.PyramidLevelFor(128);
  const dng_image* image = negative.PyramidImage(level);
  if (!image) dng_throw_program_error("bad source image in wz_image_flare::Build");
  // The means are of linear light: a rendered file's tone curve is undone
  // first.
  std::unique_ptr<dng_image> linear;
  if (!wz_negative_tone_curve(negative).IsIdentity()) {
    linear = MakeImageLike(host, *image);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *image);
    AppendStage_InverseNegativeCurve(host, pipe, negative, false);
    AppendStage_PutImage(pipe, *linear);
    pipe.PrepareAndRun(host, image->Bounds(), ImagePipeDepth(*image));
    // From here on image points into linear, which therefore has to outlive the measurement. The
    // level returned is still that of the pyramid image.
    image = linear.get();
  }
  // Pixels with a sample at 0.98 or more are left out, as near clipping they no longer tell the
  // true light. The amount is the same for every image.
  fMeans = wz_nonclip_means(host, *image, image->Bounds(), 0.98);
  fAmount = 0.04;
  return level;
}

void wz_image_flare::Transform(const dng_matrix& matrix) {
  // Means with another number of planes stay as they are, without an error.
  if (fMeans.Count() == 3) fMeans = dng_matrix_times_vector(matrix, fMeans);
}

real64 wz_log_encode(real64 x) {
  // The floor keeps the logarithm finite at 0. In the bright range each halving costs about 1/14:
  // 0.5 encodes to roughly 0.929. The input must stay above -1/16383, where the logarithm's
  // argument reaches 0.
  static const real64 kFloor = std::ldexp(1.0, -14);
  static const real64 kRange = 14.0 * std::log(2.0);
  return (std::log(kFloor + (1.0 - kFloor) * x) + kRange) / kRange;
}

dng_vector wz_lerp_vectors(const dng_vector& a, real64 t, const dng_vector& b) {
  if (a.Count() != b.Count()) dng_throw_program_error("Mismatch vector sizes");
  dng_vector r = a;
  // t is not limited to 0..1: from 2 to 4 with t = 1.5 gives 5.
  for (uint32 i = 0; i < a.Count(); ++i) r[i] = a[i] + t * (b[i] - a[i]);
  return r;
}
