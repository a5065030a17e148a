#include "raw/stages/wz_stage_local_contrast.h"

#include <algorithm>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_sharpen_setup.h"

namespace {

const char* const kBuffer1 = "wz_stage_local_contrast_1";
const char* const kBuffer2 = "wz_stage_local_contrast_2";
const char* const kBuffer3 = "wz_stage_local_contrast_3";

dng_int_rect TileAt(const dng_int_point& size) { return dng_int_rect(0, 0, size.v, size.h); }

}  // namespace

wz_stage_local_contrast::wz_stage_local_contrast(dng_host& host, real64 amount, std::unique_ptr<dng_image> clarity,
                                                 const dng_int_rect& covered, bool threePlanes)
    : fAmount(real32(amount * 0.5)),
      fClarityImage(std::move(clarity)),
      fCoveredArea(covered),
      fThreePlanes(threePlanes) {
  // An empty rectangle would make the enlargement's scale infinite.
  if (covered.IsEmpty()) dng_throw_bad_format("clarity covers no area");
  if (!fClarityImage || fClarityImage->Bounds().IsEmpty() || fClarityImage->Planes() < BlurPlanes() ||
      (fClarityImage->PixelType() != ttShort && fClarityImage->PixelType() != ttSShort)) {
    dng_throw_bad_format("clarity image");
  }
  const dng_int_rect bounds = fClarityImage->Bounds();
  const real64 sx = real64(bounds.Width()) / covered.Width();
  const real64 sy = real64(bounds.Height()) / covered.Height();
  fSkewH = std::make_unique<wz_stage_skew_h>(wz_fixed_32_32(bounds.l - covered.l * sx), wz_fixed_32_32(sx), 0,
                                             bounds.l, bounds.r, BlurPlanes());
  fSkewV = std::make_unique<wz_stage_skew_v>(wz_fixed_32_32(bounds.t - covered.t * sy), 0, wz_fixed_32_32(sy),
                                             bounds.t, bounds.b, BlurPlanes());
  fSkewH->Initialize(host);
  fSkewV->Initialize(host);
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

wz_stage_local_contrast::~wz_stage_local_contrast() {
  fSkewV.reset();
  fSkewH.reset();
  fClarityImage.reset();
}

void wz_stage_local_contrast::Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind,
                                      const dng_int_point& tileSize, const dng_int_rect& area,
                                      dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) {
  SqrtEncodingTable();
  const dng_int_point size2 = fSkewV->SrcTileSize(tileSize, area);
  const dng_int_point size1 = fSkewH->SrcTileSize(size2, area);
  pipe.ReserveScratch(ScratchPlaneBytes16(TileAt(size1), BlurPlanes()), kBuffer1);
  pipe.ReserveScratch(ScratchPlaneBytes16(TileAt(size2), BlurPlanes()), kBuffer2);
  pipe.ReserveScratch(ScratchPlaneBytes16(TileAt(tileSize), BlurPlanes()), kBuffer3);
  fSkewH->Prepare(pipe, threadCount, bufferKind, size2, area, allocator, sniffer);
  fSkewV->Prepare(pipe, threadCount, bufferKind, tileSize, area, allocator, sniffer);
}

void wz_stage_local_contrast::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("clarity works on signed samples");
  const uint32 planes = BlurPlanes();
  const dng_int_rect a2 = fSkewV->SrcArea(tile);
  const dng_int_rect a1 = fSkewH->SrcArea(a2);
  wz_pipe_buffer_16 b1, b2, b3;
  b1.fBuffer = ScratchPlanes16(pipe, threadIndex, a1, planes, kBuffer1);
  b2.fBuffer = ScratchPlanes16(pipe, threadIndex, a2, planes, kBuffer2);
  b3.fBuffer = ScratchPlanes16(pipe, threadIndex, tile, planes, kBuffer3);

  // The clarity image's samples around the tile, edges repeated, in the
  // signed coding; then enlarged along rows and down columns.
  dng_pixel_buffer& s1 = b1.fBuffer;
  s1.fPixelType = fClarityImage->PixelType();
  fClarityImage->Get(s1, dng_edge_repeat, 1, 1);
  if (s1.fPixelType == ttShort) {
    gWZRawKernelTable.FlipSignArea16(static_cast<uint16*>(s1.fData), a1.Height(), a1.Width(), planes, s1.fRowStep,
                                     s1.fPlaneStep);
    s1.fPixelType = ttSShort;
  }
  fSkewH->Process_16_SrcDst(pipe, threadIndex, b1, b2);
  fSkewV->Process_16_SrcDst(pipe, threadIndex, b2, b3);

  dng_pixel_buffer& x = buffer.fBuffer;
  const dng_pixel_buffer& blur = b3.fBuffer;
  for (int32 row = tile.t; row < tile.b; ++row) {
    if (fThreePlanes) {
      for (uint32 c = 0; c < 3; ++c) {
        int16* v = x.DirtyPixel_T<int16>(row, tile.l, c);
        const int16* b = blur.ConstPixel_T<int16>(row, tile.l, c);
        for (uint32 i = 0; i < tile.Width(); ++i) {
          const real64 value = SampleToReal16(v[i]);
          v[i] = RealToSample16(value + fAmount * (value - SampleToReal16(b[i])));
        }
      }
    } else {
      gWZRawKernelTable.ApplyLocalContrastS16(x.DirtyPixel_T<int16>(row, tile.l, 0),
                                              x.DirtyPixel_T<int16>(row, tile.l, 1),
                                              x.DirtyPixel_T<int16>(row, tile.l, 2),
                                              blur.ConstPixel_T<int16>(row, tile.l, 0), tile.Width(), fAmount);
    }
  }
}

bool AppendStage_LocalizedDetail(dng_host& host, wz_pipe& pipe, real64 amount, bool legacy,
                                 std::unique_ptr<dng_image> clarity, const dng_int_rect& covered) {
  // The later processes only soften through the global amount.
  const bool applies = legacy ? amount != 0.0 : amount < 0.0;
  if (!applies || covered.IsEmpty()) return false;
  pipe.AppendStage(new wz_stage_local_contrast(host, amount, std::move(clarity), covered, false), true);
  return true;
}

bool AppendStage_LocalContrast(dng_host& host, wz_pipe& pipe, real64 amount, std::unique_ptr<dng_image> clarity,
                               const dng_int_rect& covered) {
  if (amount == 0.0 || covered.IsEmpty()) return false;
  auto stage = std::make_unique<wz_stage_local_contrast>(host, amount, std::move(clarity), covered, true);
  AppendStage_1dTable(host, pipe, ClarityImageCurve(), 3);
  pipe.AppendStage(stage.release(), true);
  AppendStage_1dTableInverse(host, pipe, ClarityImageCurve(), 3);
  return true;
}

wz_stage_LocalContrastY::wz_stage_LocalContrastY() {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_LocalContrastY::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (buffer.Planes() < 3) dng_throw_program_error("luminance needs three planes");
  dng_pixel_buffer& x = buffer.fBuffer;
  for (int32 row = tile.t; row < tile.b; ++row)
    gWZRawKernelTable.LumaS16(x.ConstPixel_T<int16>(row, tile.l, 0), x.ConstPixel_T<int16>(row, tile.l, 1),
                              x.ConstPixel_T<int16>(row, tile.l, 2), x.DirtyPixel_T<int16>(row, tile.l, 0),
                              tile.Width());
}

void AppendStage_LocalContrastY(wz_pipe& pipe) { pipe.AppendStage(new wz_stage_LocalContrastY(), true); }

const dng_1d_function& ClarityImageCurve() { return dng_function_GammaEncode_1_8::Get(); }
