/*
 * Makes film grain and adds it to a render in encoded tones. wz_append_grain picks one of two
 * routes: wz_stage_grain computes noise inside the render's own tiles, or wz_stage_overlay_grain
 * lays a one-plane image made earlier over them; both sit between a curve stage and its inverse.
 * wz_grain_params turns the settings into radii, strength and fade ramps, from which the stages
 * build fixed-point kernels and gains in their constructors. Prepare of wz_stage_grain has to run
 * before its Process_16, as it sets the size of the scratch.
 */
#include "raw/pipe/wz_grain.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_pipe.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

constexpr uint32 kScratchPlanes = 7;

// The minimal-standard step on any 32-bit state: the seed lies above 2^31,
// where the signed form of the step would read it as negative.
uint32 NextRandom(uint32 x) {
  // The split by 127773 keeps both products small; a negative difference is brought back by adding
  // 2^31 - 1. For x = 127773 that is 0 - 2836 + 2147483647 = 2147480811. Results lie below 2^31,
  // and 0 stays 0.
  int64 next = 16807 * int64(x % 127773u) - 2836 * int64(x / 127773u);
  if (next < 0) next += 2147483647;
  return static_cast<uint32>(next);
}

int32 Clamp16(int32 x) { return std::clamp(x, -32768, 32767); }

int32 Fixed14(real64 x) { return static_cast<int32>(std::lround(x * 16384.0)); }

int32 Gain10(real64 gain) {
  // Written as a negated test so that NaN as well as infinity ends here. Gains of 32 and more
  // saturate too, as 32 x 1024 is 32768.
  if (!(gain < 32767.0)) return 32767;
  return Clamp16(static_cast<int32>(std::lround(gain * 1024.0)));
}

real64 Clamp01(real64 x) { return std::clamp(x, 0.0, 1.0); }

// Planes of the scratch over the grown tile, each `count` samples.
struct scratch_planes {
  int16* fBase;
  int32 fRows;
  int32 fCols;
  int16* Plane(uint32 k) const { return fBase + size_t(k) * size_t(fRows) * size_t(fCols); }
};

// Separable blur with a symmetric 1.14 table, vertical then horizontal,
// through a temporary plane; samples beyond the grown tile repeat its edge,
// which the border keeps away from the tile itself.
void Blur(const scratch_planes& s, const int16* src, int16* dst, int16* temp, const std::vector<int16>& kernel) {
  // dst may be src, because the vertical pass has filled the whole of temp before the first output
  // is written; temp must be a plane of its own. With taps that add up to 16384, a flat plane
  // comes out unchanged.
  const int32 n = static_cast<int32>(kernel.size()) - 1;
  const int32 rows = s.fRows;
  const int32 cols = s.fCols;
  for (int32 r = 0; r < rows; ++r) {
    for (int32 c = 0; c < cols; ++c) {
      int32 sum = kernel[0] * src[r * cols + c];
      for (int32 k = 1; k <= n; ++k) {
        const int32 up = std::max(r - k, 0);
        const int32 down = std::min(r + k, rows - 1);
        sum += kernel[k] * (src[up * cols + c] + src[down * cols + c]);
      }
      temp[r * cols + c] = static_cast<int16>(Clamp16((sum + 8192) >> 14));
    }
  }
  for (int32 r = 0; r < rows; ++r) {
    const int16* in = temp + r * cols;
    int16* out = dst + r * cols;
    for (int32 c = 0; c < cols; ++c) {
      int32 sum = kernel[0] * in[c];
      for (int32 k = 1; k <= n; ++k) sum += kernel[k] * (in[std::max(c - k, 0)] + in[std::min(c + k, cols - 1)]);
      out[c] = static_cast<int16>(Clamp16((sum + 8192) >> 14));
    }
  }
}

}  // namespace

wz_grain_noise_tables::wz_grain_noise_tables() {
  // A fixed seed and a fixed number of steps per entry make the tables the same in every run; a
  // changed step or order would change the grain of existing images.
  uint32 s = 0xDEADBEEFu;
  for (uint32 i = 0; i < kCount; ++i) {
    const uint32 b = NextRandom(s);
    const uint32 c = NextRandom(b);
    s = NextRandom(c);
    const real32 u1 = static_cast<real32>(b & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
    const real32 u2 = static_cast<real32>(c & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
    // The Box-Muller transform makes a normal deviate from two uniform ones. The logarithm of 0 is
    // minus infinity, so that draw gives 0 instead.
    const real32 g = u1 == 0.0f ? 0.0f : std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
    fNoise[i] = real32_to_offset_int16(kNoiseScale * g + 0.5f);
    // The third step serves both as the entry's hash and as the generator's state for the next
    // entry.
    fHash[i] = s;
  }
}

const wz_grain_noise_tables& wz_grain_noise_tables::Get() {
  static const wz_grain_noise_tables* tables = new wz_grain_noise_tables();
  return *tables;
}

std::vector<int16> wz_grain_kernel(real64 radius) {
  if (!(radius >= 0.0)) dng_throw_program_error("Bad radius.");
  const int32 n = static_cast<int32>(4.0 * radius + 0.5);
  std::vector<int16> taps(size_t(n) + 1, 0);
  // Radii below 0.125 give a single unit tap, which also keeps a radius of 0 out of the division
  // below.
  if (n == 0) {
    taps[0] = 16384;
    return taps;
  }
  std::vector<real64> w(size_t(n) + 1);
  real64 total = 0.0;
  for (int32 k = 0; k <= n; ++k) {
    w[k] = std::exp(-real64(k) * k / (2.0 * radius * radius));
    total += k == 0 ? w[k] : 2.0 * w[k];
  }
  int32 sides = 0;
  for (int32 k = 1; k <= n; ++k) {
    taps[k] = static_cast<int16>(std::lround(16384.0 * w[k] / total));
    sides += taps[k];
  }
  // The centre takes up the rounding errors, so the sum is exactly 16384. A radius of 0.3 gives n
  // = 1 and a side tap of 63, so the centre is 16384 - 126 = 16258.
  taps[0] = static_cast<int16>(16384 - 2 * sides);
  return taps;
}

wz_grain_params::wz_grain_params(const wz_adjust_params& settings, real64 finalDiagonal, int32 kind, real64 levelScale,
                                 real64 scaleMeasure, const dng_int_rect& renderArea)
    : fKind(kind), fArea(renderArea) {
  const auto value = [&](const char* name) {
    const int32 v = settings.Get(wz_adjust_param_index_of(name));
    return v == kWZUnsetValue ? 0.0 : Clamp01(v / 100.0);
  };
  fAmount = value("GrainAmount");
  fSize = value("GrainSize");
  fRoughness = value("GrainFrequency");
  fStrength = 2.0 * fAmount;
  fMix = fRoughness;
  // The ramps come out as 20 v and 20 - 20 v, which the stages clamp to 0..1: v = 0.02 and v =
  // 0.98 both weigh 0.4, and 0.05 to 0.95 weighs 1.
  const real64 black = 0.0, toe = 0.05, shoulder = 0.95, white = 1.0;
  fA1 = 1.0 / (toe - black);
  fB1 = -black * fA1;
  fA2 = 1.0 / (shoulder - white);
  fB2 = -white * fA2;
  const real64 d = finalDiagonal;
  // Equals 0.3 (1 - size) + 0.0005 d size, so it can't fall below 0, which wz_grain_kernel would
  // reject. A diagonal of 5000 at size 0.5 gives 1.4, hence radii of 1.4, 2.0 and 1.5.
  const real64 c = (0.0005 * d - 0.3) * fSize + 0.3;
  fRadius[0] = c;
  fRadius[1] = c + 0.6;
  fRadius[2] = c + 0.1;
  real64 g = 0.0;
  if (fSize > 0.25) {
    const real64 h = 0.0013333333333333333 * d - 0.7;
    const real64 g0 = h / 2.0 + 0.7;
    // Two straight pieces that meet at g0: with d = 1500, g rises from 0 at size 0.25 to 1.35 at
    // 0.5 and to 2.0 at 1.
    g = fSize <= 0.5 ? (fSize - 0.25) * 4.0 * g0 : g0 + (0.7 + h - g0) * 2.0 * (fSize - 0.5);
  }
  fRadius[3] = g * fAmount;
  if (kind == wz_grain_overlay) {
    fRadius[3] *= levelScale;
    if (scaleMeasure < 1.0) fRadius[3] *= scaleMeasure;
  }
  // In the render form the noise is counted from the render area's corner, so row renderArea.t
  // takes y = 0.
  fRowOffset = kind == wz_grain_render ? -renderArea.t : 0;
  fColOffset = kind == wz_grain_render ? -renderArea.l : 0;
}

wz_stage_grain::wz_stage_grain(const wz_grain_params& params)
    : fTables(wz_grain_noise_tables::Get()),
      fRowOffset(params.fRowOffset),
      fColOffset(params.fColOffset),
      fColor(params.fKind == wz_grain_render),
      fPlanes(fColor ? 3 : 1),
      fStrength14(Fixed14(params.fStrength)),
      fMix14(Fixed14(params.fMix)),
      fA1(static_cast<real32>(params.fA1)),
      fB1(static_cast<real32>(params.fB1)),
      fA2(static_cast<real32>(params.fA2)),
      fB2(static_cast<real32>(params.fB2)) {
  for (uint32 k = 0; k < (fColor ? 4u : 3u); ++k) fKernel[k] = wz_grain_kernel(params.fRadius[k]);
  const auto center = [&](uint32 k) {
    const std::vector<int16>& t = fKernel[k];
    return (t[0] + (t.size() > 1 ? t[1] : 0)) / 16384.0;
  };
  // The closer the two centres, the weaker the difference of the two blurs and the larger the
  // gain. Equal centres divide by zero, and Gain10 turns the infinity into 32767.
  fBandGain = Gain10(std::fabs(1.0 / (center(0) - center(1))) / 2.0);
  fFineGain = Gain10(1.0 / center(2));
  // Each blur starts from unblurred data, so the largest reach is enough and the reaches needn't
  // be added. An empty kernel counts as -1 and can't win against 0.
  for (const std::vector<int16>& t : fKernel) fBorder = std::max(fBorder, static_cast<int32>(t.size()) - 1);
  fSupports16 = true;
  fSupports32 = false;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = fPlanes;
}

dng_int_rect wz_stage_grain::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - fBorder, dstArea.l - fBorder, dstArea.b + fBorder, dstArea.r + fBorder);
}

void wz_stage_grain::Prepare(wz_pipe& pipe, uint32 /*threadCount*/, uint32 /*bufferKind*/,
                             const dng_int_point& tileSize, const dng_int_rect& /*area*/,
                             dng_memory_allocator& /*allocator*/, dng_abort_sniffer* /*sniffer*/) {
  // Counted in 64 bits so that the limit below is tested on the true product. A 256 x 256 tile
  // with a border of 8 takes 272 x 272 x 7 samples, or 1035776 bytes.
  const uint64 samples = uint64(tileSize.v + 2 * fBorder) * uint64(tileSize.h + 2 * fBorder) * kScratchPlanes;
  if (samples * 2 > 0x7FFFFFFFu) dng_throw_memory_full();
  fScratchBytes = static_cast<uint32>(samples * 2);
  pipe.ReserveScratch(fScratchBytes, "wz_stage_grain");
}

void wz_stage_grain::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                const dng_int_rect& dstArea) {
  const dng_int_rect grown = SrcArea(dstArea);
  scratch_planes s{nullptr, static_cast<int32>(grown.Height()), static_cast<int32>(grown.Width())};
  const uint32 bytes = uint32(s.fRows) * uint32(s.fCols) * kScratchPlanes * 2;
  if (bytes > fScratchBytes) dng_throw_program_error("grain tile beyond its reservation");
  s.fBase = static_cast<int16*>(pipe.AcquireScratch(threadIndex, bytes, "wz_stage_grain"));

  // Noise fixed to the position: the row picks two hashes, the column walks
  // the noise table from them.
  int16* n0 = s.Plane(0);
  int16* n1 = s.Plane(1);
  for (int32 r = 0; r < s.fRows; ++r) {
    // Negative positions wrap in uint32 and the mask then keeps them in the table: row -1 reads
    // entry 65535.
    const uint32 y = uint32(grown.t + r + fRowOffset);
    const uint32 h1 = fTables.fHash[y & 0xFFFFu];
    const uint32 h2 = fTables.fHash[h1 & 0xFFFFu];
    const uint32 x0 = uint32(fColOffset + grown.l);
    for (int32 c = 0; c < s.fCols; ++c) {
      n0[r * s.fCols + c] = fTables.fNoise[(h1 + x0 + uint32(c)) & 0xFFFFu];
      n1[r * s.fCols + c] = fTables.fNoise[(h2 + x0 + uint32(c)) & 0xFFFFu];
    }
  }
  int16* temp = s.Plane(3);
  Blur(s, n1, n1, temp, fKernel[2]);
  // Has to come before the next blur, which overwrites n0: both bands start from the same raw
  // noise.
  Blur(s, n0, s.Plane(2), temp, fKernel[0]);
  Blur(s, n0, n0, temp, fKernel[1]);

  dng_pixel_buffer& b = buffer.fBuffer;
  if (fColor) {
    // Copies the image over the grown tile before any output is written, as the stage works in
    // place and the softening needs untouched neighbours.
    for (uint32 k = 0; k < 3; ++k) {
      int16* plane = s.Plane(4 + k);
      for (int32 r = 0; r < s.fRows; ++r) {
        const int16* in = b.ConstPixel_T<int16>(grown.t + r, grown.l, k);
        for (int32 c = 0; c < s.fCols; ++c) plane[r * s.fCols + c] = in[c * b.fColStep];
      }
      if (fKernel[3].size() > 1) Blur(s, plane, plane, temp, fKernel[3]);
    }
  }

  const int16* band0 = s.Plane(0);
  const int16* fine = s.Plane(1);
  const int16* band2 = s.Plane(2);
  for (int32 row = dstArea.t; row < dstArea.b; ++row) {
    const int32 r = row - grown.t;
    for (int32 col = dstArea.l; col < dstArea.r; ++col) {
      const int32 i = r * s.fCols + (col - grown.l);
      // Two blurs of one noise plane are subtracted, so their common offset cancels. The
      // difference can reach 65535, and 65535 x 32767 + 512 just fits in an int32; a higher cap in
      // Gain10 would overflow here.
      const int32 band = Clamp16(((band2[i] - band0[i]) * fBandGain + 512) >> 10);
      const int32 f = Clamp16((fFineGain * fine[i] + 512) >> 10);
      // A mix of 0 gives band and 16384 gives f exactly, so the result lies between the two.
      const int32 grain = band + (((f - band) * fMix14 + 8192) >> 14);
      // The one-plane grain is stored without strength or fade; wz_stage_overlay_grain applies
      // both later.
      if (!fColor) {
        *b.DirtyPixel_T<int16>(row, col, 0) = static_cast<int16>(Clamp16(grain));
        continue;
      }
      // An amount of 0.25 makes fStrength14 8192, so a grain of 1000 becomes 500.
      const int32 strength = Clamp16((grain * fStrength14 + 8192) >> 14);
      for (uint32 k = 0; k < 3; ++k) {
        const int16 soft = s.Plane(4 + k)[i];
        const real32 v = offset_int16_to_real32(soft);
        const real32 w = std::clamp(fA2 * v + fB2, 0.0f, 1.0f) * std::clamp(fA1 * v + fB1, 0.0f, 1.0f);
        *b.DirtyPixel_T<int16>(row, col, k) =
            static_cast<int16>(Clamp16(soft + round_real32_to_int(w * static_cast<real32>(strength))));
      }
    }
  }
}

namespace {

// The tone-fade weight times the grain, added to one encoded sample.
int16 AddFaded(int16 sample, int32 strength, real32 a1, real32 b1, real32 a2, real32 b2) {
  // The same weighting as in wz_stage_grain::Process_16; a change to one needs the other, or the
  // two routes drift apart. With v = 0.02 a strength of 1000 moves the sample by 400.
  const real32 v = offset_int16_to_real32(sample);
  const real32 w = std::clamp(a2 * v + b2, 0.0f, 1.0f) * std::clamp(a1 * v + b1, 0.0f, 1.0f);
  return static_cast<int16>(Clamp16(sample + round_real32_to_int(w * static_cast<real32>(strength))));
}

}  // namespace

wz_stage_overlay_grain::wz_stage_overlay_grain(std::unique_ptr<dng_image> grain, const wz_grain_params& params)
    : fStrength14(Fixed14(params.fStrength)),
      fGrain(std::move(grain)),
      fArea(params.fArea),
      fA1(static_cast<real32>(params.fA1)),
      fB1(static_cast<real32>(params.fB1)),
      fA2(static_cast<real32>(params.fA2)),
      fB2(static_cast<real32>(params.fB2)),
      fSoftening(wz_grain_kernel(params.fRadius[3])) {
  if (!fGrain || fGrain->Planes() != 1 || fArea.IsEmpty()) dng_throw_program_error("overlay without grain");
  fResample = fArea != fGrain->Bounds();
  if (fResample) {
    const dng_int_rect& g = fGrain->Bounds();
    const real64 scale = std::max(real64(g.Height()) / fArea.Height(), real64(g.Width()) / fArea.Width());
    const std::unique_ptr<dng_resample_bicubic_general> kernel = MakeResampleFunction(scale);
    fRows = std::make_unique<wz_resample_axis>(g.t, g.Height(), fArea.t, fArea.Height(), *kernel);
    fCols = std::make_unique<wz_resample_axis>(g.l, g.Width(), fArea.l, fArea.Width(), *kernel);
  }
  fBorder = static_cast<int32>(fSoftening.size()) - 1;
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

// Defined here, where dng_image and wz_resample_axis are complete types; the header just declares
// them, and unique_ptr needs the full types to delete.
wz_stage_overlay_grain::~wz_stage_overlay_grain() = default;

dng_int_rect wz_stage_overlay_grain::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - fBorder, dstArea.l - fBorder, dstArea.b + fBorder, dstArea.r + fBorder);
}

void wz_stage_overlay_grain::GrainAt(const dng_int_rect& tile, std::vector<int16>& grain) const {
  const int32 rows = static_cast<int32>(tile.Height()), cols = static_cast<int32>(tile.Width());
  grain.assign(size_t(rows) * cols, 0);
  // Render positions outside the area take the grain of its edge.
  const auto clampRow = [&](int32 r) { return std::clamp(r, fArea.t, fArea.b - 1); };
  const auto clampCol = [&](int32 c) { return std::clamp(c, fArea.l, fArea.r - 1); };
  // With equal size and position the grain is copied straight into the caller's vector, and the
  // edge repeat stands in for the clamps.
  if (!fResample) {
    dng_pixel_buffer b;
    b.fArea = tile;
    b.fRowStep = cols;
    b.fPixelType = ttSShort;
    b.fPixelSize = 2;
    b.fData = grain.data();
    fGrain->Get(b, dng_edge_repeat);
    return;
  }
  // The grain rows and columns these render pixels read, as floats.
  const int32 top = fRows->First(clampRow(tile.t)), left = fCols->First(clampCol(tile.l));
  // The block runs from the first tap of the tile's first row to the last tap of its last row,
  // which covers the rows between as long as First doesn't decrease.
  const int32 bottom = fRows->First(clampRow(tile.b - 1)) + int32(fRows->Width());
  const int32 right = fCols->First(clampCol(tile.r - 1)) + int32(fCols->Width());
  const dng_int_rect source(top, left, bottom, right);
  std::vector<real32> values(size_t(source.Height()) * source.Width());
  dng_pixel_buffer b;
  b.fArea = source;
  b.fRowStep = int32(source.Width());
  b.fPixelType = ttFloat;
  b.fPixelSize = 4;
  b.fData = values.data();
  fGrain->Get(b, dng_edge_repeat);
  std::vector<real32> line(source.Width());
  for (int32 r = tile.t; r < tile.b; ++r) {
    const int32 rr = clampRow(r);
    const real32* w = fRows->Weights(rr);
    std::fill(line.begin(), line.end(), 0.0f);
    for (uint32 j = 0; j < fRows->Width(); ++j) {
      const real32* in = &values[size_t(fRows->First(rr) + int32(j) - top) * source.Width()];
      for (size_t c = 0; c < line.size(); ++c) line[c] += w[j] * in[c];
    }
    for (int32 c = tile.l; c < tile.r; ++c) {
      const int32 cc = clampCol(c);
      const real32* v = fCols->Weights(cc);
      const real32* in = &line[size_t(fCols->First(cc) - left)];
      real32 sum = 0.0f;
      for (uint32 j = 0; j < fCols->Width(); ++j) sum += v[j] * in[j];
      // Back to the signed form of the grain image's samples.
      grain[size_t(r - tile.t) * cols + (c - tile.l)] = real32_to_offset_int16(sum);
    }
  }
}

void wz_stage_overlay_grain::Process_16(wz_pipe& /*pipe*/, uint32 /*threadIndex*/, wz_pipe_buffer_16& buffer,
                                        const dng_int_rect& dstArea) {
  std::vector<int16> grain;
  GrainAt(dstArea, grain);
  dng_pixel_buffer& b = buffer.fBuffer;
  const dng_int_rect grown = SrcArea(dstArea);
  // Softening blurs the image itself around the tile first.
  std::vector<int16> planes;
  scratch_planes s{nullptr, static_cast<int32>(grown.Height()), static_cast<int32>(grown.Width())};
  // With a single tap s.fBase stays null and the samples are read straight from the buffer below;
  // that works in place because a pixel then depends on its own sample alone.
  if (fSoftening.size() > 1) {
    planes.resize(size_t(s.fRows) * s.fCols * 4);
    s.fBase = planes.data();
    for (uint32 k = 0; k < 3; ++k) {
      int16* plane = s.Plane(k);
      for (int32 r = 0; r < s.fRows; ++r)
        for (int32 c = 0; c < s.fCols; ++c)
          plane[r * s.fCols + c] = *b.ConstPixel_T<int16>(grown.t + r, grown.l + c, k);
      Blur(s, plane, plane, s.Plane(3), fSoftening);
    }
  }
  for (int32 row = dstArea.t; row < dstArea.b; ++row) {
    for (int32 col = dstArea.l; col < dstArea.r; ++col) {
      const int32 g = grain[size_t(row - dstArea.t) * dstArea.Width() + (col - dstArea.l)];
      const int32 strength = Clamp16((g * fStrength14 + 8192) >> 14);
      for (uint32 k = 0; k < 3; ++k) {
        const int16 sample =
            s.fBase ? s.Plane(k)[(row - grown.t) * s.fCols + (col - grown.l)] : *b.ConstPixel_T<int16>(row, col, k);
        *b.DirtyPixel_T<int16>(row, col, k) = AddFaded(sample, strength, fA1, fB1, fA2, fB2);
      }
    }
  }
}

void wz_append_grain(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                     bool levelSwitch, uint32 level, real64 scaleMeasure, const dng_int_rect& renderArea) {
  const int32 amount = settings.Get(wz_adjust_param_index_of("GrainAmount"));
  if (amount == 0 || amount == kWZUnsetValue) return;
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const bool whole = negative.FinalWidth() == crop.Width() && negative.FinalHeight() == crop.Height();
  const int32 kind = levelSwitch && whole ? wz_grain_render : wz_grain_overlay;
  const real64 diagonal = std::hypot(real64(negative.FinalWidth()), real64(negative.FinalHeight()));
  const real64 levelScale = level == 0 ? 1.0 : negative.LevelScaleFactor(level);
  // The negative's grain image covers the whole image, so that the grain
  // stays where it is under any crop.
  const wz_grain_params params(settings, diagonal, kind, levelScale, scaleMeasure,
                               kind == wz_grain_overlay ? negative.WholeImageArea(level) : renderArea);
  const dng_1d_function& curve = dng_space_sRGB::Get().GammaFunction();
  if (kind == wz_grain_overlay) {
    std::unique_ptr<dng_image> grain = negative.MakeGrainImage(host, settings);
    // Tested before a stage is added: leaving after the encoding stage would skip the inverse at
    // the end and keep the render encoded.
    if (!grain) return;
    AppendStage_1dTable(host, pipe, curve, 3);
    pipe.AppendStage(new wz_stage_overlay_grain(std::move(grain), params), true);
  } else {
    AppendStage_1dTable(host, pipe, curve, 3);
    pipe.AppendStage(new wz_stage_grain(params), true);
  }
  AppendStage_1dTableInverse(host, pipe, curve, 3);
}

void wz_append_grain_image_stage(wz_pipe& pipe, const wz_adjust_params& settings, real64 finalDiagonal) {
  // The empty area and the two scales of 1 have no effect in this form: its offsets are 0 and the
  // stage builds no softening kernel for it.
  const wz_grain_params params(settings, finalDiagonal, wz_grain_image, 1.0, 1.0, dng_int_rect());
  pipe.AppendStage(new wz_stage_grain(params), true);
}
