/*
 * Reads and writes red-eye areas as text and corrects an eye in an interleaved 16-bit image.
 * RedEyeCorrect gets its ellipses and box from RedEyeGeometry and makes two passes over that box,
 * with RedEyeWeight as the blend factor. The first pass greys the pupil and caps red in the iris;
 * the second pulls colours toward a low red and green share of the neighbourhood, read from a
 * snapshot taken after the first. The samples are stored with an offset of 32768, which is added
 * before the arithmetic and removed on storing.
 */
#include "raw/local/wz_redeye.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "raw/local/wz_structured_reader.h"

namespace {

// A blend with a smaller weight moves a 16-bit sample by less than one step.
constexpr real64 kNegligible = 1.52587890625e-05;  // 2^-16

// The order must match the pointers in Field, as the same index selects the name and the value.
const char* const kNames[10] = {"x",       "y",        "width",   "height",    "alpha",
                                "density", "strength", "redBias", "pupilSize", "pupilDarkenAmount"};

real64* Field(wz_redeye_area& a, int i) {
  real64* const f[10] = {&a.x,       &a.y,        &a.width,   &a.height,    &a.alpha,
                         &a.density, &a.strength, &a.redBias, &a.pupilSize, &a.pupilDarkenAmount};
  return f[i];
}

// Ranges that keep every later product and the ellipse's form defined.
void Limit(wz_redeye_area& a) {
  a.x = std::clamp(a.x, -10.0, 10.0);
  a.y = std::clamp(a.y, -10.0, 10.0);
  a.width = std::clamp(a.width, 0.0, 10.0);
  a.height = std::clamp(a.height, 0.0, 10.0);
  // Keeps 1 - alpha * alpha at 0.0199 or more, so RedEyeWeight never divides by zero for a parsed
  // area.
  a.alpha = std::clamp(a.alpha, -0.99, 0.99);
  for (int i = 5; i < 10; ++i) *Field(a, i) = std::clamp(*Field(a, i), -1000.0, 1000.0);
}

// A literal of the text form: a blank matches any run of white space.
bool Literal(const char*& at, const char* part) {
  // A blank also matches no white space at all, so "x=0.5,y=0.5" reads like the spaced form. The
  // position may have moved even when the match fails.
  for (; *part; ++part) {
    if (*part == ' ') {
      while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    } else if (*at == *part) {
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

// Expects the ten values in the order of kNames and does not look at text after the last. The
// output is assigned at the end, so a refused text leaves it unchanged.
bool ParseArea(const char* text, wz_redeye_area& out) {
  wz_redeye_area a;
  const char* at = text;
  for (int i = 0; i < 10; ++i) {
    if (i > 0 && !Literal(at, ", ")) return false;
    if (!Literal(at, kNames[i]) || !Literal(at, " = ")) return false;
    const char* end = nullptr;
    if (!wz_scan_settings_real(at, *Field(a, i), &end)) return false;
    at = end;
  }
  Limit(a);
  out = a;
  return true;
}

std::string Fixed6(real64 v) {
  // Large enough for any finite double: up to 309 digits, a sign, the point and six decimals.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, v, std::chars_format::fixed, 6);
  *(ec == std::errc() ? end : text) = 0;
  return text;
}

wz_redeye_ellipse Scaled(const wz_redeye_ellipse& e, real64 f) {
  return {e.x, e.y, e.width * f, e.height * f, e.alpha};
}

int32 Round(real64 v) { return int32(std::lround(v)); }

int32 Store(real64 v) { return std::clamp<int32>(int32(std::nearbyint(v)), 0, 65535); }

}  // namespace

void wz_redeye_area::SetEllipse(const wz_redeye_ellipse& e) {
  x = e.x;
  y = e.y;
  width = e.width;
  height = e.height;
  alpha = e.alpha;
}

bool wz_redeye_area::operator==(const wz_redeye_area& o) const {
  return x == o.x && y == o.y && width == o.width && height == o.height && alpha == o.alpha && density == o.density &&
         strength == o.strength && redBias == o.redBias;
}

void wz_redeye_list::AreaTexts(std::vector<std::string>& out) const {
  // Iterates over copies because Field takes a non-const area.
  for (wz_redeye_area a : fAreas) {
    std::string t;
    for (int i = 0; i < 10; ++i) {
      if (i > 0) t += ", ";
      t += std::string(kNames[i]) + " = " + Fixed6(*Field(a, i));
    }
    out.push_back(t);
  }
}

void wz_redeye_list::ParseAreaTexts(const std::vector<std::string>& texts) {
  fParsed = true;
  fAreas.clear();
  for (const std::string& t : texts) {
    wz_redeye_area a;
    // A refused text is dropped without a placeholder, so an area's index can differ from its
    // text's index.
    if (ParseArea(t.c_str(), a)) fAreas.push_back(a);
  }
}

// On the ellipse q is 1 and the weight 0.5; at the centre q is 0 and the weight about 0.982; at q
// = 2 it is about 0.018. A zero radius puts pixels off the centre line infinitely far away.
real64 RedEyeWeight(const wz_redeye_ellipse& e, int32 col, int32 row) {
  const real64 dx = e.width > 0.0 ? (col - e.x) / e.width : (col == e.x ? 0.0 : HUGE_VAL);
  const real64 dy = e.height > 0.0 ? (row - e.y) / e.height : (row == e.y ? 0.0 : HUGE_VAL);
  real64 q = (dx * dx - 2.0 * e.alpha * dx * dy + dy * dy) / (1.0 - e.alpha * e.alpha);
  // Infinite distances can combine to NaN, as infinity times zero does in the tilt term; such a
  // pixel counts as far outside.
  if (std::isnan(q)) q = HUGE_VAL;
  const real64 t = std::clamp(4.0 * (1.0 - q), -100.0, 100.0);
  return 1.0 / (1.0 + std::exp(-t));
}

int32 RedEyeWindowRadius(const wz_redeye_ellipse& e) {
  // Radii 40 and 20 average 30, giving 30 / 10 + 1 = 4.
  const real64 r = std::ceil(((e.width + e.height) / 2.0) / 10.0 + 1.0);
  return int32(std::clamp(r, 1.0, 5.0));
}

wz_redeye_geometry RedEyeGeometry(const wz_redeye_ellipse& area, real64 pupilSize, int32 cols, int32 rows) {
  wz_redeye_geometry g;
  // The pupil spans 0.6 to 1.6 times the area. With radius 10 and pupilSize 0.4 the pupil radius
  // is 10, the iris 30 and the box reaches 45 pixels each way.
  g.pupil = Scaled(area, std::clamp(pupilSize, 0.0, 1.0) + 0.6);
  g.iris = Scaled(g.pupil, 3.0);
  const real64 w = g.iris.width * 1.5, h = g.iris.height * 1.5;
  // Clamping keeps the inclusive box inside the image, so the passes can index it without further
  // checks.
  g.left = std::clamp(Round(g.iris.x - w), 0, std::max(cols - 1, 0));
  g.right = std::clamp(Round(g.iris.x + w), 0, std::max(cols - 1, 0));
  g.top = std::clamp(Round(g.iris.y - h), 0, std::max(rows - 1, 0));
  g.bottom = std::clamp(Round(g.iris.y + h), 0, std::max(rows - 1, 0));
  return g;
}

bool RedEyeCorrect(int16* data, int32 cols, int32 rows, int32 rowStep, const wz_redeye_ellipse& area,
                   const wz_redeye_correction_params& params) {
  if (!data || cols <= 0 || rows <= 0) return true;
  // Taken first, so that a failure leaves the area as it was rather than
  // half corrected.
  std::vector<int32> copy;
  try {
    // Widening to size_t before multiplying keeps the product from overflowing int32.
    copy.resize(size_t(cols) * size_t(rows) * 3);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "red-eye correction left out: no memory for %d x %d pixels\n", cols, rows);
    return false;
  }
  // The arithmetic is on unsigned values: neither min (r, 1.5 g), a gain
  // k != 1 nor the chromaticity r / (r + g + b) is unchanged by the offset.
  const auto at = [&](int32 r, int32 c) { return data + size_t(r) * size_t(rowStep) + size_t(c) * 3; };
  const wz_redeye_geometry g = RedEyeGeometry(area, params.pupilSize, cols, rows);
  // Amounts 0, 0.5 and 1 give gains of 1.5, 1 and 0.5 on the pupil's grey.
  const real64 k = std::clamp(1.0 - params.pupilDarkenAmount, 0.0, 1.0) + 0.5;
  for (int32 r = g.top; r <= g.bottom; ++r)
    for (int32 c = g.left; c <= g.right; ++c) {
      const real64 s2 = RedEyeWeight(g.iris, c, r);
      // The pupil has a third of the iris radii, so its weight is no larger here and can be
      // skipped as well.
      if (s2 < kNegligible) continue;
      const real64 s1 = RedEyeWeight(g.pupil, c, r);
      int16* p = at(r, c);
      const real64 R = p[0] + 32768.0, G = p[1] + 32768.0, B = p[2] + 32768.0;
      // With R, G, B = 40000, 10000, 12000 and k = 1, a full pupil weight gives 10000 in all three
      // planes. Where the pupil weight is 0, red is capped at 1.5 * 10000 = 15000 and the others
      // stay. The iris weight then blends this with the original pixel.
      const real64 m = std::min({R, G, B}) * k * s1;
      const real64 r1 = (1.0 - s1) * std::min(R, 1.5 * G) + m;
      const real64 g1 = (1.0 - s1) * G + m;
      const real64 b1 = (1.0 - s1) * B + m;
      p[0] = int16(Store((1.0 - s2) * R + s2 * r1) - 32768);
      p[1] = int16(Store((1.0 - s2) * G + s2 * g1) - 32768);
      p[2] = int16(Store((1.0 - s2) * B + s2 * b1) - 32768);
    }

  // Pass 2 reads its windows from this snapshot; reading the image itself would feed pixels
  // already moved into their neighbours' statistics.
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c)
      for (int32 p = 0; p < 3; ++p) copy[(size_t(r) * size_t(cols) + size_t(c)) * 3 + size_t(p)] = at(r, c)[p] + 32768;
  const wz_redeye_ellipse e3 = Scaled(g.iris, 0.5);
  const int32 radius = RedEyeWindowRadius(e3);
  std::vector<real64> reds, greens;
  for (int32 r = g.top; r <= g.bottom; ++r)
    for (int32 c = g.left; c <= g.right; ++c) {
      const real64 s = RedEyeWeight(e3, c, r);
      if (s < kNegligible) continue;
      reds.clear();
      greens.clear();
      for (int32 wr = std::max(r - radius, g.top); wr <= std::min(r + radius, g.bottom); ++wr)
        for (int32 wc = std::max(c - radius, g.left); wc <= std::min(c + radius, g.right); ++wc) {
          const int32* q = &copy[(size_t(wr) * size_t(cols) + size_t(wc)) * 3];
          const real64 S = real64(q[0]) + q[1] + q[2];
          // A black pixel has no chromaticity and counts as neutral grey, one third for each
          // plane.
          reds.push_back(S > 0.0 ? std::clamp(q[0] / S, 0.0, 1.0) : 1.0 / 3.0);
          greens.push_back(S > 0.0 ? std::clamp(q[1] / S, 0.0, 1.0) : 1.0 / 3.0);
        }
      // The lower quartile rather than the median, so a window with many red pixels still yields a
      // modest red share. Nine samples give rank 2, the third smallest. The window contains the
      // pixel itself, so it is never empty.
      const size_t rank = reds.size() / 4;
      std::nth_element(reds.begin(), reds.begin() + long(rank), reds.end());
      std::nth_element(greens.begin(), greens.begin() + long(rank), greens.end());
      int16* p = at(r, c);
      const real64 R = p[0] + 32768.0, G = p[1] + 32768.0, B = p[2] + 32768.0;
      const real64 S0 = R + G + B;
      // Blue takes the remainder, which keeps the pixel's sum: shares 0.3 and 0.35 of 60000 give
      // 18000, 21000 and 21000.
      const real64 tr = reds[rank] * S0, tg = greens[rank] * S0, tb = S0 - tr - tg;
      p[0] = int16(Store((1.0 - s) * R + s * tr) - 32768);
      p[1] = int16(Store((1.0 - s) * G + s * tg) - 32768);
      p[2] = int16(Store((1.0 - s) * B + s * tb) - 32768);
    }
  return true;
}
