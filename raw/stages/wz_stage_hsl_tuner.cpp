/*
 * Adjusts colour and brightness on three-plane float tiles, through three stages: a hue,
 * saturation, luminance and vibrance tuner, a local colour toning, and a luminance tuner for local
 * amounts. The settings readers turn integer parameters into hue curves, which the tuner's
 * constructor samples into tables at 5-degree steps. Process_32 of the tuner goes through a tile
 * in strips, converting RGB to a minimum, maximum, hue and range form, changing that and
 * converting back. The local stages render their masks into per-thread scratch that Prepare must
 * have reserved first. The append functions leave a stage out when its settings and masks ask for
 * nothing.
 */
#include "raw/stages/wz_stage_hsl_tuner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

constexpr uint32 kHuePlanes = 4;
// In bytes for one plane: 16384 bytes are 4096 floats, and the four planes together take 64 KiB.
constexpr uint32 kStripTarget = 16384;  // four planes of this stay in cache
constexpr const char* kScratchName = "wz_stage_HSLTuner_mmhg";

// The value of a closed curve of eight points at an angle, linear between
// neighbouring points.
real64 CurveAt(const real64 angle[9], const real64 value[9], real64 a) {
  // Finds the segment that holds the angle. The index stops at 7, so i + 1 never passes the
  // closing point. The angle must not lie below the first point, which Sample sees to, and
  // neighbouring points must differ in angle because the span is a divisor. With values 0 at 0
  // degrees and 1 at 60, an angle of 15 gives 0.25.
  uint32 i = 0;
  while (i < 7 && a >= angle[i + 1]) ++i;
  const real64 span = angle[i + 1] - angle[i];
  return value[i] + (value[i + 1] - value[i]) * (a - angle[i]) / span;
}

// Points with the first repeated after the last, 360 degrees on, and
// angles below the first point moved up by 360.
wz_hsl_table Sample(const wz_hue_curve& curve, const real64 value[8], bool addOwnHue) {
  real64 angle[9], v[9];
  for (uint32 i = 0; i < 8; ++i) {
    angle[i] = curve.fHue[i];
    v[i] = value[i];
  }
  // Closes the circle, so angles between the last point and the first interpolate like the others.
  angle[8] = curve.fHue[0] + 360.0;
  v[8] = value[0];
  wz_hsl_table t{};
  for (uint32 k = 0; k < t.size(); ++k) {
    // Entries are 5 degrees apart, and the remainder makes the curve start again when the table
    // runs beyond kHSLTableSteps.
    real64 a = 5.0 * (k % kHSLTableSteps);
    // With the first point at 10 degrees, the entry for 5 degrees is looked up at 365, between the
    // last point and the closing one at 370.
    if (a < angle[0]) a += 360.0;
    // The own hue is counted in units of 60 degrees: 12 entries of 5 degrees make 12 / 12 = 1. It
    // uses k without the remainder, so it goes on rising where the curve itself repeats.
    t[k] = real32(CurveAt(angle, v, a) + (addOwnHue ? k / 12.0 : 0.0));
  }
  return t;
}

}  // namespace

// Holds the curve's values alone; the tuner uses this form for saturation and luminance, where no
// own hue is to be added.
wz_hsl_table SampleHueCurve(const wz_hue_curve& curve) { return Sample(curve, curve.fValue, false); }

// Turns hue amounts into a table of resulting hues in units of 60 degrees. A point moves toward
// the neighbour on the side of its sign, by up to 0.9 of the distance when the amount is 1, so it
// stops short of that neighbour unless the 30-degree minimum applies.
wz_hsl_table MakeHueShiftTable(const wz_hue_curve& curve) {
  real64 shift[8];
  for (uint32 i = 0; i < 8; ++i) {
    const real64 v = curve.fValue[i];
    // The first and last points take their outer neighbour from across the circle: a last point at
    // 330 degrees counts as -30 for the first one.
    const real64 previous = i == 0 ? curve.fHue[7] - 360.0 : curve.fHue[i - 1];
    const real64 next = i == 7 ? curve.fHue[0] + 360.0 : curve.fHue[i + 1];
    const real64 span = v < 0.0 ? curve.fHue[i] - previous : next - curve.fHue[i];
    // An amount of 0.5 with the next point 60 degrees away gives 0.5 * 54 / 60 = 0.45, or 27
    // degrees. With a neighbour 30 degrees away, 0.9 of it would be 27, so the minimum of 30
    // applies and an amount of 1 gives 0.5.
    shift[i] = v * std::max(30.0, 0.9 * span) / 60.0;
  }
  wz_hsl_table t = Sample(curve, shift, true);
  // Six units are a full turn, so adding them keeps the same hues: a first entry of -0.45 becomes
  // 5.55. The whole table moves, not just the negative entries, since a jump inside it would spoil
  // interpolation between neighbours.
  if (t[0] < 0.0f)
    for (real32& e : t) e += 6.0f;
  return t;
}

wz_hsl_tuner_settings ReadOutputHSLTunerSettings(std::span<const int32> run) {
  // Entries past the end of the run or marked unset read as 0, so a short or empty run is
  // accepted.
  auto at = [&](size_t i) { return i < run.size() && run[i] != kWZUnsetValue ? run[i] : 0; };
  wz_hsl_tuner_settings s;
  int32_t values[8];
  bool any = false;
  // Each curve takes eight entries in a row: 11 to 18 for hue, 19 to 26 for saturation and 27 to
  // 34 for luminance.
  for (auto [curve, first] : {std::pair{&s.hue, 11u}, std::pair{&s.saturation, 19u}, std::pair{&s.luminance, 27u}}) {
    for (uint32 i = 0; i < 8; ++i) values[i] = at(first + i);
    // The read stands before the or, so it still happens once an earlier curve has set the flag.
    // Swapped round, the later curves would stay unfilled.
    any = ReadHueCurveFromArray(values, 100.0, *curve) || any;
  }
  s.hasHSL = any;
  s.vibrance = real32(std::clamp(at(3) / 100.0, -1.0, 1.0));
  return s;
}

bool AppendStage_OutputHSLTuner(wz_pipe& pipe, std::span<const int32> outputAdjustments) {
  const wz_hsl_tuner_settings s = ReadOutputHSLTunerSettings(outputAdjustments);
  if (!s.hasHSL && s.vibrance == 0.0f) return false;
  pipe.AppendStage(new wz_stage_HSLTuner(s), true);
  return true;
}

wz_hsl_tuner_settings ReadHSLTunerSettings(const wz_params& params) {
  wz_hsl_tuner_settings s;
  const wz_adjust_params& a = params.fAdjust;
  // The three reads are separate statements because each also fills its curve; joined by or in one
  // expression, the first success would skip the rest.
  const bool hue = ReadHueCurve(a, wz_HueAdjustmentRed, 100.0, s.hue);
  const bool sat = ReadHueCurve(a, wz_SaturationAdjustmentRed, 100.0, s.saturation);
  const bool lum = ReadHueCurve(a, wz_LuminanceAdjustmentRed, 100.0, s.luminance);
  s.hasHSL = hue || sat || lum;
  const int32 v = a.Get(wz_adjust_param_index_of("Vibrance"));
  // The unset marker is tested before scaling, or it would be taken as a real amount and clamped
  // to one end.
  s.vibrance = v == kWZUnsetValue ? 0.0f : real32(std::clamp(v / 100.0, -1.0, 1.0));
  return s;
}

// The tables are built even when hasHSL is false, because the path for local amounts in Process_32
// passes the saturation and luminance tables regardless. Vibrance is clamped again for settings
// that did not come from the readers.
wz_stage_HSLTuner::wz_stage_HSLTuner(const wz_hsl_tuner_settings& s)
    : fHasHSL(s.hasHSL),
      fVibrance(std::clamp(s.vibrance, -1.0f, 1.0f)),
      fHueTable(MakeHueShiftTable(s.hue)),
      fSaturationTable(SampleHueCurve(s.saturation)),
      fLuminanceTable(SampleHueCurve(s.luminance)) {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

namespace {

constexpr const char* kHSLLocalScratch = "wz_stage_HSLTuner_local";
constexpr const char* kHSLSaturationScratch = "wz_stage_HSLTuner_saturation";
constexpr uint32 kLocalSaturationKind = 1, kLocalBrightnessKind = 5, kLocalContrastKind = 2, kLocalContrast2012Kind = 9;

// Local brightness counts up to the 5.7 process; later ones have their own
// contrast kind.
bool UsesLocalBrightness(const wz_process_version& v) { return !v.IsLaterThan_5_7(); }
// Selects the one contrast kind the process version looks at; amounts set under the other kind are
// ignored.
uint32 LocalContrastKind(const wz_process_version& v) {
  return v.IsLaterThan_5_7() ? kLocalContrast2012Kind : kLocalContrastKind;
}

// Two local amounts over a tile in the thread's scratch; a plane is null
// where its kind is not used or is 0 over the whole tile.
struct TwoMasks {
  const real32* a = nullptr;
  const real32* b = nullptr;
  // Row distance in samples, shared by both planes as they lie in the same scratch buffer.
  int32 step = 0;
  bool Any() const { return a || b; }
};

TwoMasks RenderTwoMasks(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area,
                        const wz_local_correction_masks& masks, bool useA, uint32 kindA, bool useB, uint32 kindB,
                        const char* name) {
  wz_mask_scratch scratch(pipe, threadIndex, area, 2, name);
  dng_abort_sniffer* sniffer = pipe.ThreadSniffer(threadIndex);
  TwoMasks m;
  // The use flag comes first, so a kind that is not wanted is never rendered. The first kind goes
  // to plane 0 and the second to plane 1, which lets both be held at once.
  m.a = scratch.Plane(useA && masks.MaskPlane(scratch.buffer, 0, area, kindA, sniffer), 0);
  m.b = scratch.Plane(useB && masks.MaskPlane(scratch.buffer, 1, area, kindB, sniffer), 1);
  m.step = scratch.buffer.fRowStep;
  return m;
}

}  // namespace

wz_stage_HSLTuner::wz_stage_HSLTuner(const wz_hsl_tuner_settings& settings, const wz_process_version& version,
                                     wz_local_correction_masks masks, real32 pivot)
    : wz_stage_HSLTuner(settings) {
  // The masks are moved in before the flags are worked out; the flags must ask the member, as the
  // argument has been moved from.
  fMasks = std::move(masks);
  fContrastKind = LocalContrastKind(version);
  fLocalBrightness = UsesLocalBrightness(version) && fMasks.Sets(kLocalBrightnessKind);
  fLocalContrast = fMasks.Sets(fContrastKind);
  fLocalSaturation = fMasks.Sets(kLocalSaturationKind);
  fPivot = pivot;
}

void wz_stage_HSLTuner::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  wz_add_changed_local_areas(areas, change);
}

void wz_stage_HSLTuner::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                dng_memory_allocator&, dng_abort_sniffer*) {
  if (HasLocal()) pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 2), kHSLLocalScratch);
  // Kept under its own name because the saturation plane is in use together with the two planes
  // above.
  if (fLocalSaturation) pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 1), kHSLSaturationScratch);
  const uint64 rowBytes = dng_checked_multiply(uint64(std::max(tileSize.h, 1)), sizeof(real32));
  const uint64 tileBytes = dng_checked_multiply(rowBytes, uint64(std::max(tileSize.v, 1)));
  // A plane of a strip holds at least one full row, and otherwise the target or the whole tile,
  // whichever is smaller. A 256 by 256 tile has rows of 1024 bytes and gets 16384 bytes, or 16
  // rows; a tile 8192 wide needs 32768 bytes and gets one row. Counting sizes below 1 as 1 keeps
  // the result above zero.
  const uint64 strip = std::max<uint64>(rowBytes, std::min<uint64>(kStripTarget, tileBytes));
  // The sizes below and in Process_32 are multiplied in 32 bits, so the total for four planes must
  // fit there.
  if (strip * kHuePlanes > 0xFFFFFFFFull) dng_throw_memory_full();
  fStripBytes = uint32(strip);
  pipe.ReserveScratch(fStripBytes * kHuePlanes, kScratchName);
}

void wz_stage_HSLTuner::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                   const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  const uint32 cols = area.Width();
  // Worked out from the width of the actual area, so a narrower tile gets more rows: 100 columns
  // take 400 bytes a row and 40 rows fit in 16384 bytes.
  const uint32 stripRows = std::max<uint32>(1, fStripBytes / (cols * uint32(sizeof(real32))));
  // Fails only when not even one row fits, which means that the area is wider than the tile size
  // given to Prepare, or that Prepare has not run.
  if (uint64(stripRows) * cols * sizeof(real32) > fStripBytes) dng_throw_program_error("HSL tuner tile too wide");
  // The local amounts over the whole tile; none when they are 0 there.
  TwoMasks local;
  if (HasLocal())
    local = RenderTwoMasks(pipe, threadIndex, area, fMasks, fLocalBrightness, kLocalBrightnessKind, fLocalContrast,
                           fContrastKind, kHSLLocalScratch);
  const real32* saturation = nullptr;
  int32 saturationStep = 0;
  if (fLocalSaturation) {
    wz_mask_scratch plane(pipe, threadIndex, area, 1, kHSLSaturationScratch);
    saturation =
        plane.Plane(fMasks.MaskPlane(plane.buffer, 0, area, kLocalSaturationKind, pipe.ThreadSniffer(threadIndex)), 0);
    saturationStep = plane.buffer.fRowStep;
  }
  real32* scratch = static_cast<real32*>(pipe.AcquireScratch(threadIndex, fStripBytes * kHuePlanes, kScratchName));
  // Plane distance in samples, not bytes. Rows within a plane are packed at the column count,
  // which is why the kernels get cols as the scratch step and fRowStep for the pixels.
  const uint32 planeStep = fStripBytes / uint32(sizeof(real32));
  real32* mn = scratch;
  real32* mx = mn + planeStep;
  real32* hue = mx + planeStep;
  real32* range = hue + planeStep;
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  dng_pixel_buffer& b = buffer.fBuffer;
  // The last strip may be shorter: 40 rows in strips of 16 run as 16, 16 and 8.
  for (int32 top = area.t; top < area.b; top += int32(stripRows)) {
    const uint32 rows = std::min<uint32>(stripRows, uint32(area.b - top));
    real32* r = b.DirtyPixel_T<real32>(top, area.l, 0);
    real32* g = b.DirtyPixel_T<real32>(top, area.l, 1);
    real32* bl = b.DirtyPixel_T<real32>(top, area.l, 2);
    k.ConvertRGBToHueRange32(r, g, bl, mn, mx, hue, range, rows, cols, b.fRowStep, int32(cols));
    // Vibrance changes the minimum and maximum before the hue tables are applied, so those work on
    // its result. At exactly 0 neither kernel runs.
    if (fVibrance > 0.0f)
      k.IncreaseSaturation32(mn, mx, hue, rows, cols, int32(cols), fVibrance);
    else if (fVibrance < 0.0f)
      k.DecreaseSaturation32(mn, mx, rows, cols, int32(cols), fVibrance);
    if (local.Any() || saturation) {
      // The local planes cover the whole tile while the colour planes cover one strip, so the
      // local pointers must advance with the strip. The saturation plane has a step of its own and
      // gets its own offset.
      const std::ptrdiff_t offset = std::ptrdiff_t(top - area.t) * local.step;
      // Takes the place of the plain table adjustment below, so the tables go in here too; a null
      // hue table means no hue change is set. The luminance table comes before the saturation
      // table here, the reverse of the order in AdjustHueSatLum32.
      k.AdjustLuminanceByHue32(mn, mx, hue, range, rows, cols, int32(cols), fHasHSL ? fHueTable.data() : nullptr,
                               fLuminanceTable.data(), fSaturationTable.data(), kHSLTableSteps,
                               local.a ? local.a + offset : nullptr, local.b ? local.b + offset : nullptr, local.step,
                               saturation ? saturation + std::ptrdiff_t(top - area.t) * saturationStep : nullptr,
                               saturationStep, fPivot);
    } else if (fHasHSL) {
      k.AdjustHueSatLum32(mn, mx, hue, range, rows, cols, int32(cols), fHueTable.data(), fSaturationTable.data(),
                          fLuminanceTable.data(), kHSLTableSteps);
    }
    // Writes back over the pixels that the strip was read from, which is what lets the stage work
    // in place.
    k.ConvertHueRangeToRGB32(mn, mx, hue, r, g, bl, rows, cols, int32(cols), b.fRowStep);
  }
}

bool AppendStage_HSLTuner(wz_pipe& pipe, const wz_params& params) {
  const wz_hsl_tuner_settings s = ReadHSLTunerSettings(params);
  if (!s.hasHSL && s.vibrance == 0.0f) return false;
  pipe.AppendStage(new wz_stage_HSLTuner(s), true);
  return true;
}

bool AppendStage_HSLTuner(wz_pipe& pipe, const wz_params& params, const wz_local_correction_masks& masks,
                          real32 pivot) {
  const wz_hsl_tuner_settings s = ReadHSLTunerSettings(params);
  auto stage = std::make_unique<wz_stage_HSLTuner>(s, params.fAdjust.fProcessVersion, masks, pivot);
  // The stage is built before this test, as whether local amounts count depends on both the masks
  // and the process version, which the constructor combines. If it is not needed, the unique
  // pointer frees it.
  if (!s.hasHSL && s.vibrance == 0.0f && !stage->HasLocal()) return false;
  pipe.AppendStage(stage.release(), true);
  return true;
}

// ---- local colour toning

namespace {
constexpr const char* kToningScratch = "wz_stage_LocalColorToning";
}  // namespace

wz_stage_LocalColorToning::wz_stage_LocalColorToning(wz_local_correction_masks masks)
    : fMasks(std::move(masks)),
      fLocalBlueYellow(fMasks.Sets(kBlueYellow)),
      fLocalMagentaGreen(fMasks.Sets(kMagentaGreen)) {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_LocalColorToning::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  wz_add_changed_local_areas(areas, change);
}

void wz_stage_LocalColorToning::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                        const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 2), kToningScratch);
}

void wz_stage_LocalColorToning::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                           const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  const TwoMasks m = RenderTwoMasks(pipe, threadIndex, area, fMasks, fLocalBlueYellow, kBlueYellow, fLocalMagentaGreen,
                                    kMagentaGreen, kToningScratch);
  // With both amounts 0 over the tile the pixels stay as they are.
  if (!m.Any()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ColorToneChroma32(
      b.DirtyPixel_T<real32>(area.t, area.l, 0), b.DirtyPixel_T<real32>(area.t, area.l, 1),
      b.DirtyPixel_T<real32>(area.t, area.l, 2), b.fRowStep, m.a, m.step, m.b, m.step, area.Height(), area.Width());
}

bool AppendStage_LocalColorToning(wz_pipe& pipe, const wz_local_correction_masks& masks) {
  // Tests the same two kinds as the constructor's flags, so an appended stage has at least one of
  // them set.
  if (!masks.Sets(wz_stage_LocalColorToning::kBlueYellow) && !masks.Sets(wz_stage_LocalColorToning::kMagentaGreen))
    return false;
  pipe.AppendStage(new wz_stage_LocalColorToning(masks), true);
  return true;
}

// ---- the luminance tuner

namespace {
constexpr const char* kLuminanceScratch = "wz_stage_LuminanceTuner";
}  // namespace

wz_stage_LuminanceTuner::wz_stage_LuminanceTuner(const wz_process_version& version, wz_local_correction_masks masks,
                                                 real32 pivot)
    : fMasks(std::move(masks)),
      fUsesBrightness(UsesLocalBrightness(version)),
      fContrastKind(LocalContrastKind(version)),
      fLocalBrightness(fUsesBrightness && fMasks.Sets(kLocalBrightnessKind)),
      fLocalContrast(fMasks.Sets(fContrastKind)),
      fPivot(pivot) {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_LuminanceTuner::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  wz_add_changed_local_areas(areas, change);
}

void wz_stage_LuminanceTuner::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                      dng_memory_allocator&, dng_abort_sniffer*) {
  pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 2), kLuminanceScratch);
}

void wz_stage_LuminanceTuner::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  const TwoMasks m = RenderTwoMasks(pipe, threadIndex, area, fMasks, fLocalBrightness, kLocalBrightnessKind,
                                    fLocalContrast, fContrastKind, kLuminanceScratch);
  // Leaves all three planes untouched, whereas a tile with local amounts ends with planes 1 and 2
  // equal to plane 0. The two cases agree only if the planes are already equal on entry.
  if (!m.Any()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.AdjustContrastByHue32(b.DirtyPixel_T<real32>(area.t, area.l, 0), area.Height(), area.Width(),
                                          b.fRowStep, m.a, m.b, m.step, fPivot);
  // Only plane 0 has been adjusted, so it is copied to planes 1 and 2. The copies must come after
  // the kernel, or they would carry the old values.
  b.CopyArea(b, area, 0, 1, 1);
  b.CopyArea(b, area, 0, 2, 1);
}

bool AppendStage_LuminanceTuner(wz_pipe& pipe, const wz_params& params, const wz_local_correction_masks& masks,
                                real32 pivot) {
  auto stage = std::make_unique<wz_stage_LuminanceTuner>(params.fAdjust.fProcessVersion, masks, pivot);
  // Global settings play no part here: without local brightness or contrast that counts for the
  // process version, the stage is dropped.
  if (!stage->HasLocal()) return false;
  pipe.AppendStage(stage.release(), true);
  return true;
}
