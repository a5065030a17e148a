/*
 * Applies local temperature and tint corrections while camera channels are converted to RGB.
 * wz_build_white_balance_tables samples the channel factors on a grid of temperature and tint
 * offsets around a white point. The two camera stages take such tables, render a temperature and a
 * tint mask into scratch memory and let a kernel look up the factors for each pixel. Prepare has
 * to reserve that scratch before Process_32 acquires it under the same name. Where neither mask
 * applies to an area, the fixed factors are used and the tables are not read.
 */
#include "raw/pipe/wz_local_white_balance.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

// The incremental white-balance scale (-100..100 steps around 5000 K and the
// neutral tint) on which the local temperature and tint move.
real64 IncrementalToTemperature(real64 x) {
  // The clamp keeps the divisor within 1..25: -100 gives 50000 / 25 = 2000 K, 0 gives 5000 K and
  // 100 gives 50000 K.
  const real64 a = std::clamp(x / 100.0, -1.0, 1.0);
  return 50000.0 / (a * (3.0 * a - 12.0) + 10.0);
}

real64 TemperatureToIncremental(real64 t) {
  const real64 v = std::clamp(50000.0 / t, 1.0, 25.0);
  // Solves a * (3a - 12) + 10 = v for the smaller root, the one that lies within -1..1: v = 25
  // gives (12 - 18) / 6 = -1, which is -100 on the scale.
  return std::clamp(100.0 * (12.0 - std::sqrt(144.0 - 12.0 * (10.0 - v))) / 6.0, -100.0, 100.0);
}

constexpr real64 kTintK = 9.562965;

real64 IncrementalToTint(real64 x) {
  const real64 a = std::clamp(x / 100.0, -1.0, 1.0);
  // Steps near zero move the tint less than steps near the ends: 50 gives c = 0.5 * 1.5 / 2 =
  // 0.375. The quadratic below reaches 150 and -150 at the ends and kTintK at 0.
  const real64 c = a * (std::fabs(a) + 1.0) / 2.0;
  return c * (150.0 - kTintK * c) + kTintK;
}

real64 TintToIncremental(real64 t) {
  // Solves the quadratic of IncrementalToTint for c; the clamp on t keeps the value under the root
  // positive.
  const real64 c =
      (std::sqrt(22500.0 - (kTintK - std::clamp(t, -150.0, 150.0)) * (-4.0 * kTintK)) - 150.0) / (-2.0 * kTintK);
  // Inverts c = a * (|a| + 1) / 2 separately for each sign: 0.375 gives (sqrt(4) - 1) * 50 = 50.
  if (c > 0.0) return (std::sqrt(8.0 * c + 1.0) - 1.0) * 50.0;
  if (c < 0.0) return (std::sqrt(1.0 - 8.0 * c) - 1.0) * -50.0;
  return 0.0;
}

constexpr real64 kMaxFactor = 15.999755859375;  // 65535 / 4096

// Mask amount to a table position in 0..scale; NaN counts as the lowest
// amount before the curve (which would turn it into an index) sees it.
real32 TablePosition(real32 mask, real32 scale) {
  const real32 m = mask == mask ? mask : -16.0f;
  const real32 x = signed_one_minus_exp2_half(m) * scale;
  return x > 0.0f ? (x < scale ? x : scale) : 0.0f;
}

void LocalFloatStage(wz_pipe_stage& stage) {
  stage.fSupports16 = false;
  stage.fSupports32 = true;
  stage.fRangeMode = wz_range_pinned_in_bounded_out;
  stage.fInPlace = true;
  stage.fDstPlanes = 3;
}

}  // namespace

// ---- masks

void wz_add_changed_local_areas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  if (!change) return;
  for (const auto& list : change->fChangedLocalAreas) areas.insert(areas.end(), list.begin(), list.end());
}

wz_mask_scratch::wz_mask_scratch(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area, uint32 planes,
                                 const char* name) {
  // Rows are padded to a multiple of four samples, so 101 becomes 104. Bytes uses the same
  // formula, and the two must agree or the planes would outgrow the reserved scratch.
  const uint32 width = (area.Width() + 3u) & ~3u;
  buffer.fArea = area;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(width);
  buffer.fPlaneStep = int32(width * area.Height());
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = pipe.AcquireScratch(threadIndex, Bytes(area.Size(), planes), name);
}

uint32 wz_mask_scratch::Bytes(const dng_int_point& size, uint32 planes) {
  return uint32(((uint32(size.h) + 3u) & ~3u) * size.v * planes * 4u);
}

// A null plane tells the kernel that this mask is absent, and keeps it from reading scratch that
// may never have been written.
const real32* wz_mask_scratch::Plane(bool used, uint32 p) const {
  return used ? buffer.ConstPixel_T<real32>(buffer.fArea.t, buffer.fArea.l, p) : nullptr;
}

wz_local_correction_masks::wz_local_correction_masks(const wz_local_corrections& lists,
                                                     std::shared_ptr<const wz_local_mask_source> source)
    : fLists(lists), fSource(std::move(source)) {}

bool wz_local_correction_masks::Sets(uint32 channel) const {
  for (const auto& list : fLists.fList)
    for (const wz_local_correction& c : list)
      if (c.Sets(int32(channel))) return true;
  return false;
}

bool wz_local_correction_masks::MaskPlane(dng_pixel_buffer& buffer, uint32 plane, const dng_int_rect& area,
                                          uint32 channel, dng_abort_sniffer* sniffer) const {
  if (!fSource) return false;
  real32 amount = 0.0f;
  // An amount of zero throughout needs no rendering. The plane then stays unwritten, so a caller
  // may read it only after a true result.
  if (fSource->IsUniform(channel, area, amount) && amount == 0.0f) return false;
  // The view shares the buffer's memory but presents the one plane as plane 0, starting at the
  // area's corner.
  dng_pixel_buffer view = buffer;
  view.fPlane = 0;
  view.fPlanes = 1;
  view.fData = buffer.DirtyPixel_T<real32>(area.t, area.l, plane);
  view.fArea = area;
  return fSource->RenderMask(channel, area, view, sniffer);
}

// ---- tables

wz_white_balance_tables wz_build_white_balance_tables(const dng_color_spec& colorSpec, const dng_xy_coordinate& white,
                                                      bool byMinimum, bool small) {
  const uint32 channels = colorSpec.Channels();
  if (channels != 3 && channels != 4) dng_throw_program_error("Expected 3 or 4 planes.");
  dng_color_spec spec = colorSpec;
  const dng_temperature_tint base(white);
  const real64 t0 = TemperatureToIncremental(base.Temperature());
  const real64 u0 = TintToIncremental(base.Tint());

  spec.SetWhitePointXY(white);
  wz_check_camera_neutral(spec.CameraNeutralVector());
  real64 b[4];
  for (uint32 j = 0; j < channels; ++j) b[j] = std::min(1.0 / spec.CameraNeutralVector()[j], kMaxFactor);
  const real64 norm = byMinimum ? *std::min_element(b, b + channels) : *std::max_element(b, b + channels);
  real64 p0 = 1.0;
  // The product of the base factors after scaling by norm; each node of the grid is later brought
  // to this same product.
  for (uint32 j = 0; j < channels; ++j) p0 *= b[j] / norm;

  const uint32 n = small ? 32 : 64;
  wz_white_balance_tables result;
  result.fScale = real32(n);
  // A grid of n cells has n + 1 nodes; one more row and column repeat the last ones, so that a
  // lookup at the far end can still read a neighbour.
  result.fStride = n + 2;
  const uint32 stride = n + 2;
  result.fTables.assign(channels, std::vector<real32>(size_t(stride) * stride));
  for (uint32 i = 0; i <= n; ++i) {
    dng_temperature_tint tt;
    // Node n / 2 stands for no offset, and a cell spans 200 / n steps, which is 3.125 for n = 64.
    // Positions past the ends of the scale are clamped, so with t0 = 30 the nodes from +70 upwards
    // share one temperature.
    tt.SetTemperature(IncrementalToTemperature(std::clamp(t0 - 100.0 + 200.0 * i / n, -100.0, 100.0)));
    for (uint32 k = 0; k <= n; ++k) {
      tt.SetTint(IncrementalToTint(std::clamp(u0 - 100.0 + 200.0 * k / n, -100.0, 100.0)));
      spec.SetWhitePointXY(tt.ToXY());
      real64 c[4], p = 1.0;
      for (uint32 j = 0; j < channels; ++j) {
        c[j] = std::min(1.0 / spec.CameraNeutralVector()[j], kMaxFactor);
        p *= c[j];
      }
      // Gives each node the same product of factors, so that a shift changes the balance between
      // channels and not their geometric mean: p0 = 1 and p = 8 with three channels give a scale
      // of 0.5.
      const real64 scale = std::pow(p0 / p, 1.0 / channels);
      for (uint32 j = 0; j < channels; ++j) {
        std::vector<real32>& table = result.fTables[j];
        table[size_t(i) * stride + k] = real32(c[j] * scale);
        if (k == n) table[size_t(i) * stride + n + 1] = table[size_t(i) * stride + n];
      }
    }
  }
  // Runs after the loop because row n must be complete, its repeated last entry included, before
  // it is copied to row n + 1.
  for (std::vector<real32>& table : result.fTables)
    std::copy_n(table.begin() + ptrdiff_t(n) * stride, stride, table.begin() + ptrdiff_t(n + 1) * stride);
  return result;
}

// ---- the local camera stages

template <class Base>
wz_stage_local_camera<Base>::wz_stage_local_camera(const dng_matrix& cameraToRGB, const dng_vector& neutral,
                                                   real64 highlight, real64 linearResponseLimit,
                                                   const wz_local_correction_masks& masks,
                                                   wz_white_balance_tables tables, const char* scratchName)
    : Base(cameraToRGB, neutral, highlight, linearResponseLimit),
      fMasks(masks),
      fHasTemperature(masks.Sets(wz_local_temperature)),
      fHasTint(masks.Sets(wz_local_tint)),
      fScratchName(scratchName) {
  LocalFloatStage(*this);
  // Tables are kept only when some correction needs them; otherwise fTables takes nothing from the
  // argument, and Process_32 must not index it.
  if (fHasTemperature || fHasTint) {
    if (tables.fTables.size() != this->fChannels)
      dng_throw_program_error("local white balance needs a table per channel");
    fTables = std::move(tables);
  }
}

template <class Base>
void wz_stage_local_camera<Base>::AddDirtyAreas(std::vector<dng_int_rect>& areas,
                                                const wz_stage_change_record* change) {
  wz_add_changed_local_areas(areas, change);
}

template <class Base>
void wz_stage_local_camera<Base>::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                          const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // Two planes are reserved even if only one mask is used, since Process_32 lays out both.
  pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 2), fScratchName);
}

template <class Base>
void wz_stage_local_camera<Base>::RenderMasks(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area,
                                              dng_pixel_buffer& planes, bool& temperature, bool& tint) const {
  dng_abort_sniffer* sniffer = pipe.ThreadSniffer(threadIndex);
  // Temperature goes to plane 0 and tint to plane 1, the numbers Process_32 uses when it hands the
  // planes to the kernel.
  temperature = fHasTemperature && fMasks.MaskPlane(planes, 0, area, wz_local_temperature, sniffer);
  tint = fHasTint && fMasks.MaskPlane(planes, 1, area, wz_local_tint, sniffer);
}

template class wz_stage_local_camera<wz_stage_ABCtoRGB>;
template class wz_stage_local_camera<wz_stage_ABCDtoRGB>;

wz_stage_ABCtoRGB_local::wz_stage_ABCtoRGB_local(const dng_matrix& cameraToRGB, const dng_vector& neutral,
                                                 real64 highlight, real64 linearResponseLimit,
                                                 const wz_local_correction_masks& masks, wz_white_balance_tables tables)
    : wz_stage_local_camera(cameraToRGB, neutral, highlight, linearResponseLimit, masks, std::move(tables),
                            "wz_stage_ABCtoRGB_local") {}

void wz_stage_ABCtoRGB_local::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect& area) {
  wz_mask_scratch masks(pipe, threadIndex, area, 2, fScratchName);
  bool t, u;
  RenderMasks(pipe, threadIndex, area, masks.buffer, t, u);
  real32 m[9];
  OrderedMatrix(m);
  dng_pixel_buffer& b = buffer.fBuffer;
  // Inputs and outputs lie in the same buffer. Channels, factors and tables are all taken through
  // fOrder, so a change to one of them has to be made to the others.
  const real32* c0 = b.ConstPixel_T<real32>(area.t, area.l, fOrder[0]);
  const real32* c1 = b.ConstPixel_T<real32>(area.t, area.l, fOrder[1]);
  const real32* c2 = b.ConstPixel_T<real32>(area.t, area.l, fOrder[2]);
  real32* o0 = b.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* o1 = b.DirtyPixel_T<real32>(area.t, area.l, 1);
  real32* o2 = b.DirtyPixel_T<real32>(area.t, area.l, 2);
  const real32 w0 = fFactor32[fOrder[0]], w1 = fFactor32[fOrder[1]];
  // This return also guards the tables below: a true flag implies that some correction sets the
  // channel, so the constructor has stored them.
  if (!t && !u) {
    gWZRawKernelTable.ConvertABCtoRGBBlend32(c0, c1, c2, o0, o1, o2, area.Height(), area.Width(), b.fRowStep,
                                             b.fRowStep, w0, w1, fClip32, m);
    return;
  }
  gWZRawKernelTable.ConvertABCtoRGBLocal32(
      c0, c1, c2, o0, o1, o2, area.Height(), area.Width(), b.fRowStep, b.fRowStep, w0, w1, fClip32, m,
      masks.Plane(t, 0), masks.Plane(u, 1), masks.buffer.fRowStep, fTables.fTables[fOrder[0]].data(),
      fTables.fTables[fOrder[1]].data(), fTables.fTables[fOrder[2]].data(), fTables.fScale, fTables.fStride);
}

wz_stage_ABCDtoRGB_local::wz_stage_ABCDtoRGB_local(const dng_matrix& cameraToRGB, const dng_vector& neutral,
                                                   real64 highlight, real64 linearResponseLimit,
                                                   const wz_local_correction_masks& masks,
                                                   wz_white_balance_tables tables, real64 exposure)
    : wz_stage_local_camera(cameraToRGB, neutral, highlight, linearResponseLimit, masks, std::move(tables),
                            "wz_stage_ABCDtoRGB_local"),
      fExposureFactor(std::exp2(-exposure)) {
  // The negated form makes NaN fail as well. An exposure of 2000 underflows to 0 and one of -2000
  // overflows to infinity, and both are refused.
  if (!(fExposureFactor > 0.0 && std::isfinite(fExposureFactor)))
    dng_throw_bad_format("exposure outside what a render can scale");
}

void wz_stage_ABCDtoRGB_local::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                          const dng_int_rect& area) {
  wz_mask_scratch masks(pipe, threadIndex, area, 2, fScratchName);
  bool t, u;
  RenderMasks(pipe, threadIndex, area, masks.buffer, t, u);
  real32 m[12];
  OrderedMatrix(m);
  dng_pixel_buffer& b = buffer.fBuffer;
  const real32* c[4];
  for (uint32 j = 0; j < 4; ++j) c[j] = b.ConstPixel_T<real32>(area.t, area.l, fOrder[j]);
  real32* const o[3] = {b.DirtyPixel_T<real32>(area.t, area.l, 0), b.DirtyPixel_T<real32>(area.t, area.l, 1),
                        b.DirtyPixel_T<real32>(area.t, area.l, 2)};
  // The pointers stay null without masks; the kernel then sees both amounts as 0 and does not
  // follow them.
  const real32* tables[4] = {};
  if (t || u)
    for (uint32 j = 0; j < 4; ++j) tables[j] = fTables.fTables[fOrder[j]].data();
  wz_abcd_local_kernel(c, o, area.Height(), area.Width(), b.fRowStep, masks.Plane(t, 0), masks.Plane(u, 1),
                       masks.buffer.fRowStep, fFactor32[fOrder[0]], fFactor32[fOrder[1]], fFactor32[fOrder[2]], fClip32,
                       real32(fExposureFactor), m, tables, fTables.fScale, fTables.fStride);
}

void wz_abcd_local_kernel(const real32* const c[4], real32* const o[3], uint32 rows, uint32 cols, int32 rowStep,
                          const real32* temperature, const real32* tint, int32 maskRowStep, real32 w0, real32 w1,
                          real32 w2, real32 L, real32 H, const real32* M, const real32* const tables[4], real32 scale,
                          uint32 stride) {
  for (uint32 row = 0; row < rows; ++row) {
    const int64 s = int64(row) * rowStep, mrow = int64(row) * maskRowStep;
    for (uint32 col = 0; col < cols; ++col) {
      const real32 mt = temperature ? temperature[mrow + col] : 0.0f;
      const real32 mu = tint ? tint[mrow + col] : 0.0f;
      real32 f[4] = {w0, w1, w2, 1.0f};
      // Two zero amounts keep the fixed factors exactly, without any interpolation.
      if (mt != 0.0f || mu != 0.0f) {
        const real32 x = TablePosition(mt, scale), y = TablePosition(mu, scale);
        const uint32 ix = uint32(x), iy = uint32(y);
        // Temperature selects the row and tint the column: with scale 64 and stride 66, x = 32.25
        // and y = 10.5 give e = 32 * 66 + 10 = 2122, with fractions of 0.25 between rows and 0.5
        // between columns.
        const uint32 e = ix * stride + iy;
        for (uint32 j = 0; j < 4; ++j) {
          const real32* tj = tables[j];
          f[j] = wz_bilinear(tj[e], tj[e + 1], tj[e + stride], tj[e + stride + 1], y - real32(iy), x - real32(ix));
        }
      }
      real32 u[4], out[3];
      // All four inputs of a pixel are read before its outputs are written, because the stage
      // passes input and output planes that share memory.
      for (uint32 j = 0; j < 4; ++j) u[j] = f[j] * c[j][s + col];
      wz_abcd_highlight_pixel(u, out, w1, w2, L, H, M);
      for (uint32 i = 0; i < 3; ++i) o[i][s + col] = out[i];
    }
  }
}
