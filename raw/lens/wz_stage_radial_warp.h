// The render-pipe stage that resamples an image through the radial part of
// a lens warp (rectilinear or fisheye parameters): per colour plane a table
// of source-to-destination radius ratios over the squared radius, so that a
// pixel costs one lookup (no square root) and one weighted window, both in
// the raw kernel table (slot 162 on 16-bit tiles, 163 on float tiles).
// Built and initialised on one thread; the pipe's workers then only read it.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_resample.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_negative;
class dng_warp_params;

inline constexpr uint32 kRadialTableSize = 8192;

// A source position: column, then row.
struct wz_radial_warp_point {
  real32 fColumn = 0.0f;
  real32 fRow = 0.0f;
};

class wz_stage_radial_warp : public wz_pipe_stage {
 public:
  // Takes the parameters over (the caller's pointer is left empty). Program
  // error for a plane count outside 1..4, parameters that do not fit the
  // negative, or tangential terms. Float tiles when the negative's stage-3
  // image is float.
  wz_stage_radial_warp(const dng_int_rect& area, uint32 planes, const dng_negative& negative,
                       std::unique_ptr<dng_warp_params>& params);
  ~wz_stage_radial_warp() override;

  // Once, before the stage joins a pipe: the weights and the tables. Not
  // implemented (100001) when a plane's radial mapping is negative or
  // decreases somewhere on 0..1.
  void Initialize(dng_host& host);

  // Float or 16-bit tiles, whichever the image the pipe reads holds.
  void SetFloatProcessing(bool useFloat);

  bool IsMonotonic() const;
  void BuildTables(dng_host& host);

  // Where the destination pixel reads in the plane, as the kernels compute it.
  wz_radial_warp_point MapPoint(int32 row, int32 column, uint32 plane) const;

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  const dng_warp_params& Params() const { return *fParams; }
  uint32 Planes() const { return fDstPlanes; }
  dng_int_point Center() const { return dng_int_point(fCenterRow, fCenterCol); }
  real64 MaxRadius() const { return fMaxRadius; }
  real64 TableMin() const { return fTableMin; }
  real64 TableMax() const { return fTableMax; }
  const real32* Table(uint32 plane) const { return fTables[plane]; }
  uint32 WeightsRadius() const { return fWeights.Radius(); }

 private:
  // The source rectangle every window of the destination area reads, before
  // any limit; in 64 bits, so that extreme ratios cannot overflow.
  void MappedBounds(const dng_int_rect& dstArea, int64& top, int64& left, int64& bottom, int64& right) const;
  template <typename T>
  void ProcessTile(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const T* weights) const;

  std::unique_ptr<dng_warp_params> fParams;
  int32 fCenterRow = 0;
  int32 fCenterCol = 0;
  dng_int_rect fArea;
  real64 fMaxRadius = 1.0;
  real64 fInvMaxRadius = 1.0;
  real64 fInvMaxRadius2 = 1.0;
  std::unique_ptr<dng_memory_block> fTableBlocks[4];
  real32* fTables[4] = {};
  dng_resample_weights_2d fWeights;
  real32 fIndexScale = 1.0f;
  real64 fVScale = 1.0;
  real64 fVScale2 = 1.0;
  real32 fVScale2f = 1.0f;
  real64 fTableMin = 3.4028234663852886e38;
  real64 fTableMax = -1.0;
  real64 fExtentV = 0.0;
  real64 fExtentH = 0.0;
  // How far, in pixels, one table step can move a position: windows of the
  // interior may reach that far beyond those of the area's edges.
  int32 fStepSlack = 0;
  // Source areas never reach beyond the image widened by this much.
  dng_int_rect fSrcLimit;
};
