// Small statistics of whole images and areas, and a table map in place,
// each spread over the host's workers with one accumulator per thread.
#pragma once

#include <vector>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;

// The largest sample of the planes over the area (8-, 16- and 32-bit
// integer images; 0 for other types and for an empty area).
uint32 wz_image_max_value(dng_host& host, const dng_image& image, uint32 plane, uint32 planes,
                          const dng_int_rect& area);

// Every sample of the planes over the area becomes table[sample]; the table
// has 65,536 entries. Unsigned 16-bit images only (program error otherwise).
void wz_image_map_table(dng_host& host, dng_image& image, const uint16* table, uint32 plane, uint32 planes,
                        const dng_int_rect& area);

// The mean of one plane over the area, summed in double precision: exact
// for any count a 16-bit image can have. 0 for an empty area.
real64 wz_image_sum_plane(const dng_image& image, const dng_int_rect& area, uint32 plane);

// Per-plane minimum and maximum of float tiles (at most four planes).
class wz_stage_min_max : public wz_pipe_stage {
 public:
  explicit wz_stage_min_max(uint32 planes);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
  // One entry per plane; before any tile the largest float and its negation.
  void Result(std::vector<real32>& minima, std::vector<real32>& maxima) const;

 private:
  real32 fMin[8][4];
  real32 fMax[8][4];
};

// The per-plane minimum and maximum of a whole image, read through a pipe
// (samples of integer images on the 0..1 scale).
void wz_image_min_max(dng_host& host, const dng_image& image, std::vector<real32>& minima, std::vector<real32>& maxima);
