/*
 * Builds transforms to CMYK that print blacks with black ink alone, by baking a corrected table
 * into one grid step. ZelvMakeBlackPreserving makes the plain transform first, then branches on
 * the source's colour space. The CMYK branch samples that transform at 16 levels per ink; the RGB
 * branch samples 33 levels per channel through connection-space profiles and takes little but
 * spaces and key from the plain one. Both bend nodes toward black-only targets with
 * ZelvToneCorrect and end in FinishGrid.
 */
#include "color/engine/blackpreserve/ZelvBlackPreserving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// The nearest 15-bit value of t / steps, 0x8000 being the whole: step 1 of 15 gives (32768 + 7) /
// 15 = 2185.
uint16_t Round15(uint32_t t, uint32_t steps) { return uint16_t((t * 32768u + steps / 2) / steps); }

// A 15-bit 'CMYK' value (0x8000 no ink) as ink, and back.
float Ink(uint16_t v) { return 1.0f - float(std::min<uint32_t>(v, 32768)) / 32768.0f; }

// Grid words run the other way from the 15-bit values: 65535 is full ink. The CMYK table rounds
// and the RGB table truncates, so 0.5 becomes 32768 in one and 32767 in the other.
uint16_t Word16(float ink, bool round) {
  const float c = std::clamp(ink, 0.0f, 1.0f) * 65535.0f;
  return uint16_t(round ? std::floor(c + 0.5f) : c);
}

// A plain transform from `profile` to a built-in connection-space profile.
ZelvTransform* ToBuiltin(ZelvProfile* profile, uint32_t code, int32_t intent, uint16_t sourceBlack,
                         uint16_t destinationBlack, bool runLength) {
  ZelvHold<ZelvProfile> builtin(ZelvStandardProfile(profile->Context(), code));
  ZelvBuildRequest r;
  r.source = profile;
  r.destination = builtin.Get();
  r.intent = intent;
  r.sourceBlack = sourceBlack;
  r.destinationBlack = destinationBlack;
  r.runLength = runLength;
  return ZelvMakeEngineTransform(profile->Context(), r);
}

ZelvTransform* FromBuiltin(ZelvProfile* profile, uint32_t code, int32_t intent, bool runLength) {
  ZelvHold<ZelvProfile> builtin(ZelvStandardProfile(profile->Context(), code));
  ZelvBuildRequest r;
  r.source = builtin.Get();
  r.destination = profile;
  r.intent = intent;
  r.runLength = runLength;
  return ZelvMakeEngineTransform(profile->Context(), r);
}

// The luminance of `steps` + 1 pixels with one ink running from full
// (t = 0) to none and no other ink: channel `ink` of 'CMYK'.
std::vector<int32_t> InkRamp(ZelvTransform& t, uint32_t steps, int ink) {
  std::vector<uint16_t> in(size_t(steps + 1) * 4, 0x8000), out(size_t(steps + 1) * 4, 0);
  for (uint32_t i = 0; i <= steps; ++i) in[4 * i + ink] = Round15(i, steps);
  t.ApplyRun(in.data(), out.data(), steps + 1, F("CMYK"), F("PXYZ"), 0);
  std::vector<int32_t> y(steps + 1);
  // The pixels carry a pad word first, which puts Y at index 2.
  for (uint32_t i = 0; i <= steps; ++i) y[i] = out[4 * i + 2];
  return y;
}

// A new engine transform of the base's request, its chain one grid step.
ZelvEngineTransform* DerivedTransform(ZelvEngineTransform& base, const ZelvBuildRequest& r) {
  ZelvGlobals* context = base.Context();
  return ZelvNew<ZelvEngineTransform>(context->Allocator(), context, r, base.SourceSpace(), base.DestinationSpace(),
                                      base.SourceFlat(), base.DestinationFlat());
}

// `grid` is copied whole into the step's table, so it must hold points ^ inputs nodes of four
// words, the first input varying slowest as both callers fill it. Prepare comes last, once the
// chain has its data.
void FinishGrid(ZelvEngineTransform& t, uint32_t inputs, uint32_t inputSpace, uint32_t points,
                const std::vector<uint16_t>& grid) {
  ZelvGlobals* context = t.Context();
  auto* step = ZelvNewStep<ICCStepMDTable>(context, false);
  t.Chain().Append(step);
  const uint32_t shape[4] = {points, points, points, points};
  step->SetShape(inputSpace, F("CMYK"), inputs, 4, shape, false);
  step->AllocateData();
  std::memcpy(step->Grid16(), grid.data(), grid.size() * 2);
  t.Prepare();
}

}  // namespace

float ZelvInk4::LargestAbsolute() const {
  float m = 0.0f;
  for (float x : v) m = std::max(m, std::fabs(x));
  return m;
}

ZelvInk4 ZelvInk4::Clamped() const {
  ZelvInk4 r = *this;
  for (float& x : r.v) x = std::clamp(x, 0.0f, 1.0f);
  return r;
}

// Moves p by the offset that takes q to t: in full where p equals q, fading to nothing once an ink
// differs by 0.25. A largest difference of 0.1 gives a weight of 0.6.
ZelvInk4 ZelvPullToward(const ZelvInk4& p, const ZelvInk4& q, const ZelvInk4& t) {
  const float w = std::max(0.0f, 1.0f - 4.0f * (p - q).LargestAbsolute());
  return (p + (t - q) * w).Clamped();
}

// Moves p along the way from b, the plain result for black, to t, the black-only target, by a
// share that shrinks as the colourfulness x grows. With p equal to b, x 0 and no early return, the
// share is 1 and p lands on t.
ZelvInk4 ZelvToneCorrect(ZelvInk4 p, float x, const ZelvInk4& b, const ZelvInk4& t) {
  if (p[3] >= t[3]) return p;
  ZelvInk4 d = t - b;
  // The correction may only take cyan, magenta and yellow out, so a target asking for more of one
  // of them than b leaves p as it is.
  if (d[0] > 0 || d[1] > 0 || d[2] > 0) return p;
  ZelvInk4 v = p - b;
  // Inks standing out above the mean carry the hue, so less of them is removed: with s 0.8, a
  // first ink 0.1 above it keeps 2.3 * 0.8 * 0.1 = 0.184 more.
  const float mean = (v[0] + v[1] + v[2]) / 3.0f;
  for (int i = 0; i < 3; ++i) v[i] = std::max(0.0f, v[i] - mean);
  const float s = d.LargestAbsolute();
  const float gain[3] = {2.3f, 1.1f, 0.5f};
  for (int i = 0; i < 3; ++i) d[i] = std::min(0.0f, d[i] + gain[i] * s * v[i]);
  const ZelvInk4 w = t - p;
  const float S = 1.6f * x;
  if (w.LargestAbsolute() < S) return p;
  float z = -1e30f;
  for (int i = 0; i < 4; ++i) {
    float ratio;
    if (d[i] == 0.0f) {
      ratio = -98.0f;
    } else {
      // The share of d that brings this ink within S of its target; the largest share wins. With w
      // -0.6, d -0.8 and S 0.2 it is 0.5, which leaves 0.2 of the ink. Ratios above 3, from a very
      // small d, are replaced by one too low to move p.
      ratio = (i < 3 ? w[i] + S : w[i] - S) / d[i];
      if (ratio > 3.0f) ratio = -97.0f;
    }
    z = std::max(z, ratio);
  }
  // Eases the correction in instead of starting it abruptly at 0: the parabola is 0 at -0.35 and
  // joins the straight line at 0.35 with the same slope. A z of 0 becomes 0.0875.
  if (z > -0.35f && z <= 0.35f) {
    const float u = z / 0.35f + 1.0f;
    z = u * u * 0.25f * 0.35f;
  }
  if (z > 0.0f) {
    // m is the share at which the first ink reaches its target. Capping z by it keeps inks from
    // overshooting, and the floor of 0 keeps p still when one is already past.
    float m = 1e30f;
    for (int i = 0; i < 4; ++i) m = std::min(m, d[i] == 0.0f ? 99.0f : w[i] / d[i]);
    p = p + d * std::max(0.0f, std::min(z, m));
  }
  return p;
}

// Gives each source value its place on the destination ramp, as a 15-bit share of that ramp's
// length. Both arrays are changed in place.
void ZelvMatchRamp(int32_t* source, uint32_t n, int32_t* destination, uint32_t m, uint16_t* positions) {
  if (n < 2 || m < 2) ThrowZelvException(kParm);
  for (auto [r, length] : {std::pair{source, n}, std::pair{destination, m}}) {
    if (r[0] != 0) {
      // Shifts the ramp to start at 0, the shift fading out toward the last entry, so that blacks
      // of different depth still match. With 16 entries starting at 150 the step is 10: entry 1
      // loses 140, entry 14 loses 10, entry 15 nothing.
      const int32_t step = r[0] / int32_t(length - 1);
      for (uint32_t b = 1; b < length; ++b) r[b] -= step * int32_t(length - b - 1);
      r[0] = 0;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const double v = source[i];
    // The search starts anew for each value and stops at m - 2, so that j + 1 stays inside the
    // ramp.
    uint32_t j = 0;
    while (j + 1 < m - 1 && destination[j + 1] < v) ++j;
    const double span = double(destination[j + 1]) - destination[j];
    // A flat destination segment has no position inside it: its start.
    double t = j + (span != 0.0 ? (v - destination[j]) / span : 0.0);
    t = std::clamp(t, 0.0, double(m - 1));
    positions[i] = uint16_t(std::floor(t * 32768.0 / (m - 1) + 0.5));
  }
}

ZelvTransform* ZelvMakeBlackPreservingCMYK(ZelvEngineTransform* base, ZelvProfile* source, ZelvProfile* destination,
                                           int32_t intent, uint16_t sourceBlack, uint16_t destinationBlack,
                                           bool runLength, bool allPrimaries) {
  ZelvBuildRequest r;
  r.source = source;
  r.destination = destination;
  r.intent = intent;
  r.sourceBlack = sourceBlack;
  r.destinationBlack = destinationBlack;
  r.runLength = runLength;
  r.kOnly = !allPrimaries;
  r.allPrimaries = allPrimaries;
  ZelvHold<ZelvEngineTransform> made(DerivedTransform(*base, r));
  ZelvEngineTransform& t = *made.Get();
  t.key = base->key;
  t.key.blackScaling = sourceBlack != destinationBlack;
  t.key.sourceBlack = sourceBlack;
  t.key.destinationBlack = destinationBlack;
  t.key.overRange = 0;
  t.key.runLength = runLength;
  t.key.kOnly = !allPrimaries;
  t.key.allPrimaries = allPrimaries;
  t.key.pureKFix = 0;
  t.key.grayToK = 0;

  // Ramps of each preserved ink, matched from source to destination: the
  // matched ink of source level i (ink i / 15) is matched[ink][i].
  float matched[4][16] = {};
  {
    ZelvHold<ZelvTransform> from(ToBuiltin(source, F("pXYZ"), intent, sourceBlack, destinationBlack, true));
    ZelvHold<ZelvTransform> to(ToBuiltin(destination, F("pXYZ"), intent, 0, 0, true));
    // When only black is preserved, rows 0 to 2 of `matched` stay zero and are not read.
    for (int ink = allPrimaries ? 0 : 3; ink < 4; ++ink) {
      std::vector<int32_t> s = InkRamp(*from.Get(), 15, ink), d = InkRamp(*to.Get(), 255, ink);
      uint16_t positions[16];
      ZelvMatchRamp(s.data(), 16, d.data(), 256, positions);
      // Ramp step u has ink (15 - u) / 15, level 15 - u.
      for (uint32_t u = 0; u < 16; ++u) matched[ink][15 - u] = Ink(positions[u]);
    }
  }

  // A node number holds one level per ink in four bits, cyan highest and 15 full ink: 0x000F is
  // full black alone.
  const uint32_t nodes = 65536;
  std::vector<uint16_t> grid(size_t(nodes) * 4), out(size_t(nodes) * 4);
  for (uint32_t n = 0; n < nodes; ++n)
    for (int i = 0; i < 4; ++i) grid[4 * n + i] = Round15(15 - ((n >> (4 * (3 - i))) & 15), 15);
  base->ApplyRun(grid.data(), out.data(), nodes, F("CMYK"), F("CMYK"), 0);
  auto result = [&](uint32_t n) {
    ZelvInk4 p;
    for (int i = 0; i < 4; ++i) p[i] = Ink(out[4 * n + i]);
    return p;
  };
  // The plain results of single-ink nodes, against which the others are measured. They come from
  // `out`, which stays untouched while `grid` is refilled.
  ZelvInk4 black[16], primary[3][16];
  for (uint32_t level = 0; level < 16; ++level) {
    black[level] = result(level);
    for (int ink = 0; ink < 3; ++ink) primary[ink][level] = result(level << (4 * (3 - ink)));
  }
  for (uint32_t n = 0; n < nodes; ++n) {
    const uint32_t level[4] = {n >> 12, (n >> 8) & 15, (n >> 4) & 15, n & 15};
    ZelvInk4 p = result(n);
    if (allPrimaries)
      for (int ink = 0; ink < 3; ++ink) {
        ZelvInk4 target;
        target[ink] = matched[ink][level[ink]];
        p = ZelvPullToward(p, primary[ink][level[ink]], target);
      }
    ZelvInk4 target;
    target[3] = matched[3][level[3]];
    // The fourth-power norm follows the strongest ink: levels 15, 0, 0 give 1, and 15, 15, 15
    // about 1.32. Black alone gives 0.
    const double x4 = std::pow(double(level[0]), 4) + std::pow(double(level[1]), 4) + std::pow(double(level[2]), 4);
    p = ZelvToneCorrect(p, float(std::pow(x4, 0.25) / 15.0), black[level[3]], target);
    for (int i = 0; i < 4; ++i) grid[4 * n + i] = Word16(p[i], true);
  }
  FinishGrid(t, 4, F("CMYK"), 16, grid);
  return made.Take();
}

ZelvTransform* ZelvMakeGrayToKRGB(ZelvEngineTransform* base, ZelvProfile* source, ZelvProfile* destination,
                                  int32_t intent) {
  if (base->SourceSpace() != F("RGB ") || base->DestinationSpace() != F("CMYK")) {
    // The caller's hold releases its own reference to the base, so handing it back takes another.
    base->Retain();
    return base;
  }
  // The destination's black ramp; a black ink that does not darken leaves
  // nothing to print neutrals with.
  std::vector<int32_t> ke;
  {
    ZelvHold<ZelvTransform> to(ToBuiltin(destination, F("fXYZ"), intent, 0, 0, true));
    ke = InkRamp(*to.Get(), 255, 3);
  }
  if (ke[0] >= ke[255]) {
    base->Retain();
    return base;
  }
  ZelvBuildRequest r;
  r.source = source;
  r.destination = destination;
  r.intent = intent;
  r.grayToK = true;
  r.overRange = base->key.overRange;
  r.runLength = base->key.runLength;
  ZelvHold<ZelvEngineTransform> made(DerivedTransform(*base, r));
  ZelvEngineTransform& t = *made.Get();
  t.key = base->key;
  t.key.grayToK = 1;
  t.key.kOnly = t.key.allPrimaries = t.key.pureKFix = 0;

  constexpr uint32_t kNodes = 33 * 33 * 33;
  std::vector<uint16_t> rgb(size_t(kNodes) * 4), xyz(size_t(kNodes) * 4), cmyk(size_t(kNodes) * 4);
  for (uint32_t n = 0; n < kNodes; ++n) {
    rgb[4 * n] = 0;
    rgb[4 * n + 1] = Round15(n / 1089, 32);
    rgb[4 * n + 2] = Round15(n / 33 % 33, 32);
    rgb[4 * n + 3] = Round15(n % 33, 32);
  }
  {
    ZelvHold<ZelvTransform> to(ToBuiltin(source, F("fXYZ"), intent, 0, 0, false));
    to->ApplyRun(rgb.data(), xyz.data(), kNodes, F("PRGB"), F("PXYZ"), 0);
  }
  // Black scaling: the source's black lands on the black ink's.
  const double kb = ke[0], rb = xyz[2];
  if (rb < 32768.0) {
    // Keeps 32768 in place and takes rb to kb: with rb 0 and kb 3277, 16384 becomes 18022. The
    // guard above keeps the divisor from being zero.
    const double factor = (1.0 - kb / 32768.0) / (1.0 - rb / 32768.0);
    for (uint32_t n = 0; n < kNodes; ++n)
      for (int c = 1; c < 4; ++c) {
        const double v = 32768.0 - factor * (32768.0 - xyz[4 * n + c]);
        xyz[4 * n + c] = uint16_t(std::clamp(std::trunc(v), 0.0, 65535.0));
      }
  }
  {
    ZelvHold<ZelvTransform> from(FromBuiltin(destination, F("fXYZ"), intent, true));
    from->ApplyRun(xyz.data(), cmyk.data(), kNodes, F("PXYZ"), F("CMYK"), 0);
  }
  std::vector<uint16_t> grid(size_t(kNodes) * 4);
  for (size_t i = 0; i < grid.size(); ++i)
    grid[i] = uint16_t(65535 - ((std::min<uint32_t>(cmyk[i], 32768) * 65535) >> 15));
  auto inks = [&](uint32_t n) {
    ZelvInk4 p;
    for (int i = 0; i < 4; ++i) p[i] = grid[4 * n + i] / 65535.0f;
    return p;
  };

  // The neutral axis: black ink alone, at the ramp position of its Y.
  ZelvInk4 neutral[33];
  float blackOf[33];
  for (uint32_t d = 0; d < 33; ++d) {
    const uint32_t n = d * 1089 + d * 33 + d;
    // Read before the node is overwritten below, since the last pass needs this gray's plain inks
    // as its start.
    neutral[d] = inks(n);
    const int32_t y = xyz[4 * n + 2];
    double k = 0.0;
    // The ramp runs from full ink to bare paper. A Y below ke[0] gets full black, and one at or
    // above ke[254] leaves the loop with none. Midway between entries 100 and 101, k is 154.5 *
    // 257 = 39706.5, cut to 39706.
    for (uint32_t i = 0; i < 254; ++i) {
      if (y < ke[i]) {
        k = 65535.0;
        break;
      }
      if (y == ke[i]) {
        k = (255.0 - i) * 65535.0 / 255.0;
        break;
      }
      if (y < ke[i + 1]) {
        const double f = double(y - ke[i]) / double(ke[i + 1] - ke[i]);
        k = ((255.0 - i) - f) * 65535.0 / 255.0;
        break;
      }
    }
    const uint16_t black = uint16_t(k);
    grid[4 * n] = grid[4 * n + 1] = grid[4 * n + 2] = 0;
    grid[4 * n + 3] = black;
    blackOf[d] = black / 65535.0f;
  }
  // How far yellow saturates on the way from mid gray to yellow.
  float gain = 1.0f;
  // Stops at the first node with more than about 90 % yellow; without one the gain stays 1. At i
  // 24 the spread is 16 / 32, so 0.95 of yellow there gives 1.9. This has to run before the last
  // pass changes these nodes.
  for (uint32_t i = 17; i <= 32; ++i) {
    const uint32_t n = i * 1089 + i * 33 + (32 - i);
    if (grid[4 * n + 2] > 58980) {
      gain = (grid[4 * n + 2] / 65535.0f) / ((float(i) - float(32 - i)) / 32.0f);
      break;
    }
  }
  for (uint32_t n = 0; n < kNodes; ++n) {
    const uint32_t c[3] = {n / 1089, n / 33 % 33, n % 33};
    if (c[0] == c[1] && c[1] == c[2]) continue;
    const uint32_t h = std::max({c[0], c[1], c[2]}), l = std::min({c[0], c[1], c[2]});
    ZelvInk4 target;
    // The brightest channel picks the gray to compare with, and h - l tells the colourfulness:
    // levels 20, 16, 16 use gray 20 and, at gain 1, x 0.125. A node reads only its own words
    // before writing them, so the pass works in place.
    target[3] = blackOf[h];
    const ZelvInk4 p = ZelvToneCorrect(inks(n), gain * float(h - l) / 32.0f, neutral[h], target);
    for (int i = 0; i < 4; ++i) grid[4 * n + i] = Word16(p[i], false);
  }
  FinishGrid(t, 3, F("RGB "), 33, grid);
  return made.Take();
}

bool ZelvBlackPreservationApplies(const ZelvBuildRequest& r) {
  // Intent 3 gets no black preservation, whatever the flags.
  if (!r.destination || r.intent == 3) return false;
  const uint32_t s = r.source->ColorSpace(), d = r.destination->ColorSpace();
  if (d != F("CMYK")) return false;
  return ((r.kOnly || r.allPrimaries) && s == F("CMYK")) || (r.grayToK && s == F("RGB "));
}

ZelvTransform* ZelvMakeBlackPreserving(ZelvGlobals* context, const ZelvBuildRequest& request) {
  // The plain transform of the same request stays shared for plain requests.
  ZelvBuildRequest plain = request;
  plain.kOnly = plain.allPrimaries = plain.grayToK = false;
  ZelvHold<ZelvTransform> base(ZelvMakeEngineTransform(context, plain));
  auto* engine = dynamic_cast<ZelvEngineTransform*>(base.Get());
  // Both branches need the spaces and key of an engine transform, so another kind is refused.
  if (!engine) ThrowZelvException(kGeneral);
  if (request.source->ColorSpace() == F("CMYK"))
    return ZelvMakeBlackPreservingCMYK(engine, request.source, request.destination, request.intent, request.sourceBlack,
                                       request.destinationBlack, request.runLength, request.allPrimaries);
  return ZelvMakeGrayToKRGB(engine, request.source, request.destination, request.intent);
}
