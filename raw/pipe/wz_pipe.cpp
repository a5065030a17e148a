/*
 * Runs a chain of image stages over a destination rectangle in tiles. Prepare walks the chain from
 * last stage to first to learn which area and tile size each must deliver, settles sample kind and
 * sign per stage, picks a tile size, then allocates per-thread tile blocks and scratch.
 * ProcessTile repeats the area walk for one tile and runs the stages forward, converting, flipping
 * or pinning samples between them. BufferBytes and ProcessTile must switch between the two blocks
 * at the same points, or a view would land in a block sized for another. Stages are appended
 * before Prepare, and Prepare comes before Run.
 */
#include "raw/pipe/wz_pipe.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_thread.h"
#include "raw/pipe/wz_timer.h"

namespace {

// Each of the two tile buffers aims at this size; the buffers of all threads
// together stay within kMaxBufferBytesAllThreads unless one thread alone needs more.
constexpr uint64 kTargetBufferBytes = 409600;
constexpr uint64 kMaxBufferBytesAllThreads = 52428800;
constexpr int32 kLargestTile = 512;
constexpr int32 kSmallestTile = 32;
// 2^-1/4: each step of the search shrinks the tile area by a factor of about 1.4.
constexpr double kTileShrink = 0.8408964153;

// 100 becomes 128, while 64 and 0 stay as they are. The 64-bit type keeps a 32-bit byte count near
// its maximum from wrapping to a small value.
uint64 RoundUp64(uint64 bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace

wz_pipe::wz_pipe() { fMaxThreads = std::min(kMaxMPThreads, wz_thread_limit()); }

wz_pipe::~wz_pipe() {
  for (uint32 i = 0; i < fStageCount; ++i) {
    if (fOwns[i]) delete fStages[i];
  }
}

// Turns a bad thread index into a program error before it can index the per-thread arrays.
uint32 wz_pipe::Slot(uint32 threadIndex) {
  if (threadIndex >= kMaxMPThreads) dng_throw_program_error("thread index beyond the per-thread slots");
  return threadIndex;
}

// Ownership passes with the call even if it throws, so the caller must not delete an owned stage
// after a failure.
uint32 wz_pipe::AppendStage(wz_pipe_stage* stage, bool owns) {
  if (fStageCount >= kWZMaxPipeStages) {
    if (owns) delete stage;
    dng_throw_program_error("Pipe stage count overflow");
  }
  if (!stage) dng_throw_program_error("null pipe stage");
  fStages[fStageCount] = stage;
  fOwns[fStageCount] = owns;
  return fStageCount++;
}

void wz_pipe::TakeStages(wz_pipe& from) {
  if (&from == this) dng_throw_program_error("pipe taking its own stages");
  // Checked before the first move, so a chain that does not fit leaves both pipes as they were.
  if (fStageCount + from.fStageCount > kWZMaxPipeStages) dng_throw_program_error("Pipe stage count overflow");
  for (uint32 i = 0; i < from.fStageCount; ++i) {
    fStages[fStageCount] = from.fStages[i];
    fOwns[fStageCount++] = from.fOwns[i];
    from.fStages[i] = nullptr;
    from.fOwns[i] = false;
  }
  from.fStageCount = 0;
}

// Works backwards, since a stage's input area is known only once its output area is: if the last
// stage reads 2 pixels around its area, the stage before it must deliver a rectangle 2 pixels
// larger on each side. Stage 0 is the source, so its SrcArea is not asked. At least one stage must
// exist, as fStageCount - 1 would wrap at zero.
void wz_pipe::ComputeStageAreas(const dng_int_rect& dstArea) {
  fStageAreas[fStageCount - 1] = dstArea;
  for (uint32 i = fStageCount - 1; i >= 1; --i) fStageAreas[i - 1] = fStages[i]->SrcArea(fStageAreas[i]);
}

void wz_pipe::ChooseBufferKinds(uint32 kind, uint32 fallbackKind) {
  if (kind == wz_buffer_none) kind = wz_buffer_16;
  if (fallbackKind == wz_buffer_none) fallbackKind = kind == wz_buffer_16 ? wz_buffer_32 : wz_buffer_16;
  for (uint32 i = 0; i < fStageCount; ++i) {
    const wz_pipe_stage& stage = *fStages[i];
    // No buffers of the third kind can be made here, so its capability counts as absent.
    const bool c16 = stage.fSupports16, c32 = stage.fSupports32;
    if (!c16 && !c32) dng_throw_program_error("stage supports no buffer kind");
    // A stage with one working kind decides for itself; the caller's preference counts only for
    // stages that can do both.
    if (c16 != c32) {
      fBufferKinds[i] = c16 ? wz_buffer_16 : wz_buffer_32;
    } else {
      fBufferKinds[i] = (kind == wz_buffer_16 || kind == wz_buffer_32) ? kind : fallbackKind;
    }
  }
}

void wz_pipe::ChooseSignedness() {
  auto accepts = [this](uint32 i, bool& s, bool& u) {
    const wz_pipe_stage& stage = *fStages[i];
    s = stage.fSupports16 && stage.fSupportsSigned16;
    u = stage.fSupports16 && stage.fSupportsUnsigned16;
  };
  // Backward pass: a stage taking just one form gets it, and a flexible one copies its successor.
  // A flexible source before a signed-only stage thus writes signed samples at once and saves a
  // flip. A 32-bit successor counts as unsigned.
  for (uint32 n = fStageCount; n-- > 0;) {
    fSigned[n] = false;
    if (fBufferKinds[n] != wz_buffer_16) continue;
    bool s, u;
    accepts(n, s, u);
    if (!s) {
      fSigned[n] = false;
    } else if (!u) {
      fSigned[n] = true;
    } else {
      fSigned[n] = n + 1 < fStageCount ? fSigned[n + 1] : false;
    }
  }
  // Forward pass: a flexible stage now follows its 16-bit predecessor, overriding the choice
  // above. For unsigned-only, flexible, signed-only the first pass gives unsigned, signed, signed
  // and this one unsigned, unsigned, signed, so the flip happens just before the last stage.
  for (uint32 i = 1; i < fStageCount; ++i) {
    bool s, u;
    accepts(i, s, u);
    if (fBufferKinds[i] == wz_buffer_16 && fBufferKinds[i - 1] == wz_buffer_16 && s && u) fSigned[i] = fSigned[i - 1];
  }
}

void wz_pipe::ComputeTileSizes(const dng_int_point& tileSize) {
  fStageTileSizes[fStageCount - 1] = tileSize;
  for (uint32 i = fStageCount - 1; i >= 1; --i) {
    fStageTileSizes[i - 1] = fStages[i]->SrcTileSize(fStageTileSizes[i], fStageAreas[i]);
  }
}

uint64 wz_pipe::BytesOfKind(uint32 kind, const dng_int_point& tileSize, uint32 planes) const {
  switch (kind) {
    case wz_buffer_16: return wz_pipe_buffer_16::BytesNeeded(tileSize, planes);
    case wz_buffer_32: return wz_pipe_buffer_32::BytesNeeded(tileSize, planes);
    case wz_buffer_other: dng_throw_program_error("no buffers of the third kind");
    default: return 0;
  }
}

// Replays the buffer switches ProcessTile will make. The source's output goes to a; after that
// each change of kind and each stage that is not in place moves to the other block, which grows to
// the largest view it will hold. With a 16-bit source, a 32-bit in-place stage and a 32-bit
// filter, a holds the source's and the filter's output and b the converted samples. When nothing
// switches, b stays 0.
void wz_pipe::BufferBytes(uint64& a, uint64& b) const {
  a = BytesOfKind(fBufferKinds[0], fStageTileSizes[0], fStages[0]->fDstPlanes);
  b = 0;
  uint64* next = &b;
  auto grow = [&](uint64 n) {
    *next = std::max(*next, n);
    next = next == &a ? &b : &a;
  };
  for (uint32 i = 1; i < fStageCount; ++i) {
    if (fBufferKinds[i] != fBufferKinds[i - 1]) {
      // Conversion comes before the stage runs, so this buffer holds the previous stage's area and
      // planes in the new kind.
      grow(BytesOfKind(fBufferKinds[i], fStageTileSizes[i - 1], std::max(fStages[i - 1]->fDstPlanes, 1u)));
    }
    if (fBufferKinds[i] != wz_buffer_other && !fStages[i]->fInPlace) {
      grow(BytesOfKind(fBufferKinds[i], fStageTileSizes[i], std::max(fStages[i]->fDstPlanes, 1u)));
    }
  }
}

dng_int_point wz_pipe::ChooseTileSize() {
  const dng_int_rect& dst = fStageAreas[fStageCount - 1];
  const int32 height = int32(std::min<uint32>(dst.Height(), kLargestTile));
  const int32 width = int32(std::min<uint32>(dst.Width(), kLargestTile));
  dng_int_point size(height, width);
  if (fFixedTileSize != 0) {
    // A request of 100 gives 96, 20 gives 32 and 1000 gives 512. Taking the minimum while still
    // unsigned keeps a huge request from turning negative.
    const int32 side =
        std::clamp(int32(std::min<uint32>(fFixedTileSize, kLargestTile) / 8 * 8), kSmallestTile, kLargestTile);
    size = dng_int_point(std::min(size.v, side), std::min(size.h, side));
    ComputeTileSizes(size);
    return size;
  }
  for (;;) {
    ComputeTileSizes(size);
    uint64 a, b;
    BufferBytes(a, b);
    if (std::max(a, b) <= kTargetBufferBytes) return size;
    // The longer side sets the next step, rounded down to a multiple of 8: 512 is followed by 424,
    // 352, 296, 248, 208 and 168. With three float planes in every stage and no borders, 208 needs
    // 529216 bytes and 168 needs 346816, so the search ends at 168.
    const int32 n = int32(double(std::max(size.v, size.h)) * kTileShrink + 0.5) / 8 * 8;
    // Each side is capped separately: a strip 100 high and 4000 wide goes from 100 x 512 to 100 x
    // 424 and keeps its height until n falls below 100.
    const dng_int_point smaller(std::min(n, int32(dst.Height())), std::min(n, int32(dst.Width())));
    // Gives up and keeps the current size, even over the target; fStageTileSizes already match it.
    if (std::max(smaller.v, smaller.h) < kSmallestTile) return size;
    size = smaller;
  }
}

void wz_pipe::Prepare(dng_host& host, const dng_int_rect& dstArea, uint32 kind, uint32 fallbackKind) {
  if (fStageCount == 0) dng_throw_program_error("pipe without stages");
  // The order matters: tile sizes depend on the stage areas, and buffer sizes on kinds and tile
  // sizes. ChooseTileSize leaves fStageTileSizes filled for the size it returns, and BufferBytes
  // reads them below.
  ComputeStageAreas(dstArea);
  ChooseBufferKinds(kind, fallbackKind);
  ChooseSignedness();
  fMaxTileSize = ChooseTileSize();

  uint64 a, b;
  BufferBytes(a, b);
  uint32 threads = std::min(kMaxMPThreads, wz_thread_limit());
  if (fThreadLimit != 0) threads = std::min(threads, fThreadLimit);
  // With 2097152 bytes in each block a thread needs 4194304, so at most 12 threads remain.
  const uint64 perThread = dng_checked_add(a, b);
  while (threads > 1 && dng_checked_multiply(threads, perThread) > kMaxBufferBytesAllThreads) --threads;
  fMaxThreads = threads;

  // Clears every slot, not just those used now, so a thread index beyond the new count finds no
  // block and fails in ProcessTile instead of using one sized for an earlier run.
  for (uint32 t = 0; t < kMaxMPThreads; ++t) {
    fBlockA[t].reset();
    fBlockB[t].reset();
    fScratch[t].reset();
    fScratchUsed[t] = 0;
  }
  for (uint32 t = 0; t < threads; ++t) {
    if (a) {
      fBlockA[t] = host.Allocate(a);
      std::memset(fBlockA[t]->Buffer(), 0, size_t(a));
    }
    if (b) {
      fBlockB[t] = host.Allocate(b);
      std::memset(fBlockB[t]->Buffer(), 0, size_t(b));
    }
  }

  fScratchLargest = 0;
  for (uint32 i = 0; i < fStageCount; ++i) {
    // Scratch is given back after each stage, so the block needs the largest stage total, not the
    // sum. A stage reserving 100 and 200 bytes counts 192 + 320 = 512, one reserving 300 counts
    // 384, and the block gets 512.
    fScratchReserving = 0;
    fStages[i]->Prepare(*this, threads, fBufferKinds[i], fStageTileSizes[i], fStageAreas[i], host.Allocator(),
                        host.Sniffer());
    fScratchLargest = std::max<uint32>(fScratchLargest, uint32(fScratchReserving));
  }
  fScratchReserving = 0;
  if (fScratchLargest) {
    for (uint32 t = 0; t < threads; ++t) fScratch[t] = host.Allocate(fScratchLargest);
  }
}

void wz_pipe::Run(dng_host& host, const dng_int_rect& dstArea) {
  const wz_timer timer("wz_pipe::Run");
  if (fMaxThreads < 2) {
    dng_area_task::Perform(*this, dstArea, &host.Allocator(), host.Sniffer());
  } else {
    host.PerformAreaTask(*this, dstArea);
  }
}

bool wz_pipe::TilesMayChangeThreads() const {
  for (uint32 i = 0; i < fStageCount; ++i) {
    if (fStages[i]->KeepsTilesOnTheirThread()) return false;
  }
  return true;
}

void wz_pipe::PrepareAndRun(dng_host& host, const dng_int_rect& dstArea, uint32 kind, uint32 fallbackKind) {
  Prepare(host, dstArea, kind, fallbackKind);
  Run(host, dstArea);
}

uint32 wz_pipe::ReserveScratch(uint32 bytes, const char*) {
  // The extra 64 bytes cover the up to 15 that AcquireScratch may lose to alignment.
  const uint64 amount = RoundUp64(bytes) + 64;
  fScratchReserving += amount;
  // Scratch sizes are 32-bit: a reservation past that is more than any block can hold.
  if (fScratchReserving > 0xFFFFFFFFull) dng_throw_memory_full();
  return uint32(amount);
}

// Slices are cut one after another and not freed singly. ProcessTile sets the count back after
// each stage, so a stage must not keep the pointer for later.
void* wz_pipe::AcquireScratch(uint32 threadIndex, uint32 bytes, const char*) {
  const uint32 t = Slot(threadIndex);
  const uint64 used = fScratchUsed[t];
  if (!fScratch[t] || uint64(fScratchLargest) < used + bytes) {
    dng_throw_program_error("scratch beyond the stages' reservation");
  }
  uint8* const base = static_cast<uint8*>(fScratch[t]->Buffer());
  const uintptr_t address = (reinterpret_cast<uintptr_t>(base) + used + 15) / 16 * 16;
  // With a block that does not start on 16 bytes the rounding moves the slice
  // forward; it must still end inside the block.
  if (address - reinterpret_cast<uintptr_t>(base) + bytes > fScratchLargest) {
    dng_throw_program_error("scratch beyond the stages' reservation");
  }
  // Advances by the amount ReserveScratch counted for the same request, so reservation and use
  // stay in step.
  fScratchUsed[t] = uint32(used + RoundUp64(bytes) + 64);
  return base + (address - reinterpret_cast<uintptr_t>(base));
}

namespace {

// Puts the thread's sniffer entry and scratch count back however the step ends.
class tile_step_state {
 public:
  tile_step_state(dng_abort_sniffer*& entry, dng_abort_sniffer* sniffer, uint32& scratchUsed)
      : fEntry(entry), fSavedSniffer(entry), fScratchUsed(scratchUsed), fSavedScratch(scratchUsed) {
    fEntry = sniffer;
  }
  ~tile_step_state() {
    fEntry = fSavedSniffer;
    fScratchUsed = fSavedScratch;
  }
  tile_step_state(const tile_step_state&) = delete;
  tile_step_state& operator=(const tile_step_state&) = delete;

 private:
  dng_abort_sniffer*& fEntry;
  dng_abort_sniffer* fSavedSniffer;
  uint32& fScratchUsed;
  uint32 fSavedScratch;
};

// A view that would reach past its block means a stage maps areas or planes
// beyond what the pipe sized the buffers for.
void CheckInside(const wz_pipe_buffer_cpu& buffer) {
  if (!buffer.InsideBlock()) dng_throw_program_error("tile buffer larger than its block");
}

// The same for the view an in-place stage will leave, before it writes there.
// The area is the one the buffer holds as the stage starts: a stage that
// only moves coordinates (an offset) keeps its samples where they are.
void CheckInPlace(wz_pipe_buffer_cpu& buffer, const dng_int_rect& area, uint32 planes) {
  // SetArea overwrites the data pointer, area and planes. The view is put back before any throw,
  // because the stage must still see its input area.
  const dng_pixel_buffer saved = buffer.fBuffer;
  buffer.SetArea(area, planes);
  const bool inside = buffer.InsideBlock();
  buffer.fBuffer = saved;
  if (!inside) dng_throw_program_error("tile buffer larger than its block");
}

}  // namespace

void wz_pipe::ProcessTile(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) {
  const uint32 t = Slot(threadIndex);
  tile_step_state state(fThreadSniffer[t], sniffer, fScratchUsed[t]);
  const uint32 scratchBefore = fScratchUsed[t];
  dng_sniff_for_abort(sniffer);
  if (fStageCount == 0) return;

  std::array<dng_int_rect, kWZMaxPipeStages> areas;
  areas[fStageCount - 1] = tile;
  // The same walk as ComputeStageAreas, for one tile. The results must fit the sizes Prepare got
  // through SrcTileSize; CheckInside catches a stage whose two answers disagree.
  for (uint32 i = fStageCount - 1; i >= 1; --i) areas[i - 1] = fStages[i]->SrcArea(areas[i]);

  wz_pipe_buffer_16 buffers16[2];
  wz_pipe_buffer_32 buffers32[2];
  // Index of the block holding the current samples, 0 for fBlockA and 1 for fBlockB. The 16-bit
  // and 32-bit views with the same index share that block.
  uint32 side = 0;
  auto block = [&](uint32 s) -> dng_memory_block& {
    dng_memory_block* b = (s == 0 ? fBlockA : fBlockB)[t].get();
    if (!b) dng_throw_program_error("no tile buffer for this thread");
    return *b;
  };

  wz_pipe_stage& source = *fStages[0];
  // Tracks whether the float samples may be out of range, so that pinning is done only where a
  // stage or a conversion needs it.
  bool overRange = false;
  switch (fBufferKinds[0]) {
    case wz_buffer_16:
      buffers16[0].Initialize(areas[0], source.fDstPlanes, block(0), fSigned[0]);
      CheckInside(buffers16[0]);
      source.Process_16(*this, t, buffers16[0], areas[0]);
      break;
    case wz_buffer_32:
      buffers32[0].Initialize(areas[0], source.fDstPlanes, block(0));
      CheckInside(buffers32[0]);
      overRange = source.OutputMayBeOverRange(false);
      source.Process_32(*this, t, buffers32[0], areas[0]);
      break;
    default: dng_throw_program_error("no buffers of this kind");
  }
  fScratchUsed[t] = scratchBefore;

  for (uint32 i = 1; i < fStageCount; ++i) {
    wz_pipe_stage& stage = *fStages[i];
    const uint32 kind = fBufferKinds[i];
    if (kind != fBufferKinds[i - 1]) {
      dng_sniff_for_abort(sniffer);
      const uint32 planes = fStages[i - 1]->fDstPlanes;
      const uint32 from = side;
      side ^= 1;
      if (kind == wz_buffer_32 && fBufferKinds[i - 1] == wz_buffer_16) {
        buffers32[side].Initialize(areas[i - 1], planes, block(side));
        CheckInside(buffers32[side]);
        wz_convert_pipe_buffer(buffers16[from], buffers32[side], areas[i - 1], planes);
      } else if (kind == wz_buffer_16 && fBufferKinds[i - 1] == wz_buffer_32) {
        // Takes the sign form of the stage about to run, so no flip follows the conversion.
        buffers16[side].Initialize(areas[i - 1], planes, block(side), fSigned[i]);
        CheckInside(buffers16[side]);
        if (overRange) buffers32[from].PinToRange();
        wz_convert_pipe_buffer(buffers32[from], buffers16[side], areas[i - 1], planes);
      } else {
        dng_throw_program_error("no buffers of this kind");
      }
      overRange = false;
    }
    dng_sniff_for_abort(sniffer);

    if (kind == wz_buffer_16) {
      wz_pipe_buffer_16& current = buffers16[side];
      if (current.IsSigned() != fSigned[i]) current.FlipSignedness();
      if (stage.fInPlace) {
        CheckInPlace(current, i > 0 ? areas[i - 1] : areas[i], stage.fDstPlanes);
        stage.Process_16(*this, t, current, areas[i]);
        current.SetArea(areas[i], stage.fDstPlanes);
      } else {
        side ^= 1;
        wz_pipe_buffer_16& next = buffers16[side];
        next.Initialize(areas[i], stage.fDstPlanes, block(side), current.IsSigned());
        // Aligning can move the data pointer by up to 15 bytes, so the bounds check has to come
        // after it.
        next.AlignPhaseWith(current);
        CheckInside(next);
        stage.Process_16_SrcDst(*this, t, current, next);
      }
    } else if (kind == wz_buffer_32) {
      wz_pipe_buffer_32& current = buffers32[side];
      if (overRange && (stage.fRangeMode == wz_range_pinned_in_bounded_out ||
                        stage.fRangeMode == wz_range_pinned_in_unbounded_out)) {
        current.PinToRange();
        overRange = false;
      }
      // Asked after any pinning, since the stage is told whether its input is still over range.
      overRange = stage.OutputMayBeOverRange(overRange);
      if (stage.fInPlace) {
        CheckInPlace(current, i > 0 ? areas[i - 1] : areas[i], stage.fDstPlanes);
        stage.Process_32(*this, t, current, areas[i]);
        current.SetArea(areas[i], stage.fDstPlanes);
      } else {
        side ^= 1;
        wz_pipe_buffer_32& next = buffers32[side];
        next.Initialize(areas[i], stage.fDstPlanes, block(side));
        next.AlignPhaseWith(current);
        CheckInside(next);
        stage.Process_32_SrcDst(*this, t, current, next);
      }
    } else {
      dng_throw_program_error("no buffers of this kind");
    }
    fScratchUsed[t] = scratchBefore;
  }
}
