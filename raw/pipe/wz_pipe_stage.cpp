/*
 * Gives a stage its default behaviour: areas map to themselves both ways, set-up does nothing, and
 * each processing form throws until a stage overrides it. It also runs float-only stages on 16-bit
 * tiles: Prepare allocates a float block per thread, then Process_16 cuts the tile into strips
 * that fit the block, converts each to float, calls the stage's Process_32 and converts the result
 * back. Prepare must therefore run before Process_16.
 */
#include "raw/pipe/wz_pipe_stage.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

dng_int_rect wz_pipe_stage::SrcArea(const dng_int_rect& dstArea) { return dstArea; }

void wz_pipe_stage::DstAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record*) {
  for (dng_int_rect& area : areas) area = DstArea(area);
}

void wz_pipe_stage::AddDirtyAreas(std::vector<dng_int_rect>&, const wz_stage_change_record*) {}

dng_int_rect wz_pipe_stage::DstArea(const dng_int_rect& srcArea) { return srcArea; }

// Calls the virtual SrcArea, so a stage that overrides only that gets a matching tile size too.
// The tile is first clipped to dstArea: a 256-row tile over 100 rows asks for the source of 100
// rows. The sums are 64-bit so that a top near the int32 limit cannot overflow.
dng_int_point wz_pipe_stage::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) {
  dng_int_rect first = dstArea;
  first.b = int32(std::min<int64>(first.b, int64(first.t) + tileSize.v));
  first.r = int32(std::min<int64>(first.r, int64(first.l) + tileSize.h));
  const dng_int_rect src = SrcArea(first);
  return dng_int_point(int32(src.Height()), int32(src.Width()));
}

void wz_pipe_stage::Prepare(wz_pipe&, uint32, uint32, const dng_int_point&, const dng_int_rect&, dng_memory_allocator&,
                            dng_abort_sniffer*) {}

void wz_pipe_stage::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16&, const dng_int_rect&) {
  dng_throw_program_error("stage has no in-place 16-bit form");
}

void wz_pipe_stage::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16&, wz_pipe_buffer_16&) {
  dng_throw_program_error("stage has no 16-bit source-to-destination form");
}

void wz_pipe_stage::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32&, const dng_int_rect&) {
  dng_throw_program_error("stage has no in-place float form");
}

void wz_pipe_stage::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32&, wz_pipe_buffer_32&) {
  dng_throw_program_error("stage has no float source-to-destination form");
}

void wz_pipe_stage::Process_Other(wz_pipe&, wz_pipe_buffer&, const dng_int_rect&, dng_abort_sniffer*) {
  dng_throw_program_error("stage has no form of the third buffer kind");
}

bool wz_pipe_stage::OutputMayBeOverRange(bool inputMayBe) const {
  switch (fRangeMode) {
    case wz_range_pinned_in_unbounded_out:
    case wz_range_any_in_unbounded_out: return true;
    case wz_range_passes_through: return inputMayBe;
    default: return false;
  }
}

wz_stage_simple_32::wz_stage_simple_32() {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fInPlace = true;
}

// Defined here because the header only forward-declares dng_memory_block, which unique_ptr must
// see whole to delete.
wz_stage_simple_32::~wz_stage_simple_32() = default;

namespace {
// A float strip stays within this many bytes unless one row is larger.
constexpr uint64 kFloatStripBytes = 16384;
}  // namespace

void wz_stage_simple_32::Prepare(wz_pipe&, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
                                 const dng_int_rect&, dng_memory_allocator& allocator, dng_abort_sniffer*) {
  if (bufferKind != wz_buffer_16 || !fUseFloatConversion) return;
  const uint32 planes = std::max(fMinFloatPlanes, fDstPlanes);
  const uint64 oneRow = wz_pipe_buffer_32::BytesNeeded(dng_int_point(1, tileSize.h), planes);
  const uint64 whole = std::min(wz_pipe_buffer_32::BytesNeeded(tileSize, planes), kFloatStripBytes);
  // One row wins over the cap: if a row needs 20000 bytes, the block gets 20000 and not 16384.
  const uint64 size = std::max(oneRow, whole);
  // Blocks of an earlier run go first, so a slot past the new threadCount is empty and Process_16
  // throws for it.
  for (std::unique_ptr<dng_memory_block>& block : fFloatBlocks) block.reset();
  for (uint32 i = 0; i < std::min<uint32>(threadCount, 8); ++i) fFloatBlocks[i] = allocator.Allocate(size);
}

void wz_stage_simple_32::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                    const dng_int_rect& dstArea) {
  if (threadIndex >= 8 || !fFloatBlocks[threadIndex]) dng_throw_program_error("float stage not prepared for thread");
  dng_memory_block& block = *fFloatBlocks[threadIndex];
  // Samples that come from 16 bits cannot exceed 1 as floats, so a stage that passes its range
  // through needs no pinning.
  const bool over = OutputMayBeOverRange(false);
  const uint32 planes = std::max(buffer.Planes(), fDstPlanes);
  // The 64 bytes come off the row's need here and off the block once below, so they count once per
  // block and not once per row; the min keeps the unsigned difference from wrapping.
  const uint64 rowBytes = wz_pipe_buffer_32::BytesNeeded(dng_int_point(1, int32(dstArea.Width())), planes) - 64;
  const uint64 rowsPerStrip =
      rowBytes ? (block.LogicalSize() - std::min<uint64>(block.LogicalSize(), 64)) / rowBytes : 0;
  // A tile wider than the one prepared for would not fit even one row.
  if (rowsPerStrip == 0 && dstArea.NotEmpty()) dng_throw_program_error("float strip block smaller than one row");
  // More planes than the 16-bit rows were laid out for would overwrite the
  // next row's samples.
  if (uint64(fDstPlanes) * uint64(buffer.fBuffer.fPlaneStep) > uint64(buffer.fBuffer.fRowStep)) {
    dng_throw_program_error("float stage adds planes in place");
  }

  const uint32 scratchUsed = pipe.ScratchUsed(threadIndex);
  wz_pipe_buffer_32 strip;
  for (int64 top = dstArea.t; top < dstArea.b; top += int64(rowsPerStrip)) {
    const dng_int_rect area(int32(top), dstArea.l, int32(std::min<int64>(dstArea.b, top + int64(rowsPerStrip))),
                            dstArea.r);
    strip.Initialize(area, planes, block);
    wz_convert_pipe_buffer(buffer, strip, area, buffer.Planes());
    Process_32(pipe, threadIndex, strip, area);
    if (over) strip.PinToRange();
    wz_convert_pipe_buffer(strip, buffer, area, fDstPlanes);
    // Gives back the scratch Process_32 took, so use does not grow with the number of strips.
    pipe.SetScratchUsed(threadIndex, scratchUsed);
  }
}
