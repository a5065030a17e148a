// Shows where the selected local correction acts: its masks painted over
// the rendered image as a coloured, partly transparent overlay, optionally
// inverted. A float stage working in place on three planes.
#pragma once

#include <memory>
#include <vector>

#include "raw/local/wz_local_correction_lists.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask_render.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_stage_rollover_mask : public wz_pipe_stage {
 public:
  // The range source is needed only when some mask has range dabs.
  wz_stage_rollover_mask(std::shared_ptr<const wz_local_render_context> context, std::vector<wz_mask_ref> masks,
                         const wz_rollover_display& display,
                         std::shared_ptr<const wz_color_range_source> rangeSource = nullptr);
  ~wz_stage_rollover_mask() override;

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& area) override;

 private:
  std::shared_ptr<const wz_local_render_context> fContext;
  std::vector<wz_mask_ref> fMasks;
  wz_rollover_display fDisplay;
  std::shared_ptr<const wz_color_range_source> fRangeSource;
  dng_memory_allocator* fAllocator = nullptr;
  uint32 fScratchBytes = 0;
};

// Appends the stage when the lists' selection names an existing correction
// (mode 1, list 0..2, an index inside it); true when it did.
bool AppendRolloverMask(wz_pipe& pipe, const wz_local_correction_lists& lists, const wz_rollover_display& display,
                        std::shared_ptr<const wz_local_render_context> context,
                        std::shared_ptr<const wz_color_range_source> rangeSource = nullptr);
