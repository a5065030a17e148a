/*
 * Turns one plane of colour-filter samples into an image with a plane for each filter colour, at
 * full size or averaged down. Parse() copies the pattern from the main IFD and PostParse() adds
 * sizes and pixel aspect from the negative; ChooseDownScale() and OutputSize() then settle the
 * factor and the image size, and Interpolate() checks the pattern and picks a path. The full-size
 * path builds a small weighted kernel per plane and pattern position and runs the kernels over
 * rows through gDNGKernelTable. The down-scaled path averages the samples of each colour inside a
 * block. Both refer back to the dng_mosaic_info, which must stay unchanged meanwhile.
 */
#include "dng/files/dng_mosaic_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_negative.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Largest block edge on either axis. A 64 x 64 block holds 4096 samples, and 4096 * 65535 =
// 268431360 still fits the uint32 sums of the averaging path.
constexpr int32 kMaxDownScale = 64;

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast
// because converting an out-of-range double to an integer is undefined.
int32 RoundHalfAway(real64 x) {
  const real64 r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  return static_cast<int32>(std::clamp(r, -2147483647.0, 2147483647.0));
}

// The negated test sends NaN to 0 along with zero and negative values. Large values, infinity
// included, saturate at 4294967295.
uint32 RoundUnsigned(real64 x) {
  if (!(x > 0.0)) return 0;
  return static_cast<uint32>(std::min(x + 0.5, 4294967295.0));
}

}  // namespace

void dng_mosaic_info::Parse(dng_host&, dng_stream&, dng_info& info) {
  // Without a main IFD, or with one that is not CFA, the fields keep their earlier values.
  if (info.fMainIndex < 0 || !info.fIFD[info.fMainIndex]) return;
  const dng_ifd& m = *info.fIFD[info.fMainIndex];
  if (m.fPhotometricInterpretation != piCFA) return;
  // The counts are capped at 8 while still unsigned, so a huge count cannot turn negative in the
  // cast, and the copy below stays inside the array. A zero count passes through and leaves
  // HasCFAPattern() false.
  fCFAPatternSize = dng_int_point(static_cast<int32>(std::min<uint32>(m.fCFARepeatPatternRows, kMaxCFAPatternSize)),
                                  static_cast<int32>(std::min<uint32>(m.fCFARepeatPatternCols, kMaxCFAPatternSize)));
  std::memset(fCFAPattern, 0, sizeof(fCFAPattern));
  for (int32 r = 0; r < fCFAPatternSize.v; ++r) {
    for (int32 c = 0; c < fCFAPatternSize.h; ++c) fCFAPattern[r][c] = m.fCFAPattern[r][c];
  }
  // The plane count comes from the shared camera profile, not from the pattern. Without shared
  // data it is 0, which IsValidPattern() rejects.
  fColorPlanes = std::min<uint32>(info.fShared ? info.fShared->fCameraProfile.fColorPlanes : 0, kMaxColorPlanes);
  for (uint32 p = 0; p < kMaxColorPlanes; ++p) fCFAPlaneColor[p] = m.fCFAPlaneColor[p];
  fCFALayout = m.fCFALayout;
  fBayerGreenSplit = m.fBayerGreenSplit;
}

void dng_mosaic_info::PostParse(dng_host&, dng_negative& negative) {
  // The former size stays when the negative has no stage 2 image. OutputSize() works from this
  // full size, while DownScaledSize() works from the cropped one.
  if (const dng_image* stage2 = negative.Stage2Image()) fSrcSize = stage2->Size();
  fCroppedSize = dng_int_point(RoundHalfAway(negative.DefaultCropSizeV().AsReal64()),
                               RoundHalfAway(negative.DefaultCropSizeH().AsReal64()));
  const real64 v = negative.DefaultScaleV().AsReal64();
  // Width of a pixel relative to its height: scales of 2.0 across and 1.0 down give 2.0. A zero
  // vertical scale gives 0.0, which ChooseDownScale() treats like square pixels.
  fAspectRatio = v != 0.0 ? negative.DefaultScaleH().AsReal64() / v : 0.0;
}

bool dng_mosaic_info::IsValidPattern() const {
  // Range checks come first, because the loops below use these sizes as array bounds.
  if (fCFAPatternSize.v < 1 || fCFAPatternSize.v > int32(kMaxCFAPatternSize) || fCFAPatternSize.h < 1 ||
      fCFAPatternSize.h > int32(kMaxCFAPatternSize) || fColorPlanes < 1 || fColorPlanes > kMaxColorPlanes ||
      fCFALayout < 1 || fCFALayout > 9) {
    return false;
  }
  bool seen[kMaxColorPlanes] = {};
  for (int32 r = 0; r < fCFAPatternSize.v; ++r) {
    for (int32 c = 0; c < fCFAPatternSize.h; ++c) {
      bool found = false;
      for (uint32 p = 0; p < fColorPlanes; ++p) {
        // There is no break after a match: if two planes share a colour code, both have to be
        // marked as seen, or the second would fail the last check.
        if (fCFAPattern[r][c] == fCFAPlaneColor[p]) {
          seen[p] = true;
          found = true;
        }
      }
      if (!found) return false;
    }
  }
  for (uint32 p = 0; p < fColorPlanes; ++p) {
    if (!seen[p]) return false;
  }
  return true;
}

// Gives the two greens of a 2 x 2 pattern separate planes. With plane colours 0, 1, 2 and rows {0,
// 1}, {1, 2}, the new code is 3 and the rows become {0, 1}, {3, 2}. Interpolate() then needs a
// fourth destination plane. A false return leaves the object untouched.
bool dng_mosaic_info::SetFourColorBayer() {
  if (fCFAPatternSize != dng_int_point(2, 2) || fColorPlanes != 3) return false;
  const uint8 green = fCFAPlaneColor[1];
  const bool mainDiagonal = fCFAPattern[0][0] == green && fCFAPattern[1][1] == green;
  const bool otherDiagonal = fCFAPattern[0][1] == green && fCFAPattern[1][0] == green;
  if (!mainDiagonal && !otherDiagonal) return false;
  // Smallest code that none of the three planes uses; with three codes taken, the search ends at 3
  // at the latest.
  uint8 code = 0;
  while (code == fCFAPlaneColor[0] || code == fCFAPlaneColor[1] || code == fCFAPlaneColor[2]) ++code;
  fCFAPlaneColor[3] = code;
  fColorPlanes = 4;
  // The green that shares a column with the first plane colour.
  for (int32 r = 0; r < 2; ++r) {
    for (int32 c = 0; c < 2; ++c) {
      if (fCFAPattern[r][c] == fCFAPlaneColor[0] && fCFAPattern[1 - r][c] == green) {
        fCFAPattern[1 - r][c] = code;
        return true;
      }
    }
  }
  return true;
}

// Layouts 2 to 5 put samples on alternate positions of a grid twice as dense along one axis, so
// full-size output doubles that axis. Layouts 6 to 9 keep the stored size; their finer grid is
// used just while kernels are built.
dng_int_point dng_mosaic_info::LayoutScale() const {
  switch (fCFALayout) {
    case 2:
    case 3: return dng_int_point(2, 1);
    case 4:
    case 5: return dng_int_point(1, 2);
    default: return dng_int_point(1, 1);
  }
}

// Longer side of the cropped image after scaling, rounded to nearest and at least 1. A 3000 x 4000
// crop at factor 3 gives max(1000, 1333) = 1333. Factors below 1 count as 1, and the int64 sums
// keep the added half from overflowing.
uint32 dng_mosaic_info::DownScaledSize(const dng_int_point& downScale) const {
  const int32 fv = std::max(downScale.v, 1), fh = std::max(downScale.h, 1);
  const int64 h = std::max<int64>((int64(fCroppedSize.v) + fv / 2) / fv, 1);
  const int64 w = std::max<int64>((int64(fCroppedSize.h) + fh / 2) / fh, 1);
  return static_cast<uint32>(std::min<int64>(std::max(h, w), 0xFFFFFFFF));
}

bool dng_mosaic_info::DownScaleAllowed(const dng_int_point& downScale, uint32 minSize) const {
  return downScale.v <= kMaxDownScale && downScale.h <= kMaxDownScale && DownScaledSize(downScale) >= minSize;
}

// Tells whether a block of this size holds a sample of every plane wherever it lies inside one
// pattern repeat; without that, an averaged plane could come out as 0. For a 2 x 2 Bayer pattern,
// a 1 x 2 block sees a single row and misses a colour, while 2 x 2 passes at once.
bool dng_mosaic_info::CoversAllColors(const dng_int_point& downScale) const {
  const int32 rows = fCFAPatternSize.v, cols = fCFAPatternSize.h;
  if (downScale.v >= rows && downScale.h >= cols) return true;
  // An axis longer than the pattern adds no new colours, so the window is cut to the pattern size:
  // a 4 x 1 block over a 2 x 2 pattern is tested as 2 x 1.
  const int32 wv = std::max(1, std::min(downScale.v, rows)), wh = std::max(1, std::min(downScale.h, cols));
  for (int32 top = 0; top + wv <= rows; ++top) {
    for (int32 left = 0; left + wh <= cols; ++left) {
      for (uint32 p = 0; p < fColorPlanes; ++p) {
        bool found = false;
        for (int32 r = top; r < top + wv && !found; ++r) {
          for (int32 c = left; c < left + wh && !found; ++c) found = fCFAPattern[r][c] == fCFAPlaneColor[p];
        }
        if (!found) return false;
      }
    }
  }
  return true;
}

// Walks up the covering factors while the longer side keeps getting closer to the target, the
// larger of the two sizes divided by sizeScale. For a 3000 x 4000 Bayer crop with square pixels
// and a target of 1000, factors 2, 3, 4 and 5 give 2000, 1333, 1000 and 800; the step to 5 moves
// away from 1000, so 4 x 4 is chosen. The answer stays 1 x 1 when prefSize is 0, there is no
// pattern, or the first factor is refused.
dng_int_point dng_mosaic_info::ChooseDownScale(uint32 minSize, uint32 prefSize, real64 sizeScale) {
  dng_int_point result(1, 1);
  if (prefSize == 0 || !HasCFAPattern()) return result;
  const uint32 m = RoundUnsigned(minSize / sizeScale);
  const uint32 p = RoundUnsigned(prefSize / sizeScale);
  const int64 target = std::max(m, p);
  const int64 full = DownScaledSize(dng_int_point(1, 1));

  // Non-square pixels grow the factor faster along their short side, so that blocks come out
  // nearer to square. An aspect of 2.0 steps by 2 rows and 1 column, hence 2 x 1, 4 x 2, 6 x 3; a
  // step is held to at most 4.
  const int32 rowStep = fAspectRatio > 1.8 ? std::min(4, RoundHalfAway(fAspectRatio)) : 1;
  const int32 colStep =
      fAspectRatio < 0.5555555555555556 && fAspectRatio > 0.0 ? std::min(4, RoundHalfAway(1.0 / fAspectRatio)) : 1;
  const dng_int_point step(std::max(rowStep, 1), std::max(colStep, 1));

  // Every search ends once the factor passes the largest allowed one.
  auto nextCovering = [&](dng_int_point cand) {
    // A candidate that leaves the loop by size alone is refused by DownScaleAllowed(), so no
    // separate failure value is needed.
    while (!CoversAllColors(cand) && cand.v <= kMaxDownScale && cand.h <= kMaxDownScale) {
      cand.v += step.v;
      cand.h += step.h;
    }
    return cand;
  };

  dng_int_point cand = nextCovering(step);
  if (!DownScaleAllowed(cand, m)) return result;
  int64 size = DownScaledSize(cand);
  // Equal distances favour the block average over full size, and in the loop below the larger
  // factor over the smaller. Sizes are held as int64 so that the differences can go negative.
  if (std::llabs(size - target) > std::llabs(full - target)) return result;
  result = cand;
  for (;;) {
    cand = nextCovering(dng_int_point(cand.v + step.v, cand.h + step.h));
    if (!DownScaleAllowed(cand, m)) break;
    const int64 next = DownScaledSize(cand);
    if (std::llabs(next - target) > std::llabs(size - target)) break;
    result = cand;
    size = next;
  }
  return result;
}

dng_int_point dng_mosaic_info::OutputSize(const dng_int_point& downScale) const {
  // Full size multiplies by the layout scale: a source of 1000 rows in layout 2 yields 2000.
  // Down-scaled output divides the stored size instead.
  if (downScale == dng_int_point(1, 1)) {
    const dng_int_point s = LayoutScale();
    return dng_int_point(fSrcSize.v * s.v, fSrcSize.h * s.h);
  }
  if (downScale.v > kMaxDownScale || downScale.h > kMaxDownScale || downScale.v < 1 || downScale.h < 1) {
    return dng_int_point(0, 0);
  }
  // Rounds to nearest, so 5 source rows at factor 2 give (5 + 1) / 2 = 3. A side shorter than half
  // the factor still gives 1.
  return dng_int_point(std::max(1, (fSrcSize.v + downScale.v / 2) / downScale.v),
                       std::max(1, (fSrcSize.h + downScale.h / 2) / downScale.h));
}

void dng_mosaic_info::Interpolate(dng_host& host, dng_negative& negative, const dng_image& srcImage,
                                  dng_image& dstImage, const dng_int_point& downScale, uint32 srcPlane) {
  if (!IsValidPattern()) dng_throw_bad_format("colour filter pattern does not match its plane colours");
  // Destination planes beyond the pattern's colours are accepted, missing ones are not, as each
  // colour writes to its own plane.
  if (dstImage.Planes() < fColorPlanes || srcPlane >= srcImage.Planes()) {
    dng_throw_program_error("demosaic images do not fit the pattern");
  }
  if (downScale == dng_int_point(1, 1)) {
    InterpolateBilinear(host, negative, srcImage, dstImage, srcPlane);
  } else {
    InterpolateDownScaled(host, negative, srcImage, dstImage, downScale, srcPlane);
  }
}

// ---------------------------------------------------------------------------
// Bilinear kernels.

void dng_demosaic_kernel::AddTap(const dng_int_point& delta, real32 weight) {
  // The negated test drops zero, negative and NaN weights alike.
  if (!(weight > 0.0f)) return;
  // The row-first and column-first searches in Build() can land on the same site; adding the
  // weights keeps one tap per site.
  for (uint32 i = 0; i < fCount; ++i) {
    if (fDelta[i] == delta) {
      fWeight32[i] += weight;
      return;
    }
  }
  if (fCount == kMaxTaps) dng_throw_program_error("too many demosaic taps");
  fDelta[fCount] = delta;
  fWeight32[fCount] = weight;
  ++fCount;
}

// Turns grid deltas into source-buffer offsets and makes the weights exact. It must run once,
// after the last AddTap(): a second pass would halve the deltas of a staggered layout again.
void dng_demosaic_kernel::Finalize(const dng_int_point& scale, uint32 patRow, uint32 patCol, int32 srcRowStep,
                                   int32 srcColStep) {
  for (uint32 i = 0; i < fCount; ++i) {
    // On a doubled axis, output row y reads source row y >> 1, so the delta becomes ((y + d) >> 1)
    // - (y >> 1), which equals (d + (y & 1)) >> 1. From row 3, a delta of 1 gives (1 + 1) >> 1 =
    // 1, that is, source row 2. The pattern period is even on that axis, so patRow has the parity
    // of y.
    if (scale.v == 2) fDelta[i].v = (fDelta[i].v + int32(patRow & 1)) >> 1;
    if (scale.h == 2) fDelta[i].h = (fDelta[i].h + int32(patCol & 1)) >> 1;
  }
  // Insertion sort by row, then column; the weights move with the deltas.
  for (uint32 i = 1; i < fCount; ++i) {
    for (uint32 j = i; j > 0; --j) {
      const dng_int_point& a = fDelta[j - 1];
      const dng_int_point& b = fDelta[j];
      if (a.v < b.v || (a.v == b.v && a.h <= b.h)) break;
      std::swap(fDelta[j - 1], fDelta[j]);
      std::swap(fWeight32[j - 1], fWeight32[j]);
    }
  }
  uint32 total = 0, largest = 0;
  for (uint32 i = 0; i < fCount; ++i) {
    fOffset[i] = fDelta[i].v * srcRowStep + fDelta[i].h * srcColStep;
    const real32 w = fWeight32[i] * 256.0f + 0.5f;
    fWeight16[i] = w > 0.0f ? static_cast<uint16>(std::min(w, 65535.0f)) : 0;
    total += fWeight16[i];
    if (fWeight16[i] > fWeight16[largest]) largest = i;
  }
  // Weights are fractions of 256, and rounding can leave their sum off that value, so the largest
  // tap takes up the difference and flat areas keep their level. Three equal thirds give 85 each,
  // 255 in all, and the first becomes 256 - (255 - 85) = 86.
  if (fCount) fWeight16[largest] = static_cast<uint16>(256 - (total - fWeight16[largest]));
  // The float weights are rebuilt from the integers, so both row kernels work with the same
  // fractions.
  for (uint32 i = 0; i < fCount; ++i) fWeight32[i] = fWeight16[i] * (1.0f / 256.0f);
}

namespace {

// Answers whether a position of the expanded grid holds a sample of one colour, whatever the
// layout. On staggered layouts many positions hold no sample and answer false for every colour.
class key_map {
 public:
  key_map(const dng_mosaic_info& info, uint8 key, uint32 rows, uint32 cols)
      : fInfo(info), fKey(key), fRows(rows), fCols(cols) {}

  bool operator()(int32 r, int32 c) const {
    // The % operator keeps the sign of its left operand, so the period is added before a second %:
    // with 4 rows, -1 becomes -1 + 4 = 3. Neighbours of edge positions thus wrap into the
    // adjoining repeat.
    const uint32 rr = static_cast<uint32>(((r % int32(fRows)) + int32(fRows)) % int32(fRows));
    const uint32 cc = static_cast<uint32>(((c % int32(fCols)) + int32(fCols)) % int32(fCols));
    return At(rr, cc);
  }

 private:
  bool Pattern(uint32 r, uint32 c) const {
    return fInfo.fCFAPattern[r % kMaxCFAPatternSize][c % kMaxCFAPatternSize] == fKey;
  }
  bool At(uint32 r, uint32 c) const {
    switch (fInfo.fCFALayout) {
      case 1: return Pattern(r, c);
      // Layouts 2 and 3 shift columns by half a row: in 2 the odd columns sit on odd grid rows, in
      // 3 the even columns do. Layouts 4 and 5 shift rows sideways in the same manner.
      case 2: return ((r & 1) == (c & 1)) && Pattern(r >> 1, c);
      case 3: return ((r & 1) != (c & 1)) && Pattern(r >> 1, c);
      case 4: return ((r & 1) == (c & 1)) && Pattern(r, c >> 1);
      case 5: return ((r & 1) != (c & 1)) && Pattern(r, c >> 1);
      case 6:
      case 7:
      case 8:
      case 9: {
        // A 4 x 4 grid cell carries 2 x 2 samples here, on rows 0 and a and columns 0 and b. In
        // layout 8, a is 3, so grid row 7 has rm = 3 and maps to pattern row 2 * 1 + 1 = 3, while
        // grid rows 5 and 6 hold nothing.
        const uint32 a = fInfo.fCFALayout == 8 || fInfo.fCFALayout == 9 ? 3 : 1;
        const uint32 b = fInfo.fCFALayout == 7 || fInfo.fCFALayout == 9 ? 3 : 1;
        const uint32 rm = r & 3, cm = c & 3;
        if ((rm != 0 && rm != a) || (cm != 0 && cm != b)) return false;
        return Pattern(2 * (r >> 2) + (rm != 0), 2 * (c >> 2) + (cm != 0));
      }
      default: dng_throw_program_error("unknown colour filter layout");
    }
  }

  const dng_mosaic_info& fInfo;
  uint8 fKey;
  uint32 fRows;
  uint32 fCols;
};

}  // namespace

// Works out, for one plane, how each pattern position is filled from nearby samples of that
// colour. Kernels are laid out on the expanded grid first, then converted by Finalize(), whose
// offsets hold just for source buffers with the given row and column steps.
void dng_demosaic_pattern::Build(const dng_mosaic_info& info, uint32 plane, int32 srcRowStep, int32 srcColStep) {
  if (info.fCFALayout < 1 || info.fCFALayout > 9) dng_throw_program_error("unknown colour filter layout");
  if (!info.IsValidPattern()) dng_throw_bad_format("colour filter pattern does not match its plane colours");
  fScale = info.LayoutScale();
  const bool staggeredQuad = info.fCFALayout >= 6;
  const uint32 R = static_cast<uint32>(info.fCFAPatternSize.v), C = static_cast<uint32>(info.fCFAPatternSize.h);
  // Period of the expanded grid, at most 2 * 8 = 16 on a side, which is kMaxGrid.
  const uint32 rows = staggeredQuad ? 2 * R : uint32(fScale.v) * R;
  const uint32 cols = staggeredQuad ? 2 * C : uint32(fScale.h) * C;
  const key_map K(info, info.fCFAPlaneColor[plane], rows, cols);

  // Marks the grid rows and columns that carry the colour at all, so that the fallback search can
  // skip empty lines.
  bool rowHas[kMaxGrid] = {}, colHas[kMaxGrid] = {};
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      if (K(int32(r), int32(c))) rowHas[r] = colHas[c] = true;
    }
  }
  auto hasRow = [&](int32 r) { return rowHas[((r % int32(rows)) + int32(rows)) % int32(rows)]; };
  auto hasCol = [&](int32 c) { return colHas[((c % int32(cols)) + int32(cols)) % int32(cols)]; };

  dng_demosaic_kernel grid[kMaxGrid][kMaxGrid];
  // In layouts 6 to 9 one output pixel stands for 2 x 2 grid positions, so kernels are needed at
  // even rows and columns alone.
  const uint32 gridStep = staggeredQuad ? 2 : 1;
  for (uint32 ur = 0; ur < rows; ur += gridStep) {
    for (uint32 uc = 0; uc < cols; uc += gridStep) {
      const int32 r = int32(ur), c = int32(uc);
      dng_demosaic_kernel& k = grid[ur][uc];
      const bool N = K(r - 1, c), S = K(r + 1, c), W = K(r, c - 1), E = K(r, c + 1);
      const bool NW = K(r - 1, c - 1), NE = K(r - 1, c + 1), SW = K(r + 1, c - 1), SE = K(r + 1, c + 1);
      // The order of the tests matters: with all four direct neighbours present, the N && S test
      // would match too and drop two of them. On a Bayer pattern, green at a red site takes the
      // four-way average, red at a green site a pair, and red at a blue site the four diagonals.
      if (K(r, c)) {
        k.AddTap(dng_int_point(0, 0), 1.0f);
      } else if (N && S && W && E) {
        for (const dng_int_point& d :
             {dng_int_point(-1, 0), dng_int_point(0, -1), dng_int_point(0, 1), dng_int_point(1, 0)}) {
          k.AddTap(d, 0.25f);
        }
      } else if (N && S) {
        k.AddTap(dng_int_point(-1, 0), 0.5f);
        k.AddTap(dng_int_point(1, 0), 0.5f);
      } else if (W && E) {
        k.AddTap(dng_int_point(0, -1), 0.5f);
        k.AddTap(dng_int_point(0, 1), 0.5f);
      } else if (N && SW && SE) {
        // Triangles of sites: the lone direct neighbour gets half and the two diagonals on the far
        // side share the rest, so the weights balance around the centre.
        k.AddTap(dng_int_point(-1, 0), 0.5f);
        k.AddTap(dng_int_point(1, -1), 0.25f);
        k.AddTap(dng_int_point(1, 1), 0.25f);
      } else if (S && NW && NE) {
        k.AddTap(dng_int_point(-1, -1), 0.25f);
        k.AddTap(dng_int_point(-1, 1), 0.25f);
        k.AddTap(dng_int_point(1, 0), 0.5f);
      } else if (W && NE && SE) {
        k.AddTap(dng_int_point(-1, 1), 0.25f);
        k.AddTap(dng_int_point(0, -1), 0.5f);
        k.AddTap(dng_int_point(1, 1), 0.25f);
      } else if (E && NW && SW) {
        k.AddTap(dng_int_point(-1, -1), 0.25f);
        k.AddTap(dng_int_point(0, 1), 0.5f);
        k.AddTap(dng_int_point(1, -1), 0.25f);
      } else if (NW && NE && SE && SW) {
        for (const dng_int_point& d :
             {dng_int_point(-1, -1), dng_int_point(-1, 1), dng_int_point(1, -1), dng_int_point(1, 1)}) {
          k.AddTap(d, 0.25f);
        }
      } else if (NW && SE) {
        k.AddTap(dng_int_point(-1, -1), 0.5f);
        k.AddTap(dng_int_point(1, 1), 0.5f);
      } else if (NE && SW) {
        k.AddTap(dng_int_point(-1, 1), 0.5f);
        k.AddTap(dng_int_point(1, -1), 0.5f);
      } else {
        // Half from rows first, half from columns first. Every search is
        // bounded by the grid: a colour with no site in it adds no taps.
        const int32 span = int32(std::max(rows, cols));
        auto nearest = [&](auto has, int32 from, int32 dir) {
          // Starting at 0 makes a position's own line or site count as distance 0 in both
          // directions. Found distances stay below span, which sets them apart from the 2 * span
          // result.
          for (int32 i = 0; i < span; ++i) {
            if (has(from + dir * i)) return dir * i;
          }
          return span * 2 * dir;  // never found
        };
        // Interpolates between the nearest lines that carry the colour on either side, and along
        // each line between its nearest sites. One call supplies half of the kernel's weight; the
        // call with the axes swapped supplies the other half.
        auto oneLine = [&](bool rowsFirst) {
          auto lineHas = [&](int32 x) { return rowsFirst ? hasRow(x) : hasCol(x); };
          const int32 at = rowsFirst ? r : c, other = rowsFirst ? c : r;
          const int32 u = nearest(lineHas, at, -1), d = nearest(lineHas, at, 1);
          if (u <= -2 * span || d >= 2 * span) return;
          // The nearer line weighs more: lines at -1 and 2 get 2 / 3 and 1 / 3. When the
          // position's own line carries the colour, u and d are both 0, and the fixed weights
          // avoid a division by zero.
          const real32 wu = u == d ? 1.0f : real32(d) / real32(d - u);
          const real32 wd = u == d ? 0.0f : real32(-u) / real32(d - u);
          for (const auto& line : {std::pair<int32, real32>(u, wu), std::pair<int32, real32>(d, wd)}) {
            const int32 off = line.first;
            const real32 w = line.second;
            if (!(w > 0.0f)) continue;
            auto key = [&](int32 x) { return rowsFirst ? K(at + off, x) : K(x, at + off); };
            const int32 l = nearest(key, other, -1), q = nearest(key, other, 1);
            if (l <= -2 * span || q >= 2 * span) continue;
            auto tap = [&](int32 across, real32 weight) {
              k.AddTap(rowsFirst ? dng_int_point(off, across) : dng_int_point(across, off), weight);
            };
            if (l == q) {
              tap(0, 0.5f * w);
            } else {
              tap(l, 0.5f * w * real32(q) / real32(q - l));
              tap(q, 0.5f * w * real32(-l) / real32(q - l));
            }
          }
        };
        oneLine(true);
        oneLine(false);
      }
    }
  }

  if (staggeredQuad) {
    fPatRows = R;
    fPatCols = C;
    for (uint32 rr = 0; rr < R; ++rr) {
      for (uint32 cc = 0; cc < C; ++cc) {
        dng_demosaic_kernel k = grid[2 * rr][2 * cc];
        for (uint32 i = 0; i < k.fCount; ++i) {
          auto halve = [](int32 base, int32 delta) {
            // Moves a grid position to the even position of the stored line that holds it, then
            // counts in stored lines. From base 0, a delta of -1 gives p = -1, which becomes -4 +
            // 2 = -2 and returns -1, the stored line before.
            int32 p = base + delta;
            if (p & 3) p = (p & ~3) + 2;
            return (p - base) >> 1;
          };
          k.fDelta[i] = dng_int_point(halve(int32(2 * rr), k.fDelta[i].v), halve(int32(2 * cc), k.fDelta[i].h));
        }
        fKernel[rr][cc] = k;
      }
    }
  } else {
    fPatRows = rows;
    fPatCols = cols;
    for (uint32 rr = 0; rr < rows; ++rr) {
      for (uint32 cc = 0; cc < cols; ++cc) fKernel[rr][cc] = grid[rr][cc];
    }
  }
  for (uint32 rr = 0; rr < fPatRows; ++rr) {
    for (uint32 cc = 0; cc < fPatCols; ++cc) {
      dng_demosaic_kernel& k = fKernel[rr][cc];
      // fScale is 1 x 1 for layouts 6 to 9, so the deltas halved above are not halved again here.
      k.Finalize(fScale, rr, cc, srcRowStep, srcColStep);
      fCounts[rr][cc] = k.fCount;
      fOffsets[rr][cc] = k.fOffset;
      fWeights16[rr][cc] = k.fWeight16;
      fWeights32[rr][cc] = k.fWeight32;
    }
  }
}

dng_demosaic_interpolator::dng_demosaic_interpolator(const dng_mosaic_info& info, int32 srcRowStep, int32 srcColStep)
    : fInfo(info) {
  for (uint32 p = 0; p < info.fColorPlanes && p < kMaxColorPlanes; ++p) {
    fPattern[p].Build(info, p, srcRowStep, srcColStep);
  }
}

// Fills the area one row and one plane at a time; the row kernel is given the starting phase and
// the tables for the whole pattern row. The source buffer must extend past the area as far as the
// taps reach.
void dng_demosaic_interpolator::InterpolateTile(const dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) const {
  const dng_int_rect& area = dstBuffer.fArea;
  const uint32 count = area.Width();
  const dng_int_point scale = fInfo.LayoutScale();
  // A scale of 1 gives shift 0 and a scale of 2 gives shift 1, matching the parity step in
  // Finalize().
  const uint32 sShiftV = uint32(scale.v - 1), sShiftH = uint32(scale.h - 1);
  for (int32 y = area.t; y < area.b; ++y) {
    for (uint32 p = 0; p < dstBuffer.fPlanes && p < fInfo.fColorPlanes; ++p) {
      const dng_demosaic_pattern& pat = fPattern[p];
      // Phases follow image coordinates, not tile coordinates, so neighbouring pieces agree on the
      // colour of a site.
      const uint32 row = uint32(y) % pat.PatRows();
      const uint32 phase = uint32(area.l) % pat.PatCols();
      const void* s = srcBuffer.ConstPixel(y >> sShiftV, area.l >> sShiftH, srcBuffer.fPlane);
      void* d = dstBuffer.DirtyPixel(y, area.l, dstBuffer.fPlane + p);
      // The destination's type picks the kernel and the source is cast to that same type, so both
      // buffers need to hold it.
      if (dstBuffer.fPixelType == ttShort) {
        gDNGKernelTable.BilinearRow16(static_cast<const uint16*>(s), static_cast<uint16*>(d), count, phase,
                                      pat.PatCols(), pat.fCounts[row], pat.fOffsets[row], pat.fWeights16[row], sShiftH);
      } else {
        gDNGKernelTable.BilinearRow32(static_cast<const real32*>(s), static_cast<real32*>(d), count, phase,
                                      pat.PatCols(), pat.fCounts[row], pat.fOffsets[row], pat.fWeights32[row], sShiftH);
      }
    }
  }
}

namespace {

// The full-size demosaic as an area task: each thread fills pieces of rows
// with its own source and destination buffers; the patterns are read-only.
class dng_bilinear_task final : public dng_area_task {
 public:
  dng_bilinear_task(dng_host& host, const dng_mosaic_info& info, const dng_image& srcImage, dng_image& dstImage,
                    uint32 srcPlane)
      : fHost(host), fSrcImage(srcImage), fDstImage(dstImage), fSrcPlane(srcPlane) {
    const dng_int_point scale = info.LayoutScale();
    fShiftV = scale.v - 1;
    fShiftH = scale.h - 1;
    fPatRows = info.fCFAPatternSize.v;
    fPatCols = info.fCFAPatternSize.h;
    // Pieces of long rows: the row kernels run over whole stretches, and the
    // edges of pieces, which they handle one sample at a time, stay few.
    fPiece = dstImage.RepeatingTile().Size();
    fPiece.v = std::clamp(fPiece.v, 1, 8);
    fPiece.h = std::clamp(fPiece.h, 1, 1024);
    fMaxTileSize = fPiece;
    // One spare column and row: a piece starting at an odd position of a
    // staggered layout reaches half a pixel further.
    fSrcRowStep = ((fPiece.h + 1) >> fShiftH) + 2 * fPatCols + 1;
    // With a 2 x 2 pattern, layout 1 and pieces of 8 rows, this comes to 9 + 4 + 1 = 14.
    fSrcRows = ((fPiece.v + 1) >> fShiftV) + 2 * fPatRows + 1;
    fInterpolator = std::make_unique<dng_demosaic_interpolator>(info, fSrcRowStep, 1);
    // A one-plane simple source is read where it lies for pieces whose
    // neighbourhood (with the spare row and column) stays inside it; pieces
    // at its edges are copied out with repeated edges.
    fSimpleSrc = dynamic_cast<const dng_simple_image*>(&srcImage);
    if (fSimpleSrc && (fSimpleSrc->Buffer().fPlanes != 1 || fSimpleSrc->Buffer().fColStep != 1)) fSimpleSrc = nullptr;
    // The image's row step generally differs from that of the copy buffers, and offsets are fixed
    // when the patterns are built, so reading in place needs its own interpolator.
    if (fSimpleSrc) fInPlace = std::make_unique<dng_demosaic_interpolator>(info, fSimpleSrc->Buffer().fRowStep, 1);
  }

  dng_int_rect RepeatingTile1() const override { return fDstImage.RepeatingTile(); }

  // Blocks are sized for the largest piece, with products formed in uint64 to stay clear of 32-bit
  // overflow. threadCount must not exceed kMaxMPThreads, the length of the block arrays.
  void Start(uint32 threadCount, const dng_int_point&, dng_memory_allocator*, dng_abort_sniffer*) override {
    const uint64 planes = fDstImage.Planes();
    for (uint32 t = 0; t < threadCount; ++t) {
      fSrcBlock[t] = fHost.Allocate(uint64(fSrcRowStep) * uint64(fSrcRows) * fSrcImage.PixelSize());
      fDstBlock[t] = fHost.Allocate(planes * uint64(fPiece.v) * uint64(fPiece.h) * fDstImage.PixelSize());
    }
  }

  void Process(uint32 threadIndex, const dng_int_rect& piece, dng_abort_sniffer*) override {
    const int32 R = fPatRows, C = fPatCols;
    dng_pixel_buffer sb;
    // The piece in stored coordinates plus a whole pattern on each side. For a 2 x 2 pattern in
    // layout 1, a piece starting at row 0 asks for source row -2, which lies above an image
    // starting at 0, so that piece is copied.
    sb.fArea = dng_int_rect((piece.t >> fShiftV) - R, (piece.l >> fShiftH) - C, (piece.b >> fShiftV) + R,
                            (piece.r >> fShiftH) + C);
    const dng_int_rect& srcBounds = fSrcImage.Bounds();
    const bool readInPlace = fInPlace && sb.fArea.t >= srcBounds.t && sb.fArea.l >= srcBounds.l &&
                             sb.fArea.b + 1 <= srcBounds.b && sb.fArea.r + 1 <= srcBounds.r;
    if (readInPlace) {
      sb = fSimpleSrc->Buffer();
    } else {
      sb.fPlane = fSrcPlane;
      sb.fPlanes = 1;
      sb.fRowStep = fSrcRowStep;
      sb.fColStep = 1;
      sb.fPlaneStep = fSrcRowStep * fSrcRows;
      sb.fPixelType = fSrcImage.PixelType();
      sb.fPixelSize = fSrcImage.PixelSize();
      sb.fData = fSrcBlock[threadIndex]->Buffer();
      // The pattern size is passed as the repeat, so padding at the edges continues the mosaic in
      // phase and a padded sample keeps its colour.
      fSrcImage.Get(sb, dng_edge_repeat, uint32(R), uint32(C));
    }

    dng_pixel_buffer db;
    db.fArea = piece;
    db.fPlane = 0;
    db.fPlanes = fDstImage.Planes();
    db.fColStep = 1;
    // The planes of one row follow each other: with 1024 columns and 3 planes, plane 1 starts at
    // 1024 and the next row at 3072. Steps come from fPiece, so smaller pieces use the same
    // arrangement.
    db.fPlaneStep = fPiece.h;
    db.fRowStep = int32(db.fPlanes) * fPiece.h;
    db.fPixelType = fDstImage.PixelType();
    db.fPixelSize = fDstImage.PixelSize();
    db.fData = fDstBlock[threadIndex]->Buffer();
    (readInPlace ? *fInPlace : *fInterpolator).InterpolateTile(sb, db);
    fDstImage.Put(db);
  }

 private:
  dng_host& fHost;
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  uint32 fSrcPlane;
  int32 fShiftV = 0, fShiftH = 0, fPatRows = 0, fPatCols = 0;
  dng_int_point fPiece;
  int32 fSrcRowStep = 0, fSrcRows = 0;
  std::unique_ptr<dng_demosaic_interpolator> fInterpolator, fInPlace;
  // Null unless the source can be read in place; not owned.
  const dng_simple_image* fSimpleSrc = nullptr;
  std::unique_ptr<dng_memory_block> fSrcBlock[kMaxMPThreads], fDstBlock[kMaxMPThreads];
};

}  // namespace

void dng_mosaic_info::InterpolateBilinear(dng_host& host, dng_negative&, const dng_image& srcImage, dng_image& dstImage,
                                          uint32 srcPlane) {
  dng_bilinear_task task(host, *this, srcImage, dstImage, srcPlane);
  host.PerformAreaTask(task, dstImage.Bounds());
}

// ---------------------------------------------------------------------------
// Down-scaled path.

dng_fast_interpolator::dng_fast_interpolator(const dng_mosaic_info& info, const dng_image& srcImage,
                                             dng_image& dstImage, const dng_int_point& downScale, uint32 srcPlane)
    : dng_filter_task(srcImage, dstImage), fInfo(info), fDownScale(downScale) {
  fSrcPlane = srcPlane;
  fSrcPlanes = 1;
  // Both buffers are requested as 16-bit, because ProcessArea() reads and writes uint16.
  fSrcPixelType = ttShort;
  fDstPixelType = ttShort;
  const int32 R = info.fCFAPatternSize.v, C = info.fCFAPatternSize.h;
  fSrcRepeatV = R;
  fSrcRepeatH = C;
  fUnitCell = dng_int_point(R, C);
  // The tile size is in destination pixels: a factor of 4 gives 256 / 4 = 64, which spans 256
  // source samples. The pattern size is the lower limit.
  fMaxTileSize =
      dng_int_point(std::max(256 / std::max(downScale.v, 1), R), std::max(256 / std::max(downScale.h, 1), C));
  for (int32 r = 0; r < R; ++r) {
    for (int32 c = 0; c < C; ++c) {
      fFilterColor[r][c] = kMaxColorPlanes;  // no plane: left out of every average
      for (uint32 p = 0; p < info.fColorPlanes; ++p) {
        if (info.fCFAPattern[r][c] == info.fCFAPlaneColor[p]) {
          fFilterColor[r][c] = p;
          break;
        }
      }
    }
  }
}

// Blocks need no margin: destination rows 10 to 20 at factor 4 read source rows 40 to 80, the end
// excluded in both.
dng_int_rect dng_fast_interpolator::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t * fDownScale.v, dstArea.l * fDownScale.h, dstArea.b * fDownScale.v,
                      dstArea.r * fDownScale.h);
}

void dng_fast_interpolator::ProcessArea(uint32, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) {
  const dng_int_rect& area = dstBuffer.fArea;
  const uint32 R = uint32(fInfo.fCFAPatternSize.v), C = uint32(fInfo.fCFAPatternSize.h);
  const uint32 planes = std::min(dstBuffer.fPlanes, kMaxColorPlanes);
  for (int32 y = area.t; y < area.b; ++y) {
    for (int32 x = area.l; x < area.r; ++x) {
      // The extra slot gathers sites that match no plane, which lets the inner loop add without a
      // test.
      uint32 sum[kMaxColorPlanes + 1] = {};
      uint32 count[kMaxColorPlanes + 1] = {};
      for (int32 sy = y * fDownScale.v; sy < (y + 1) * fDownScale.v; ++sy) {
        const uint16* row = srcBuffer.ConstPixel_T<uint16>(sy, x * fDownScale.h, fSrcPlane);
        for (int32 i = 0; i < fDownScale.h; ++i) {
          const uint32 sx = uint32(x * fDownScale.h + i);
          // The pattern phase comes from source image coordinates, so tile borders do not alter
          // which colour a sample counts toward.
          const uint32 k = fFilterColor[uint32(sy) % R][sx % C];
          sum[k] += row[i * srcBuffer.fColStep];
          ++count[k];
        }
      }
      // Adding half the count rounds to nearest: 10, 11, 11 and 11 give (43 + 2) / 4 = 11. A plane
      // without samples, such as one beyond the pattern's colours, is written as 0 instead of
      // dividing by zero.
      for (uint32 p = 0; p < planes; ++p) {
        *dstBuffer.DirtyPixel_T<uint16>(y, x, dstBuffer.fPlane + p) =
            count[p] ? static_cast<uint16>((sum[p] + count[p] / 2) / count[p]) : 0;
      }
    }
  }
}

void dng_mosaic_info::InterpolateDownScaled(dng_host& host, dng_negative&, const dng_image& srcImage,
                                            dng_image& dstImage, const dng_int_point& downScale, uint32 srcPlane) {
  dng_fast_interpolator task(*this, srcImage, dstImage, downScale, srcPlane);
  host.PerformAreaTask(task, dstImage.Bounds());
}
