#include "raw/pipe/wz_bayer_apart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_mosaic_info.h"

namespace {

// Planar 16-bit samples of an area held in memory, rows packed.
dng_pixel_buffer Samples16(const dng_int_rect& area, uint32 plane, uint32 planes, uint16* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(area.Width());
  buffer.fPlaneStep = int32(area.Width() * area.Height());
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = data;
  return buffer;
}

}  // namespace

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
  dng_pixel_buffer all = Samples16(a, 0, 3, rgb.data());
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

namespace {

void KeysWeights(real32 f, real32 w[4]) {
  const real32 f2 = f * f, f3 = f2 * f;
  w[0] = -0.5f * f3 + f2 - 0.5f * f;
  w[1] = 1.5f * f3 - 2.5f * f2 + 1.0f;
  w[2] = -1.5f * f3 + 2.0f * f2 + 0.5f * f;
  w[3] = 0.5f * f3 - 0.5f * f2;
}

// Rows [top, bottom) of one plane, the image's edge rows repeated beyond it.
std::vector<real32> Rows(const dng_image& image, uint32 plane, int32 top, int32 bottom) {
  const dng_int_rect b = image.Bounds();
  const int32 w = int32(b.Width());
  std::vector<uint16> samples(size_t(w) * size_t(bottom - top));
  dng_pixel_buffer buffer = Samples16(dng_int_rect(top, b.l, bottom, b.r), plane, 1, samples.data());
  image.Get(buffer, dng_edge_repeat);
  return std::vector<real32>(samples.begin(), samples.end());
}

// Rows [first, last) of a plane (Rows) at (v, h), image pixels from the
// image's origin, by Keys' cubic; rows and columns beyond repeat the last.
real32 KeysAt(const std::vector<real32>& rows, int32 w, int32 first, int32 last, real32 v, real32 h) {
  const real32 iv = std::floor(v), ih = std::floor(h);
  real32 wv[4], wh[4];
  KeysWeights(v - iv, wv);
  KeysWeights(h - ih, wh);
  real32 sum = 0.0f;
  for (int32 k = 0; k < 4; ++k) {
    const int32 r = std::clamp(int32(iv) - 1 + k, first, last - 1) - first;
    const real32* g = rows.data() + size_t(r) * size_t(w);
    for (int32 j = 0; j < 4; ++j) sum += wv[k] * wh[j] * g[std::clamp(int32(ih) - 1 + j, 0, w - 1)];
  }
  return sum;
}

// The pixels of rows [lo, hi) moved by the map's move times factor (-1
// mirrors it about each pixel), within the image of the size given; the
// largest move across the rows.
real32 MovedPoints(const std::function<void(int32, float*, float*, uint32)>& map, int32 plane, int32 lo, int32 hi,
                   int32 w, int32 rows, real32 factor, std::vector<float>& tv, std::vector<float>& th) {
  std::vector<float> v(static_cast<size_t>(w)), h(static_cast<size_t>(w));
  tv.assign(size_t(hi - lo) * size_t(w), 0.0f);
  th.assign(tv.size(), 0.0f);
  real32 reach = 0.0f;
  for (int32 row = lo; row < hi; ++row) {
    for (int32 x = 0; x < w; ++x) {
      v[size_t(x)] = float(row);
      h[size_t(x)] = float(x);
    }
    map(plane, v.data(), h.data(), uint32(w));
    for (int32 x = 0; x < w; ++x) {
      const size_t i = size_t(row - lo) * size_t(w) + size_t(x);
      const float dv = std::isfinite(v[size_t(x)]) ? factor * (v[size_t(x)] - float(row)) : 0.0f;
      const float dh = std::isfinite(h[size_t(x)]) ? factor * (h[size_t(x)] - float(x)) : 0.0f;
      tv[i] = std::clamp(float(row) + dv, 0.0f, float(rows - 1));
      th[i] = std::clamp(float(x) + dh, 0.0f, float(w - 1));
      reach = std::max(reach, std::fabs(tv[i] - float(row)));
    }
  }
  return reach;
}

// Red and blue from their own samples are softer than the demosaic's green,
// and between samples two pixels apart their edges alias into a zipper
// beside green's. Green at the point whose light each pixel of the colour
// holds (the demosaic's green there, scaled by the camera's neutral) gives
// the detail; the colour keeps only its difference from that green, which
// is smooth, interpolated over its own samples as the colour was. The
// colour's edges stay where its own light put them, with none of the
// lattice's aliasing.
void AddShiftedGreenDetail(const dng_image& stage3, const wz_bayer_origin& origin,
                           const std::function<void(int32, float*, float*, uint32)>& map, dng_image& out) {
  const dng_int_rect b = stage3.Bounds();
  const int32 w = int32(b.Width()), rows = int32(b.Height());
  constexpr int32 kStrip = 64;
  // Neighbours beyond the edge are the colour's samples inside it, as the
  // demosaic's repeat of its pattern gives them.
  const auto inside = [](int32 i, int32 n) { return std::clamp(i < 0 ? -i : (i >= n ? 2 * n - 2 - i : i), 0, n - 1); };
  std::vector<uint16> line(static_cast<size_t>(w));
  for (const int32 plane : {0, 2}) {
    real64 ratio = 1.0;
    if (origin.fNeutral.Count() == 3 && origin.fNeutral[1] > 0.0 && origin.fNeutral[plane] > 0.0)
      ratio = origin.fNeutral[plane] / origin.fNeutral[1];
    // Rows and columns holding this colour's samples, in image pixels.
    const int32 own = plane == 0 ? 0 : 1;
    for (int32 top = 0; top < rows; top += kStrip) {
      const int32 bottom = std::min(rows, top + kStrip);
      // Green where each pixel's light lies, one row beyond the strip each
      // side for the colour's lattice.
      const int32 lo = std::max(0, top - 1), hi = std::min(rows, bottom + 1);
      // Green's point whose light this colour holds here: the map mirrored
      // about the pixel, the map being nearly a shift.
      std::vector<float> tv, th;
      const real32 reach = MovedPoints(map, plane, lo, hi, w, rows, -1.0f, tv, th);
      const int32 margin = int32(std::ceil(reach)) + 2;
      const int32 first = std::max(0, lo - margin), last = std::min(rows, hi + margin);
      const std::vector<real32> sharp = Rows(stage3, 1, b.t + first, b.t + last);
      std::vector<real32> green(tv.size());
      for (size_t i = 0; i < tv.size(); ++i) green[i] = real32(ratio) * KeysAt(sharp, w, first, last, tv[i], th[i]);
      const std::vector<real32> colour = Rows(out, uint32(plane), b.t + top, b.t + bottom);
      const auto greenAt = [&](int32 row, int32 x) {
        return green[size_t(inside(row, rows) - lo) * size_t(w) + size_t(inside(x, w))];
      };
      for (int32 row = top; row < bottom; ++row) {
        const bool ownRow = ((b.t + row + origin.fPhase.v) & 1) == own;
        for (int32 x = 0; x < w; ++x) {
          const bool ownCol = ((b.l + x + origin.fPhase.h) & 1) == own;
          // Green on the colour's lattice, by the weights its own samples had.
          real32 lattice;
          if (ownRow && ownCol) {
            lattice = greenAt(row, x);
          } else if (ownRow) {
            lattice = 0.5f * (greenAt(row, x - 1) + greenAt(row, x + 1));
          } else if (ownCol) {
            lattice = 0.5f * (greenAt(row - 1, x) + greenAt(row + 1, x));
          } else {
            lattice = 0.25f * (greenAt(row - 1, x - 1) + greenAt(row - 1, x + 1) + greenAt(row + 1, x - 1) +
                               greenAt(row + 1, x + 1));
          }
          const real64 value = real64(colour[size_t(row - top) * size_t(w) + size_t(x)]) + greenAt(row, x) - lattice;
          line[size_t(x)] = uint16(std::clamp(value + 0.5, 0.0, 65535.0));
        }
        out.Put(Samples16(dng_int_rect(b.t + row, b.l, b.t + row + 1, b.r), uint32(plane), 1, line.data()));
      }
    }
  }
}

// Red and blue of an image read where the map puts their light, by the
// share of the map's move given, so that they lie on green; green is kept.
std::unique_ptr<dng_image> MoveColoursOntoGreen(dng_host& host, const dng_image& image,
                                                const std::function<void(int32, float*, float*, uint32)>& map,
                                                real64 share) {
  const dng_int_rect b = image.Bounds();
  const int32 w = int32(b.Width()), rows = int32(b.Height());
  std::unique_ptr<dng_image> out = host.MakeImage(b, 3, ttShort);
  if (!out) dng_throw_memory_full();
  out->CopyImageArea(image, b, 0, 0, 3);
  constexpr int32 kStrip = 64;
  const real32 a = real32(share);
  std::vector<uint16> line(static_cast<size_t>(w));
  for (const int32 plane : {0, 2}) {
    for (int32 top = 0; top < rows; top += kStrip) {
      const int32 bottom = std::min(rows, top + kStrip);
      std::vector<float> tv, th;
      const real32 reach = MovedPoints(map, plane, top, bottom, w, rows, a, tv, th);
      const int32 margin = int32(std::ceil(reach)) + 2;
      const int32 first = std::max(0, top - margin), last = std::min(rows, bottom + margin);
      const std::vector<real32> colour = Rows(image, uint32(plane), b.t + first, b.t + last);
      for (int32 row = top; row < bottom; ++row) {
        for (int32 x = 0; x < w; ++x) {
          const size_t i = size_t(row - top) * size_t(w) + size_t(x);
          line[size_t(x)] = uint16(std::clamp(KeysAt(colour, w, first, last, tv[i], th[i]) + 0.5f, 0.0f, 65535.0f));
        }
        out->Put(Samples16(dng_int_rect(b.t + row, b.l, b.t + row + 1, b.r), uint32(plane), 1, line.data()));
      }
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<dng_image> wz_apart_bayer_image(dng_host& host, const wz_negative& negative, const dng_image& stage3,
                                                const wz_bayer_origin& origin,
                                                const std::function<void(int32, float*, float*, uint32)>* map) {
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
  if (map) AddShiftedGreenDetail(stage3, origin, *map, *out);
  // Green is dense enough for the demosaic's own, which keeps its detail.
  out->CopyImageArea(stage3, stage3.Bounds(), 1, 1, 1);
  return out;
}

std::shared_ptr<const dng_image> wz_apart_bayer_source(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                       uint32 level, dng_digest16& key, bool onGreen) {
  const wz_bayer_origin* origin = negative.BayerOrigin();
  const dng_image* stage3 = negative.Stage3Image();
  std::function<void(int32, float*, float*, uint32)> map;
  dng_digest16 mapKey;
  real64 share = 0.0;
  if (!origin || !stage3 || !LensProfileMovesColours(negative, settings, &map, &mapKey, &share)) return nullptr;
  onGreen = onGreen && level > 0;
  const std::function<std::unique_ptr<dng_image>(const dng_image&)> move = [&](const dng_image& image) {
    return MoveColoursOntoGreen(host, image, map, share);
  };
  std::shared_ptr<const dng_image> image = negative.ApartStage3Image(
      host, mapKey, level, [&] { return wz_apart_bayer_image(host, negative, *stage3, *origin, &map); },
      onGreen ? &move : nullptr);
  if (!image) return nullptr;
  dng_md5_printer md5;
  md5.Process("Bayer colours apart", 19);
  md5.Process(mapKey.data, 16);
  const uint64 generation = negative.Stage3Generation();
  md5.Process(&generation, sizeof generation);
  md5.Process(&level, sizeof level);
  if (onGreen) md5.Process("on green", 8);
  key = md5.Result();
  return image;
}
