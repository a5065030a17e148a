// Canon's small raws (sRAW, mRAW) hold luma and two chroma planes, the chroma
// offset by 0x4000 and meaningful only in even columns. The CR2 reader turns
// such an image into camera RGB right after decoding with a small pipe:
// optional vertical chroma smoothing, then the conversion of one of six kinds
// chosen by camera and firmware.
#pragma once

#include <memory>

#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;

// Even rows' chroma averaged with the row above (rounding up); odd rows and
// luma stay.
class wz_stage_canon_blur_cc : public wz_pipe_stage {
 public:
  wz_stage_canon_blur_cc();

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

// Luma and chroma to red, green and blue in 0..0x3FFF; odd columns take the
// mean chroma of their two neighbours. Kinds 1 and 6 mix with 778/4096 and a
// half (kind 1 then takes 512 off), kinds 2 to 5 with 14-bit coefficients and
// a rounding term of 8, 16, 6 or 4.
class wz_stage_canon_ycc2rgb : public wz_pipe_stage {
 public:
  explicit wz_stage_canon_ycc2rgb(uint32 kind);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

 private:
  uint32 fKind;
};

// Replaces the decoded 16-bit three-plane image by its camera RGB (the old
// image is deleted). Bad format for a kind outside 1..6.
void wz_canon_small_raw_to_rgb(std::unique_ptr<dng_image>& image, dng_host& host, uint32 kind, bool blur);
