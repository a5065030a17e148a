/*
 * Levels the channels of a Bayer mosaic in fixed point, undoes that on the demosaiced planes,
 * draws the two greens together and shifts blue sites by half a pixel. BayerBalanceGains supplies
 * gains of at most 1; the forward and inverse gain stages must receive the same vector, because
 * the inverse is derived from the quantised forward values. GetBayerSplitParams picks the limits
 * within which wz_stage_bayer_balance3 may move a green. Both float stages copy the mosaic first
 * and then overwrite just the sites they change, reading neighbours from the unmodified source.
 * The green stage reserves scratch in Prepare and binds it per tile through wz_float_planes.
 */
#include "raw/pipe/wz_bayer_gain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/simd/wz_encodings.h"
#include "raw/stages/wz_gaussian_weights.h"
#include "raw/stages/wz_noise_flatten.h"

namespace {

dng_vector MakeVector3(real64 a, real64 b, real64 c) {
  dng_vector v(3);
  v[0] = a, v[1] = b, v[2] = c;
  return v;
}

// The mask gives the right parity for negative coordinates too, which the source margins can
// reach.
inline bool IsGreenSite(int32 row, int32 col) { return ((row + col) & 1) != 0; }

// NaN fails the first test and becomes 0.
inline real32 PinUnit(real32 v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Source samples into the destination over the destination's area.
void CopyMosaicOver(const wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  // The source area must contain the destination's. Rows are copied one by one because the two
  // buffers may have different row steps.
  const dng_int_rect area = dst.Area();
  for (int32 row = area.t; row < area.b; ++row) {
    std::memcpy(dst.fBuffer.DirtyPixel_T<real32>(row, area.l), src.fBuffer.ConstPixel_T<real32>(row, area.l),
                size_t(area.Width()) * sizeof(real32));
  }
}

}  // namespace

// Each gain is smallest / entry after scaling the largest entry to 1. The fallback (0.4, 1, 0.6)
// gives gains (1, 0.4, 0.667), so the strongest channel is lowered most.
dng_vector BayerBalanceGains(const dng_vector& balance) {
  dng_vector v = balance;
  bool usable = v.Count() == 3;
  // A wrong count stops the loop before any entry is read. Zero, negative, infinite and NaN
  // entries all select the fallback.
  for (uint32 i = 0; usable && i < 3; ++i) usable = v[i] > 0.0 && std::isfinite(v[i]);
  if (!usable) v = MakeVector3(0.4, 1.0, 0.6);
  const real64 largest = std::max({v[0], v[1], v[2]});
  for (uint32 i = 0; i < 3; ++i) v[i] /= largest;
  // Entries more than 8 times apart also select the fallback. This keeps every gain at 0.125 or
  // more, so the inverse stage needs a factor of 8 at most, which MakeFixed can hold with 12 bits.
  if (std::min({v[0], v[1], v[2]}) < 0.125) {
    v = MakeVector3(0.4, 1.0, 0.6);
  }
  const real64 smallest = std::min({v[0], v[1], v[2]});
  return MakeVector3(smallest / v[0], smallest / v[1], smallest / v[2]);
}

wz_stage_bayer_gain::wz_stage_bayer_gain(const dng_vector& gains, uint32 planes, bool inverse) : fGains(gains) {
  if (planes != 1 && planes != 3) dng_throw_program_error("Bad number of planes.");
  if (gains.Count() != 3) dng_throw_program_error("Bad gain.");
  for (uint32 i = 0; i < 3; ++i) {
    // NaN fails both tests.
    if (!(gains[i] > 0.0) || !(gains[i] < 128.0)) dng_throw_program_error("Bad gain.");
  }
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = planes;
  fQuantized = gains;
  // The first MakeFixed rounds the forward gains even for an inverse stage. The reciprocals are
  // then taken from those rounded values, so they undo what the forward stage really applied: 0.4
  // becomes 13107 / 32768, whose reciprocal is 2.50004 rather than 2.5.
  MakeFixed();
  if (inverse) {
    for (uint32 i = 0; i < 3; ++i) fQuantized[i] = 1.0 / fQuantized[i];
    MakeFixed();
  }
}

// Chooses one shift for all three channels, then writes the rounded gains back to fQuantized, so
// fFixed and fQuantized describe the same factors. Gains of at most 1 use 15 bits and need no
// clipping.
void wz_stage_bayer_gain::MakeFixed() {
  const real64 largest = std::max({fQuantized[0], fQuantized[1], fQuantized[2]});
  fBits = 15;
  fClip = largest > 1.0;
  // The shift drops until the largest fixed gain is at most 32768. A gain of 2.5 gives 40960 at 14
  // bits and 20480 at 13, so it settles at 13.
  if (fClip) {
    while (fBits > 0 && largest * real64(1u << fBits) > 32768.0) --fBits;
    // Nine bits is the least precision accepted, which limits gains to 64 even though the
    // constructor's own test lets values up to 128 through.
    if (fBits <= 8) dng_throw_program_error("Bad gain bits.");
  }
  for (uint32 i = 0; i < 3; ++i) {
    fFixed[i] = uint32(std::lround(real64(1u << fBits) * fQuantized[i]));
    fQuantized[i] = real64(fFixed[i]) / real64(1u << fBits);
  }
}

void wz_stage_bayer_gain::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  const uint32 count = area.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  if (fDstPlanes == 1) {
    for (int32 row = area.t; row < area.b; ++row) {
      // A mosaic row holds green and one other colour: red on even rows, blue on odd ones. The
      // kernel takes the gains of the first and second sample, so their order depends on the
      // parity of the tile's left edge as well as the row.
      const uint32 own = (row & 1) ? fFixed[2] : fFixed[0];
      const bool greenFirst = IsGreenSite(row, area.l);
      k.ApplyBayerGains16(b.DirtyPixel_T<uint16>(row, area.l), greenFirst ? fFixed[1] : own,
                          greenFirst ? own : fFixed[1], count, fBits, fClip);
    }
    return;
  }
  // A gain of 1 is exactly 1 << fBits at any shift, so comparing integers finds the channel that
  // needs no work.
  const uint32 unity = 1u << fBits;
  uint32 a = 1, c = 2;  // the planes scaled; the third is unity
  // The inverse of gains (1, 0.4, 0.667) is (8192, 20480, 12288) at 13 bits: red is unity, so
  // green and blue are scaled. If red is not unity it takes the first slot, and green the second
  // unless green is unity.
  if (fFixed[0] != unity) a = 0, c = fFixed[1] == unity ? 2 : 1;
  for (int32 row = area.t; row < area.b; ++row) {
    k.ApplyPlaneGains16(b.DirtyPixel_T<uint16>(row, area.l, a), b.DirtyPixel_T<uint16>(row, area.l, c), fFixed[a],
                        fFixed[c], count, fBits, fClip);
    // Gains from elsewhere may have no unity channel: blue then needs its own pass.
    if (fFixed[0] != unity && fFixed[1] != unity && fFixed[2] != unity) {
      // Passing the same gain twice makes the alternating mosaic kernel scale the whole row
      // evenly.
      k.ApplyBayerGains16(b.DirtyPixel_T<uint16>(row, area.l, 2), fFixed[2], fFixed[2], count, fBits, fClip);
    }
  }
}

void AppendStage_BayerGain(wz_pipe& pipe, const dng_vector& gains, uint32 planes, bool inverse) {
  pipe.AppendStage(new wz_stage_bayer_gain(gains, planes, inverse), true);
}

void wz_bayer_split_params::Clear() {
  fKind = 0;
  fMinSplit = fMaxSplit = 0.0;
  fShape.Clear();
}

// Equal limits are accepted. A shape that does not have three entries is stored but has no effect
// later.
void wz_bayer_split_params::Set(int32 kind, real64 minimum, real64 maximum, const dng_vector& shape) {
  if (minimum > maximum) dng_throw_program_error("Max split ratio must be at least min split ratio.");
  fKind = kind;
  fMinSplit = minimum;
  fMaxSplit = maximum;
  fShape = shape;
}

// Makes the range symmetric as a ratio: 1.06 allows 0.943 to 1.06. The negated test also rejects
// NaN.
void wz_bayer_split_params::SetMaxSplit(real64 x) {
  if (!(x > 1.0)) dng_throw_program_error("Invalid max split.");
  Set(0, 1.0 / x, x, dng_vector());
}

void wz_bayer_split_params::SetSplitRange(real64 lo, real64 hi) {
  if (!(lo < 1.0)) dng_throw_program_error("Invalid min split.");
  if (!(hi > 1.0)) dng_throw_program_error("Invalid max split.");
  Set(0, lo, hi, dng_vector());
}

// False does not switch equalising off: wz_stage_bayer_balance3 then moves the greens without
// limits. The negated comparison also makes NaN limits inactive.
bool wz_bayer_split_params::IsActive() const {
  if (!(fMinSplit <= fMaxSplit)) return false;
  const bool shape = fShape.Count() == 3 && (fShape[0] != 0.0 || fShape[1] != 0.0 || fShape[2] != 0.0);
  return fMinSplit > 0.0 || fMaxSplit > 0.0 || shape;
}

bool wz_model_is_one_of(const std::string& model, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (model == n) return true;
  return false;
}

// The first matching model decides, and names must match exactly except for the two prefix tests.
// A model without an entry, or one whose ISO or noise reduction rules it out, gets the cleared p,
// which is inactive.
wz_bayer_split_params GetBayerSplitParams(const std::string& model, uint32 iso, real64 noiseReductionApplied,
                                          real64 focalLength) {
  wz_bayer_split_params p;
  // These helpers fill p and return it, so each table row is a single return statement.
  auto max = [&p](real64 x) {
    p.SetMaxSplit(x);
    return p;
  };
  auto range = [&p](real64 lo, real64 hi) {
    p.SetSplitRange(lo, hi);
    return p;
  };
  auto shaped = [&p](real64 lo, real64 hi, real64 a0, real64 a1, real64 a2) {
    p.Set(0, lo, hi, MakeVector3(a0, a1, a2));
    return p;
  };
  if (model == "Canon EOS-1D Mark IV") return iso > 102399 ? p : max(1.06);
  if (model == "Canon EOS-1D X") return iso > 102399 ? p : max(1.07);
  if (wz_model_is_one_of(model, {"Canon EOS 7D", "Canon EOS 60D", "Canon EOS 60Da"})) return max(1.06);
  if (wz_model_is_one_of(model, {"Canon EOS 550D", "Canon EOS 600D", "Canon EOS 650D", "Canon EOS 1100D"}))
    return max(1.08);
  if (model == "Canon EOS 5D Mark II") return max(1.04);
  if (model == "Canon EOS 5D Mark III") return max(1.03);
  if (wz_model_is_one_of(model, {"Canon PowerShot G11", "Canon PowerShot G12"})) return max(1.08);
  if (wz_model_is_one_of(model, {"Canon PowerShot S90", "Canon PowerShot S95"})) return max(1.15);
  if (wz_model_is_one_of(model, {"Canon PowerShot S100", "Canon PowerShot G1 X"})) return max(1.03);
  if (model == "Fujifilm FinePix HS10 HS11") return iso >= 1600 ? p : max(1.05);
  if (wz_model_is_one_of(model, {"Fujifilm FinePix X100", "Fujifilm FinePix X10", "Fujifilm X-S1"})) return max(1.3);
  // The prefix branch ends in its own return, so an unlisted model of this family never reaches
  // the later tests.
  if (model.rfind("Hasselblad", 0) == 0) {
    if (wz_model_is_one_of(model, {"Hasselblad 16-Uncoated", "Hasselblad 16-Coated"})) return max(1.3);
    if (wz_model_is_one_of(model, {"Hasselblad 22-Uncoated", "Hasselblad 22-Coated"})) return max(1.07);
    if (wz_model_is_one_of(model, {"Hasselblad 39-Uncoated", "Hasselblad 39-Coated"})) return max(1.01);
    if (wz_model_is_one_of(model, {"Hasselblad 40-Uncoated", "Hasselblad 40-Coated"})) return max(1.03);
    return p;
  }
  if (wz_model_is_one_of(model, {"LEICA S2", "S2"})) {
    return iso >= 640 ? p : shaped(0.7, 1.03, -0.0432806, 0.00382629, 0.988812);
  }
  if (wz_model_is_one_of(model, {"LEICA X1", "LEICA X2"})) return max(1.04);
  if (model == "M9 Digital Camera") return shaped(0.85, 1.01, -0.0352309, 0.00500725, 1.0048);
  if (model == "Olympus E-330") return max(1.1);
  if (wz_model_is_one_of(model, {"Olympus E-5", "Olympus XZ-1", "Olympus E-P3", "Olympus E-PL3", "Olympus E-PM1"}))
    return max(1.05);
  if (model == "Olympus E-M5") return max(1.12);
  if (wz_model_is_one_of(model, {"Nikon 1 J1", "Nikon 1 V1"})) return max(1.13);
  if (model == "Nikon D3200") return max(1.03);
  if (model == "Panasonic DMC-GH2") return max(1.3);
  if (wz_model_is_one_of(model, {"Panasonic DMC-LX5", "Panasonic DMC-FZ40", "Panasonic DMC-FZ100",
                                 "Panasonic DMC-FZ150", "Panasonic DMC-G3", "Panasonic DMC-GF3", "Panasonic DMC-GF5",
                                 "Panasonic DMC-GX1", "Leica V-LUX 2", "Leica V-LUX 3", "Leica D-LUX 5"})) {
    return max(1.05);
  }
  if (wz_model_is_one_of(model, {"Nikon D4", "Nikon D800", "Nikon D800E"})) return max(1.08);
  if (model == "Pentax 645D") return shaped(0.8, 1.02, -0.0418228, 0.00553183, 1.01275);
  // The lower limit is 1 / 1.14, so the range is wider downwards than upwards, which SetMaxSplit
  // cannot express.
  if (wz_model_is_one_of(model, {"Pentax K-01", "Pentax K-30"})) return range(0.8771929824561404, 1.04);
  if (wz_model_is_one_of(model, {"Phase One P65+", "Phase One P40+", "Phase One IQ140", "Phase One IQ160",
                                 "Leaf Credo 40", "Leaf Credo 60"})) {
    return max(1.08);
  }
  if (wz_model_is_one_of(model, {"Phase One IQ180", "Leaf Credo 80"})) {
    // A focal length of zero or less counts as unknown and gets the wide symmetric range instead
    // of the shaped one.
    return focalLength <= 0.0 ? max(1.15) : shaped(0.88, 1.03, -0.0209195, 0.0225463, 0.995833);
  }
  if (model == "RICOH S10 24-72mm F2.5-4.4 VC") return p;
  if (model == "RICOH GXR MOUNT A12") return range(0.8849557522123894, 1.06);
  if (model == "RICOH RICOH LENS A16 24-85mm F3.5-5.5") return max(1.09);
  if (wz_model_is_one_of(
          model, {"Samsung NX10", "Samsung NX11", "Samsung NX5", "Samsung NX100", "Samsung EX1", "Samsung WB2000"})) {
    return max(1.08);
  }
  if (wz_model_is_one_of(model, {"Samsung NX20", "Samsung NX200", "Samsung NX210", "Samsung NX1000"})) {
    return range(0.970873786407767, 1.2);
  }
  // Above 0.5 of applied noise reduction the whole block is skipped and the inactive default is
  // returned.
  if (model.rfind("Sony", 0) == 0 && noiseReductionApplied <= 0.5) {
    if (wz_model_is_one_of(model, {"Sony DSLR-A290", "Sony DSLR-A330", "Sony DSLR-A380", "Sony DSLR-A390"}))
      return max(1.02);
    if (wz_model_is_one_of(model, {"Sony NEX-3", "Sony NEX-5", "Sony NEX-5N", "Sony NEX-7", "Sony NEX-C3",
                                   "Sony NEX-F3", "Sony NEX-VG20", "Sony SLT-A37", "Sony SLT-A57"})) {
      return max(1.3);
    }
    if (wz_model_is_one_of(model, {"Sony DSLR-A450", "Sony DSLR-A500", "Sony DSLR-A550", "Sony DSLR-A560",
                                   "Sony DSLR-A580", "Sony DSLR-A850", "Sony DSLR-A900"})) {
      return max(1.01);
    }
    if (wz_model_is_one_of(model, {"Sony SLT-A33", "Sony SLT-A35", "Sony SLT-A55V"})) return max(1.03);
    if (wz_model_is_one_of(model, {"Sony SLT-A65", "Sony SLT-A77"})) return max(1.16);
  }
  return p;
}

// A row is rounded up to 4 floats plus 8 of slack, so a width of 21 takes 32 floats. Bind must use
// the same formula, or planes would overlap or run past the reservation. Negative sizes count as
// zero, and overflow is caught by the checked products.
uint64 wz_float_planes::Bytes(const dng_int_point& size, uint32 planes) {
  const uint64 width = (uint64(std::max(size.h, 0)) + 3) / 4 * 4 + 8;
  return dng_checked_multiply(dng_checked_multiply(width, uint64(std::max(size.v, 0))), uint64(planes) * 4) + 64;
}

uint32 wz_float_planes::Reserve(wz_pipe& pipe, const dng_int_point& size, uint32 planes, const char* name) {
  const uint64 bytes = Bytes(size, planes);
  // ReserveScratch is given a 32-bit size, so larger requests must fail here before the cast
  // truncates them.
  if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
  return pipe.ReserveScratch(uint32(bytes), name);
}

// Makes At accept image coordinates within area. The memory must come from a reservation at least
// as large as this area.
void wz_float_planes::Bind(void* memory, const dng_int_rect& area, uint32) {
  fArea = area;
  fRowStep = int32((uint64(area.Width()) + 3) / 4 * 4 + 8);
  fPlaneStep = ptrdiff_t(fRowStep) * area.Height();
  fBase = static_cast<float*>(memory) + 4;  // one group of slack before the first row
}

wz_stage_bayer_balance3::wz_stage_bayer_balance3(dng_host& host, const wz_bayer_split_params& params,
                                                 const dng_vector& gains)
    : fParams(params), fGains(gains) {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = false;
  fDstPlanes = 1;
  // The argument is half a green ratio, so the table's 0 to 1 domain covers ratios from 0 to 2,
  // with equal greens at 0.5.
  struct green_balance : dng_1d_function {
    real64 Evaluate(real64 x) const override { return log_encode_unit(2.0 * x) - 1.0; }
  };
  fGreenBalance.Initialize(host.Allocator(), green_balance());
  fLogDecode.Initialize(host.Allocator(), wz_function_log_decode());
  GaussianTapWeights(fWeights, 3, 1.5);
  // Without three gains the colour ratios in the shaped branch are used as they are.
  if (fGains.Count() != 3) fGains = MakeVector3(1.0, 1.0, 1.0);
}

// The margin is the sum of three steps: 1 for the diagonal mean and 3 for each of the two blurs.
dng_int_rect wz_stage_bayer_balance3::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - 7, dstArea.l - 7, dstArea.b + 7, dstArea.r + 7);
}

void wz_stage_bayer_balance3::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                      const dng_int_rect& area, dng_memory_allocator&, dng_abort_sniffer*) {
  fScratchBytes = wz_float_planes::Reserve(pipe, SrcTileSize(tileSize, area), 2, "wz_stage_bayer_balance3");
}

// Measures the split between the greens of odd and even rows, smooths it along both diagonals, and
// moves each green by half the smooth split. Subtracting the blurred split from the raw one leaves
// fine detail, which is added back so that texture survives.
void wz_stage_bayer_balance3::Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src,
                                                wz_pipe_buffer_32& dst) {
  CopyMosaicOver(src, dst);
  const dng_int_rect s = src.Area();
  const dng_int_rect d = dst.Area();
  wz_float_planes scratch;
  scratch.Bind(pipe.AcquireScratch(threadIndex, fScratchBytes, "wz_stage_bayer_balance3"), s, 2);
  auto S = [&src](int32 row, int32 col) { return *src.fBuffer.ConstPixel_T<real32>(row, col); };
  auto P = [&scratch](uint32 plane, int32 row, int32 col) -> real32& { return *scratch.At(plane, row, col); };
  // First green column at or after col; the loops then step by 2 and stay on green.
  auto firstGreen = [](int32 row, int32 col) { return IsGreenSite(row, col) ? col : col + 1; };
  auto diagonalMean = [&S](int32 row, int32 col) {
    return 0.25f * (S(row - 1, col - 1) + S(row - 1, col + 1) + S(row + 1, col - 1) + S(row + 1, col + 1));
  };
  for (int32 row = s.t + 1; row <= s.b - 2; ++row) {
    for (int32 col = firstGreen(row, s.l + 1); col <= s.r - 2; col += 2) {
      const real32 diff = S(row, col) - diagonalMean(row, col);
      // The sign flip makes every entry mean odd-row green minus even-row green. Without it a
      // constant split would alternate in sign between rows and blur away.
      P(0, row, col) = (row & 1) ? diff : -diff;
    }
  }
  const real32* w = fWeights;
  // Steps of (k, k) or (k, -k) keep row + column even, so the taps land on green sites. The two
  // directions together form a two-dimensional blur.
  auto blur = [&P, w](uint32 plane, int32 row, int32 col, int32 colStep) {
    real32 sum = w[0] * P(plane, row, col);
    for (int32 k = 1; k <= 3; ++k)
      sum += w[k] * (P(plane, row + k, col + k * colStep) + P(plane, row - k, col - k * colStep));
    return sum;
  };
  // Each pass shrinks the valid area by its reach: 1, then 4, then 7 samples inside the source,
  // which leaves exactly the destination. The second blur reads plane 1 alone, so plane 0 can be
  // updated in place.
  for (int32 row = s.t + 4; row <= s.b - 5; ++row)
    for (int32 col = firstGreen(row, s.l + 4); col <= s.r - 5; col += 2) P(1, row, col) = blur(0, row, col, 1);
  for (int32 row = s.t + 7; row <= s.b - 8; ++row)
    for (int32 col = firstGreen(row, s.l + 7); col <= s.r - 8; col += 2) P(0, row, col) -= blur(1, row, col, -1);

  const bool active = fParams.IsActive();
  real64 u = 0.0, dd = 0.0;
  // Limits are halved because each green covers half the split. Kind 1 values are offsets already;
  // ratios are first turned into encoded offsets.
  if (fParams.fKind == 1) {
    u = 0.5 * fParams.fMinSplit, dd = 0.5 * fParams.fMaxSplit;
  } else if (active) {
    u = (log_encode_unit(fParams.fMinSplit) - 1.0) / 2.0;
    dd = (log_encode_unit(fParams.fMaxSplit) - 1.0) / 2.0;
  }
  const bool shaped = fParams.fShape.Count() == 3;
  const real64 gR = fGains[0], gG = fGains[1], gB = fGains[2];
  for (int32 row = d.t; row < d.b; ++row) {
    const bool odd = (row & 1) != 0;
    // The two greens move in opposite directions, so even rows mirror the limits of odd rows. With
    // u = -0.01 and dd = 0.02, odd rows may move by -0.01 to 0.02 and even rows by -0.02 to 0.01.
    // Zero is always inside the range.
    const real32 lo = real32(odd ? std::min(u, 0.0) : std::min(-dd, 0.0));
    const real32 hi = real32(odd ? std::max(dd, 0.0) : std::max(-u, 0.0));
    for (int32 col = firstGreen(row, d.l); col < d.r; col += 2) {
      const real32 g = S(row, col);
      const real32 mean = 0.5f * diagonalMean(row, col);
      // This reduces to g minus half the smooth split on odd rows and g plus half on even rows.
      // Flat greens of 0.52 and 0.50 both reach 0.51 if the blur keeps constants.
      const real32 target = 0.5f * g + mean + (odd ? 0.5f : -0.5f) * P(0, row, col);
      real32* out = dst.fBuffer.DirtyPixel_T<real32>(row, col);
      if (!active) {
        *out = PinUnit(target);
        continue;
      }
      real32 delta = target - g;
      real32 low = lo, high = hi;
      if (shaped) {
        // Colour of the green's own row, averaged over six sites with weights that add up to 1;
        // other does the same for the rows above and below. On odd rows own is blue, on even rows
        // red.
        const real32 own =
            0.25f * (S(row, col - 1) + S(row, col + 1)) +
            0.125f * (S(row - 2, col - 1) + S(row - 2, col + 1) + S(row + 2, col - 1) + S(row + 2, col + 1));
        const real32 other =
            0.25f * (S(row - 1, col) + S(row + 1, col)) +
            0.125f * (S(row - 1, col - 2) + S(row - 1, col + 2) + S(row + 1, col - 2) + S(row + 1, col + 2));
        const real32 green = fLogDecode.Interpolate(0.5f * g + mean);
        real32 red = fLogDecode.Interpolate(odd ? other : own);
        real32 blue = fLogDecode.Interpolate(odd ? own : other);
        // With no green the colours stay undivided, which avoids a division by zero.
        if (green > 0.0f) red /= green, blue /= green;
        // The factors gG / gR and gG / gB take the balance gains back out of the ratios. The 0.5
        // matches the input scale of fGreenBalance.
        const real64 x =
            0.5 * (fParams.fShape[0] * (gG / gR) * red + fParams.fShape[1] * (gG / gB) * blue + fParams.fShape[2]);
        const real32 q = std::fabs(fGreenBalance.Interpolate(PinUnit(real32(x))));
        // The modelled split can narrow the limits but never widen them, and low <= 0 <= high
        // still holds.
        low = std::max(-q, lo), high = std::min(q, hi);
      }
      delta = std::min(std::max(delta, low), high);
      *out = PinUnit(g + delta);
    }
  }
}

wz_stage_bayer_resample::wz_stage_bayer_resample() {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = false;
  fDstPlanes = 1;
}

// The reads reach 2 samples down and right; the margin of 3 covers that on all sides.
dng_int_rect wz_stage_bayer_resample::SrcArea(const dng_int_rect& dstArea) {
  return dng_int_rect(dstArea.t - 3, dstArea.l - 3, dstArea.b + 3, dstArea.r + 3);
}

void wz_stage_bayer_resample::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  CopyMosaicOver(src, dst);
  const dng_int_rect d = dst.Area();
  auto p = [&src](int32 row, int32 col) { return *src.fBuffer.ConstPixel_T<real32>(row, col); };
  // OR with 1 gives the first odd coordinate at or after the edge, wherever the tile starts.
  for (int32 row = d.t | 1; row < d.b; row += 2) {
    for (int32 col = d.l | 1; col < d.r; col += 2) {
      // Blue sites are 2 pixels apart, so a weight of 0.25 is a shift of half a pixel right and
      // then down. The four sites weigh 0.5625, 0.1875, 0.1875 and 0.0625.
      const real32 top = p(row, col) + 0.25f * (p(row, col + 2) - p(row, col));
      const real32 bottom = p(row + 2, col) + 0.25f * (p(row + 2, col + 2) - p(row + 2, col));
      *dst.fBuffer.DirtyPixel_T<real32>(row, col) = PinUnit(top + 0.25f * (bottom - top));
    }
  }
}
