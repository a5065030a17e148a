// The pipe stage that puts the settings' retouch spots into a render: right
// after the negative's image is read at the pipe's pyramid level, each tile
// receives the spots' cached patches of that level. The patches are made
// when the stage is made.
#pragma once

#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe;

class wz_stage_copy_in_retouch : public wz_pipe_stage {
 public:
  // Memory full or a cancel while the patches are made reach the caller.
  wz_stage_copy_in_retouch(dng_host& host, wz_negative& negative, const wz_retouch_list& spots, uint32 level);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  std::shared_ptr<wz_retouch_cache> fCache;
  wz_retouch_list fSpots;
  uint32 fLevel;
  wz_retouch_key_list fKeys;
};

// Nothing when the settings hold no spot (or no spot text parses) or the
// engine has no retouch cache.
void AppendStage_CopyInRetouch(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                               uint32 level);
