// The contract between the render pipe and a processing step: what the stage
// can work on, how it maps areas backwards, and its per-tile processing.
// Processing runs concurrently for different thread indices: a stage writes
// only per-thread state selected by the index, or state it guards itself.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;
class dng_memory_allocator;
class dng_memory_block;
class wz_pipe;
class wz_pipe_buffer;
class wz_pipe_buffer_16;
class wz_pipe_buffer_32;

// What changed between two renders of one pipe, for stages that widen the
// areas a change of settings invalidates.
struct wz_stage_change_record {
  std::vector<dng_int_rect> fChangedLocalAreas[2];
};

// How a float stage treats values outside 0..1.
enum wz_range_mode : int32 {
  wz_range_pinned_in_bounded_out = 0,    // input pinned, output in range
  wz_range_any_in_bounded_out = 1,       // input as it is, output in range
  wz_range_pinned_in_unbounded_out = 2,  // input pinned, output may leave the range
  wz_range_passes_through = 3,           // output over range exactly when the input may be
  wz_range_any_in_unbounded_out = 4,     // input as it is, output may leave the range
};

// Buffer kinds of the pipe.
enum wz_buffer_kind : uint32 {
  wz_buffer_none = 0,
  wz_buffer_16 = 1,
  wz_buffer_32 = 2,
  wz_buffer_other = 3,  // no buffers of it can be made
};

class wz_pipe_stage {
 public:
  wz_pipe_stage() = default;
  virtual ~wz_pipe_stage() = default;
  wz_pipe_stage(const wz_pipe_stage&) = delete;
  wz_pipe_stage& operator=(const wz_pipe_stage&) = delete;

  virtual dng_int_rect SrcArea(const dng_int_rect& dstArea);
  virtual void DstAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change);
  virtual void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change);
  virtual dng_int_rect DstArea(const dng_int_rect& srcArea);
  // The input tile a destination tile of tileSize at the top left of dstArea needs.
  virtual dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea);

  // Per-run set-up on the caller's thread: reserve scratch, allocate state for
  // threadCount threads.
  virtual void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
                       const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer);

  // The unimplemented forms are program errors; the pipe calls only the form
  // the declared capabilities select.
  virtual void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea);
  virtual void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst);
  virtual void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea);
  virtual void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst);
  virtual void Process_Other(wz_pipe& pipe, wz_pipe_buffer& buffer, const dng_int_rect& dstArea,
                             dng_abort_sniffer* sniffer);

  // Whether float output may lie outside 0..1, given whether the input may.
  bool OutputMayBeOverRange(bool inputMayBe) const;

  // A stage whose per-thread state adds up over the tiles a thread took, in
  // an order the result depends on, keeps each strip's tiles on its thread.
  virtual bool KeepsTilesOnTheirThread() const { return false; }

  bool fSupports16 = false;
  bool fSupports32 = false;
  bool fSupportsOther = false;
  bool fSupportsSigned16 = false;
  bool fSupportsUnsigned16 = true;
  int32 fRangeMode = wz_range_any_in_unbounded_out;
  bool fInPlace = true;
  uint32 fDstPlanes = 0;
};

// A stage that computes only in float: 16-bit tiles are converted strip by
// strip through a per-thread float block of at most 16 KB (or one row), which
// stays in the processor cache.
class wz_stage_simple_32 : public wz_pipe_stage {
 public:
  wz_stage_simple_32();
  ~wz_stage_simple_32() override;

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 protected:
  bool fUseFloatConversion = true;
  uint32 fMinFloatPlanes = 0;

 private:
  std::unique_ptr<dng_memory_block> fFloatBlocks[8];
};
