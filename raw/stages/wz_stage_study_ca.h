// The lateral chromatic-aberration study: on a reduced, log-encoded image,
// how far each colour plane lies from the reference plane (plane 1, green)
// along the direction towards the optical centre, as weighted horizontal and
// vertical shifts per tile of a grid. A pipe stage that changes no pixel.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_memory_block;
class dng_pixel_buffer;

// (ln(a + (1 - a) x) + c) / c with a = 2^-14, c = -ln a: 0 to 0, 1 to 1,
// about 14 stops of shadows spread over the range.
class wz_function_my_log_encode : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};

// One interpolation cell between four tile centres; (u, v) run from 0 at
// the left and top edges to 1 at the right and bottom ones.
struct wz_study_cell {
  uint32 fTopLeft = 0, fTopRight = 0, fBottomLeft = 0, fBottomRight = 0;
  dng_int_rect fRect;
  real32 fColScale = 0.0f, fColOffset = 0.0f;
  real32 fRowScale = 0.0f, fRowOffset = 0.0f;
};

class wz_stage_study_ca : public wz_pipe_stage {
 public:
  // isFloat: the image holds log2(x + logOffset); otherwise the log encoding
  // above on 0..1.
  wz_stage_study_ca(uint32 planes, bool isFloat, real32 logOffset);
  ~wz_stage_study_ca() override;
  // Per-thread floating sums, whose order the result depends on.
  bool KeepsTilesOnTheirThread() const override { return true; }

  // Before the run. The bounds' centre is the optical centre; levelScale is
  // the analysed image's linear scale against the final size (it sets the
  // largest shift believed); means are the tiles' plane levels.
  void Setup(dng_host& host, const dng_int_rect& bounds, real64 levelScale, uint32 tileRows, uint32 tileCols,
             const std::vector<dng_int_rect>& tiles, const std::vector<dng_vector>& means);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  // After the run: per plane slot below the plane count one value per tile;
  // shifts in pixels of the analysed image, 0 where nothing was accepted
  // or a result is not finite. The reference plane's are all 0.
  void GetResults(std::vector<real32> hDelta[4], std::vector<real32> vDelta[4], std::vector<real32> hWeight[4],
                  std::vector<real32> vWeight[4]) const;

  // The square of the largest shift believed: 4 pixels at full size, never
  // under 1.
  static real32 MaxShiftSquared(real64 levelScale);

  const std::vector<wz_study_cell>& Cells() const { return fCells; }
  uint32 BufferPlanes() const { return fBufferPlanes; }

 private:
  static constexpr uint32 kSlots = 8;
  // Horizontal numerator, vertical numerator, horizontal weight, vertical weight.
  static constexpr uint32 kQuantities = 4;

  void BuildCells();
  void StudyCell(uint32 threadIndex, const wz_study_cell& cell, const dng_int_rect& rect, const dng_pixel_buffer& src,
                 const dng_pixel_buffer& gradients, real32 hi, real32 lo, real32 maxDisp2) const;
  real32* Sums(uint32 quantity, uint32 plane, uint32 thread) const;

  uint32 fPlanes;
  bool fIsFloat;
  real32 fLogOffset;
  uint32 fScratchBytes = 0;
  uint32 fBufferPlanes = 7;
  uint32 fTileRows = 0, fTileCols = 0;
  std::vector<dng_int_rect> fTiles;
  std::vector<dng_vector> fMeans;
  uint32 fCellRows = 0, fCellCols = 0;
  std::vector<wz_study_cell> fCells;
  dng_int_rect fBounds;
  real64 fLevelScale = 1.0;
  std::unique_ptr<dng_memory_block> fSums[kQuantities][4][kSlots];
  std::vector<real32> fOffsets[4];
};
