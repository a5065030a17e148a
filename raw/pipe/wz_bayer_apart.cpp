#include "raw/pipe/wz_bayer_apart.h"

#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_mosaic_info.h"

wz_bayer_apart_task::wz_bayer_apart_task(const dng_image& src, dng_image& dst, uint32 plane)
    : dng_filter_task(src, dst) {
  if (plane >= src.Planes() || dst.Planes() < 3) dng_throw_program_error("Bayer demosaic plane mismatch");
  if (src.PixelType() != ttShort || dst.PixelType() != ttShort)
    dng_throw_program_error("Bayer demosaic apart needs 16-bit images");
  fSrcPlane = plane;
  fSrcPlanes = 1;
  fSrcPixelType = ttShort;
  fDstPlanes = 3;
  fDstPixelType = ttShort;
  fSrcRepeatV = 2;
  fSrcRepeatH = 2;
  fMaxTileSize = dng_int_point(128, 256);
}

dng_int_rect wz_bayer_apart_task::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - 1, d.l - 1, d.b + 1, d.r + 1);
}

void wz_bayer_apart_task::ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect area = dst.fArea;
  const int32 step = src.fRowStep;
  // Colour of (row, col): 0 red, 1 green, 2 blue.
  const auto colourAt = [](int32 row, int32 col) { return (row & 1) == (col & 1) ? ((row & 1) ? 2 : 0) : 1; };
  for (int32 row = area.t; row < area.b; ++row) {
    const uint16* s = src.ConstPixel_T<uint16>(row, area.l, fSrcPlane);
    uint16* out[3];
    for (uint32 p = 0; p < 3; ++p) out[p] = dst.DirtyPixel_T<uint16>(row, area.l, p);
    for (int32 col = area.l; col < area.r; ++col, ++s) {
      const int32 x = col - area.l;
      // Means of the nearest samples: sharper interpolations (cubics over
      // samples two pixels apart) ring at the chart's edges, and the fitted
      // geometry was worse with them.
      const uint32 across = uint32(s[-1]) + s[1], down = uint32(s[-step]) + s[step];
      const int32 here = colourAt(row, col);
      if (here == 1) {
        out[1][x] = *s;
        // Red lies along the row on red rows, above and below on blue rows.
        const bool redRow = (row & 1) == 0;
        out[0][x] = uint16(((redRow ? across : down) + 1) >> 1);
        out[2][x] = uint16(((redRow ? down : across) + 1) >> 1);
      } else {
        const uint32 corners = uint32(s[-step - 1]) + s[-step + 1] + s[step - 1] + s[step + 1];
        out[here][x] = *s;
        out[1][x] = uint16((across + down + 2) >> 2);
        out[2 - here][x] = uint16((corners + 2) >> 2);
      }
    }
  }
}

void InterpolateBayerApart(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_bayer_apart_task task(src, dst, plane);
  host.PerformAreaTask(task, dst.Bounds());
}

wz_image_bayer_samples::wz_image_bayer_samples(const dng_image& rgb, const dng_int_point& phase)
    : dng_image(rgb.Bounds(), 1, rgb.PixelType()), fRGB(rgb), fPhase(phase) {
  if (rgb.Planes() < 3 || rgb.PixelType() != ttShort) dng_throw_program_error("Bayer samples need a 16-bit RGB image");
}

void wz_image_bayer_samples::DoGet(dng_pixel_buffer& buffer) const {
  const dng_int_rect a = buffer.fArea;
  const int32 w = int32(a.Width()), rows = int32(a.Height());
  std::vector<uint16> rgb(size_t(w) * size_t(rows) * 3);
  dng_pixel_buffer all;
  all.fArea = a;
  all.fPlane = 0;
  all.fPlanes = 3;
  all.fColStep = 1;
  all.fRowStep = w;
  all.fPlaneStep = w * rows;
  all.fPixelType = ttShort;
  all.fPixelSize = 2;
  all.fData = rgb.data();
  fRGB.Get(all);
  for (int32 row = a.t; row < a.b; ++row) {
    const int32 odd = (row + fPhase.v) & 1;
    uint16* out = buffer.DirtyPixel_T<uint16>(row, a.l, buffer.fPlane);
    const uint16* in = all.ConstPixel_T<uint16>(row, a.l, 0);
    for (int32 col = a.l; col < a.r; ++col, ++in) {
      // Red at (even, even), blue at (odd, odd) of the demosaic's grid.
      const bool diagonal = ((col + fPhase.h) & 1) == odd;
      const int32 plane = diagonal ? (odd ? 2 : 0) : 1;
      out[(col - a.l) * buffer.fColStep] = in[ptrdiff_t(plane) * all.fPlaneStep];
    }
  }
}

std::unique_ptr<dng_image> wz_apart_bayer_image(dng_host& host, const wz_negative& negative, const dng_image& stage3,
                                                const wz_bayer_origin& origin) {
  if (origin.fGeneration != negative.Stage3Generation() || !(origin.fBounds == stage3.Bounds()) ||
      stage3.Planes() != 3 || stage3.PixelType() != ttShort || stage3.Bounds().IsEmpty()) {
    return nullptr;
  }
  const wz_image_bayer_samples samples(stage3, origin.fPhase);
  const wz_image_src_offset src(samples, origin.fPhase, dng_int_point(2, 2));
  std::unique_ptr<dng_image> out = host.MakeImage(stage3.Bounds(), 3, ttShort);
  if (!out) dng_throw_memory_full();
  wz_image_dst_offset dst(*out, origin.fPhase);
  InterpolateBayerApart(host, src, dst, 0);
  // Green is dense enough for the demosaic's own, which keeps its detail.
  out->CopyImageArea(stage3, stage3.Bounds(), 1, 1, 1);
  return out;
}

std::shared_ptr<const dng_image> wz_apart_bayer_source(dng_host& host, wz_negative& negative,
                                                       const wz_params& settings, uint32 level, dng_digest16& key) {
  if (level != 0) return nullptr;
  const wz_bayer_origin* origin = negative.BayerOrigin();
  const dng_image* stage3 = negative.Stage3Image();
  if (!origin || !stage3 || !LensProfileMovesColours(negative, settings)) return nullptr;
  std::shared_ptr<const dng_image> image =
      negative.ApartStage3Image([&] { return wz_apart_bayer_image(host, negative, *stage3, *origin); });
  if (!image) return nullptr;
  dng_md5_printer md5;
  md5.Process("Bayer colours apart", 19);
  const uint64 generation = negative.Stage3Generation();
  md5.Process(&generation, sizeof generation);
  key = md5.Result();
  return image;
}
